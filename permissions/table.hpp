#pragma once
// The permission table: the catalogue of permissions each command family
// declares, and what the application's windows are granted from it. Built once
// at start-up from constants and read-only afterwards.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/grant.hpp"
#include "runtime/json.hpp"

namespace norve {

// One scope entry as stored: null, boolean, number, string, list or map.
// The owning family converts it into its own entry type (see Gate::global_scope).
using ScopeValue = Json;

struct ScopeSet {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
  bool operator==(const ScopeSet&) const = default;
};

// One permission: the commands it allows or denies, and the scope data it adds.
struct PermissionDef {
  std::string identifier;                   // "allow-app-hide"
  std::vector<std::string> allow_commands;  // plain command names ("app_hide")
  std::vector<std::string> deny_commands;
  std::optional<std::vector<ScopeValue>> scope_allow;
  std::optional<std::vector<ScopeValue>> scope_deny;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> platforms;  // absent: all platforms
  std::optional<std::string> version;
};

// A named group of permissions. A member without ":" names a permission (or
// set) of the same manifest; "core:path:default" names another manifest's set.
struct PermissionSetDef {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // stored order
};

// What one command family declares.
struct PermissionManifest {
  std::optional<PermissionSetDef> default_set;  // identifier "default"
  std::map<std::string, PermissionDef> permissions;
  std::map<std::string, PermissionSetDef> permission_sets;
  std::optional<Json> global_scope_schema;
};

struct PermissionTable {
  // Manifest key ("core:window", "opener") to manifest.
  std::map<std::string, PermissionManifest> manifests;
  // Full command key ("plugin:window|title") to its grants, in stored order.
  std::map<std::string, std::vector<CommandGrant>, std::less<>> grants;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denials;
  std::map<std::uint64_t, ScopeSet> command_scopes;
  // Plugin name to the scope every command of that plugin sees.
  std::map<std::string, ScopeSet, std::less<>> global_scopes;
  // Whether bare application commands ("greet") are checked at all.
  bool has_app_manifest = false;
};

// A grant of permissions to windows and web views, as the application declares it.
struct Capability {
  GrantContext context;                  // local, or remote with a URL pattern
  std::vector<std::string> windows;      // window-label patterns
  std::vector<std::string> webviews;     // web-view-label patterns
  std::vector<std::string> permissions;  // "core:default", "shell:allow-open", ...
};

// The plugin name a manifest's commands carry in their command key:
// "core:window" -> "window", "opener" -> "opener".
std::string manifest_plugin(const std::string& manifest_key);

// Resolves every permission reference of `capability` through
// `table.manifests` ("manifest:identifier"; "default" is the manifest's default
// set; sets are expanded member by member, in order) and adds the result:
//  - each allowed command becomes one grant under "plugin:<plugin>|<command>",
//    each denied command one entry in `denials`; a reference resolved twice
//    grants twice;
//  - scope data of a permission without commands is appended to its plugin's
//    global scope; scope data of a permission with commands becomes a new
//    command scope that those grants point to.
// Throws std::invalid_argument for a reference that names nothing and for sets
// that contain themselves.
void grant_capability(PermissionTable& table, const Capability& capability);

// The complete embedded table of this program.
std::shared_ptr<const PermissionTable> build_permission_table();

}  // namespace norve
