#pragma once
// The GTK3 + WebKitGTK + GIO backend of the platform interfaces.
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace norve::gtk {

struct GtkPlatformOptions {
  std::string application_name;  // shown by the window system and automation
  std::string application_version;
};

// Initialises GTK. Throws std::runtime_error when no display can be opened.
std::unique_ptr<platform::Platform> create_platform(const GtkPlatformOptions& options);

}  // namespace norve::gtk
