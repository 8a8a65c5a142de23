/*
 * Builds the "app" command table. Its handlers answer with application facts captured when the
 * table is made, except bundle_type, which asks its source on every call.
 */
#include "commands/app.hpp"

#include <utility>

namespace norve {

std::shared_ptr<Plugin> make_app_plugin(const AppSettings& settings,
                                        const AppPackageInfo& package_info,
                                        BundleTypeSource bundle_type) {
  // The values are fixed for the run, so each handler holds its own copy.
  auto table = std::make_shared<CommandTable>("app");
  table->on("name", [name = package_info.name](Invocation& inv) { inv.responder.resolve(name); });
  table->on("version", [version = package_info.version.to_string()](Invocation& inv) {
    inv.responder.resolve(version);
  });
  table->on("velto_version",
            [](Invocation& inv) { inv.responder.resolve(std::string(kShellVersion)); });
  table->on("identifier", [identifier = settings.identifier](Invocation& inv) {
    inv.responder.resolve(identifier);
  });
  table->on("bundle_type", [source = std::move(bundle_type)](Invocation& inv) {
    // An empty source function counts as no bundle type, and no type resolves to JSON null.
    std::optional<std::string> type = source ? source() : std::nullopt;
    inv.responder.resolve(type ? Json(*type) : Json(nullptr));
  });
  return table;
}

}  // namespace norve
