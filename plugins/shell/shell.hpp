#pragma once
// The "shell" command family: open addresses with the system's handlers.
#include <memory>

#include "runtime/json.hpp"
#include "runtime/plugin.hpp"

namespace norve {

// `settings` is the plugin's entry of the application's plugin settings.
std::shared_ptr<Plugin> make_shell_plugin(const Json& settings);

}  // namespace norve
