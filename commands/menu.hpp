#pragma once
// The "menu" command family: native menus built by the page, kept in the
// calling web view's handle table, shown as window or application menu bars
// and as context menus; item activations go to the page over channels.
#include <memory>
#include <string>

#include "runtime/plugin.hpp"

namespace norve {

// `app_name` and `app_version` fill the About item of `create_default`.
// Every menu change runs on the UI thread; the commands wait for it.
std::shared_ptr<Plugin> make_menu_plugin(std::string app_name, std::string app_version);

}  // namespace norve
