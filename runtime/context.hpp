#pragma once
// The record built once at start from the embedded data and owned by the
// application afterwards.
#include <memory>
#include <string>
#include <vector>

#include "platform/window.hpp"
#include "runtime/settings.hpp"

namespace norve {

struct PermissionTable;  // permissions/table.hpp; filled by the caller

struct AppContext {
  AppSettings settings;
  AppPackageInfo package_info;
  platform::Rgba default_window_icon;
  std::shared_ptr<const PermissionTable> permissions;
  // Page scripts of the global page API and of the plugins, in injection order.
  std::vector<std::string> page_api_scripts;
};

}  // namespace norve
