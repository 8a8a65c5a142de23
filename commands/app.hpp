#pragma once
// The "app" command family: who the application is.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/bundle_marker.hpp"
#include "runtime/plugin.hpp"
#include "runtime/settings.hpp"

namespace norve {

// The version of the shell itself, as `velto_version` reports it.
inline constexpr std::string_view kShellVersion = "2.9.1";

// Where `bundle_type` gets its answer; asked on every call.
using BundleTypeSource = std::function<std::optional<std::string>()>;

// The family "app": name, version, velto_version, identifier and bundle_type,
// each answering synchronously with one JSON value and ignoring its
// arguments. Every other name (register_listener and remove_listener
// included) is not taken, so the dispatch answers it as an unknown command.
// `bundle_type` defaults to the executable's own marker; the default is
// bound where the family is made, which keeps this layer from linking
// against the application layer.
std::shared_ptr<Plugin> make_app_plugin(const AppSettings& settings,
                                        const AppPackageInfo& package_info,
                                        BundleTypeSource bundle_type = current_bundle_type);

}  // namespace norve
