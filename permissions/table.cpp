/*
 * Builds the program's embedded permission table. Each catalogue family becomes a manifest that
 * holds an "allow-" and a "deny-" permission for each of its commands, plus a default set. The
 * opener then gets a scope-only permission, and the main capability is granted last.
 * `grant_capability` asks `Resolver` to expand references recursively into (manifest key,
 * permission) pairs, checking for cycles as it goes. It then turns each pair into grants and
 * denials under "plugin:<plugin>|<command>", or into global or per-command scopes. Every manifest
 * must be in place before a capability is granted, because resolving an unknown manifest or
 * identifier throws.
 */
#include "permissions/table.hpp"

#include <stdexcept>
#include <string_view>
#include <utility>

namespace norve {

namespace {

// One command family as declared here: its command names and its default set.
struct FamilyData {
  // The manifest key, e.g. "core:window"; it becomes the key in `PermissionTable::manifests`.
  const char* manifest;
  // Plain command names; each one gets an allow and a deny permission.
  std::vector<std::string> commands;
  // Members of the default set: an identifier in the same manifest, or a full reference such as
  // "core:path:default".
  std::vector<std::string> default_members;
};

// The catalogue. Command names in alphabetical order, default-set members in
// their stored order.
std::vector<FamilyData> catalogue() {
  // The catalogue is returned by value on each call, so `build_permission_table` can move the
  // default members out of its copy.
  return {
      {"core",
       {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon",
        "fetch_data_store_identifiers", "identifier", "name", "register_listener",
        "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
        "velto_version", "version"},
       {"allow-version", "allow-name", "allow-velto-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener"}},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {"allow-new",
        "allow-append",
        "allow-prepend",
        "allow-insert",
        "allow-remove",
        "allow-remove-at",
        "allow-items",
        "allow-get",
        "allow-popup",
        "allow-create-default",
        "allow-set-as-app-menu",
        "allow-set-as-window-menu",
        "allow-text",
        "allow-set-text",
        "allow-is-enabled",
        "allow-set-enabled",
        "allow-set-accelerator",
        "allow-set-as-windows-menu-for-nsapp",
        "allow-set-as-help-menu-for-nsapp",
        "allow-is-checked",
        "allow-set-checked",
        "allow-set-icon"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
        "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:resources", {"close"}, {"allow-close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
        "allow-set-icon-as-template", "allow-set-show-menu-on-left-click"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"core:window",
       {"available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"allow-get-all-windows",    "allow-scale-factor",
        "allow-inner-position",     "allow-outer-position",
        "allow-inner-size",         "allow-outer-size",
        "allow-is-fullscreen",      "allow-is-minimized",
        "allow-is-maximized",       "allow-is-focused",
        "allow-is-decorated",       "allow-is-resizable",
        "allow-is-maximizable",     "allow-is-minimizable",
        "allow-is-closable",        "allow-is-visible",
        "allow-is-enabled",         "allow-title",
        "allow-current-monitor",    "allow-primary-monitor",
        "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position",    "allow-theme",
        "allow-is-always-on-top",   "allow-internal-toggle-maximize"}},
      {"opener",
       {"open_path", "open_url", "reveal_item_in_dir"},
       {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"allow-open"}},
  };
}

// "set_title" -> "set-title"
std::string kebab(std::string name) {
  // Only underscores change, so "get_by_id" becomes "get-by-id" and other characters pass through.
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

// The two permissions every command gets.
void add_command_permissions(PermissionManifest& manifest, const std::string& command) {
  // Example: "set_title" gives "allow-set-title", which allows "set_title", and "deny-set-title",
  // which denies it.
  const std::string id = kebab(command);
  PermissionDef allow;
  allow.identifier = "allow-" + id;
  allow.allow_commands = {command};
  PermissionDef deny;
  deny.identifier = "deny-" + id;
  deny.deny_commands = {command};
  // `emplace` keeps an existing entry, so a second permission with the same identifier would be
  // dropped.
  manifest.permissions.emplace(allow.identifier, std::move(allow));
  manifest.permissions.emplace(deny.identifier, std::move(deny));
}

// The opener's scope-only permission: the URL schemes it may hand to the system.
PermissionDef opener_default_urls() {
  // Each pattern is stored as its own ScopeValue, built from the pair "url" and the pattern.
  std::vector<ScopeValue> allow;
  for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"})
    allow.push_back(ScopeValue{{"url", url}});
  // The permission has scope data and no commands, so `grant_capability` appends it to the
  // "opener" global scope instead of creating grants.
  PermissionDef urls;
  urls.identifier = "allow-default-urls";
  urls.scope_allow = std::move(allow);
  return urls;
}

// What window "main" is granted, for local pages. "shell:allow-open" is also a
// member of "shell:default", so "plugin:shell|open" holds two grants.
Capability main_capability() {
  // Only local pages benefit from this capability, and with no web-view patterns only a window
  // labelled "main" matches.
  Capability main;
  main.context.local = true;
  main.windows = {"main"};
  // "core:default" expands to the core default set, whose members are themselves references to
  // other manifests' default sets.
  main.permissions = {"core:default", "opener:default", "shell:default", "shell:allow-open"};
  return main;
}

// Resolves references to permissions and appends them to `out` in order.
class Resolver {
 public:
  // Keeps a reference, so the table must outlive the resolver; `grant_capability` uses one
  // resolver per call.
  explicit Resolver(const PermissionTable& table) : table_(table) {}

  // `reference` is "manifest:identifier"; the manifest key may itself contain ":".
  void resolve(std::string_view reference,
               std::vector<std::pair<std::string, const PermissionDef*>>& out) {
    // The split is at the last colon: "core:path:default" gives manifest "core:path" and
    // identifier "default", and "shell:allow-open" gives "shell" and "allow-open". A colon at
    // either end leaves one side empty and is rejected.
    const std::size_t colon = reference.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == reference.size())
      throw std::invalid_argument("permission reference without manifest: " +
                                  std::string(reference));
    resolve_in(std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1)),
               out);
  }

 private:
  void resolve_in(const std::string& manifest_key, const std::string& identifier,
                  std::vector<std::pair<std::string, const PermissionDef*>>& out) {
    const auto manifest = table_.manifests.find(manifest_key);
    if (manifest == table_.manifests.end())
      throw std::invalid_argument("unknown permission manifest: " + manifest_key);
    const PermissionManifest& m = manifest->second;

    const PermissionSetDef* set = nullptr;
    // "default" picks the manifest's default set when it has one. Any other identifier is looked
    // up among the named sets first, so a set shadows a permission with the same identifier.
    if (identifier == "default" && m.default_set) {
      set = &*m.default_set;
    } else if (auto it = m.permission_sets.find(identifier); it != m.permission_sets.end()) {
      set = &it->second;
    }
    if (set) {
      // `open_sets_` holds only the chain of sets currently being expanded. A set nested inside
      // itself throws, but the same set listed twice side by side expands twice.
      const std::string name = manifest_key + ":" + identifier;
      for (const std::string& open : open_sets_)
        if (open == name) throw std::invalid_argument("permission set contains itself: " + name);
      open_sets_.push_back(name);
      for (const std::string& member : set->members) {
        // A member without a colon stays in this manifest ("allow-open" under "shell"). One with a
        // colon goes back through `resolve` for the last-colon split.
        if (member.find(':') == std::string::npos)
          resolve_in(manifest_key, member, out);
        else
          resolve(member, out);
      }
      // Popping after expansion keeps a later sibling reference to this set from being taken for a
      // cycle.
      open_sets_.pop_back();
      return;
    }
    const auto permission = m.permissions.find(identifier);
    if (permission == m.permissions.end())
      throw std::invalid_argument("unknown permission: " + manifest_key + ":" + identifier);
    // The stored pointer points into a `std::map` node, which stays valid because
    // `grant_capability` never inserts into `manifests`.
    out.emplace_back(manifest_key, &permission->second);
  }

  const PermissionTable& table_;
  std::vector<std::string> open_sets_;  // sets being expanded, to catch cycles
};

// An absent optional adds nothing, and present entries keep their order after the existing ones.
void append(std::vector<ScopeValue>& to, const std::optional<std::vector<ScopeValue>>& from) {
  if (from) to.insert(to.end(), from->begin(), from->end());
}

}  // namespace

// Only a leading "core:" is stripped: "core:window" becomes "window", while "opener" and "shell"
// stay as they are.
std::string manifest_plugin(const std::string& manifest_key) {
  constexpr std::string_view kCore = "core:";
  if (manifest_key.starts_with(kCore)) return manifest_key.substr(kCore.size());
  return manifest_key;
}

// All references are resolved before the table changes, so a reference that names nothing throws
// and leaves the table untouched.
void grant_capability(PermissionTable& table, const Capability& capability) {
  std::vector<std::pair<std::string, const PermissionDef*>> resolved;
  Resolver resolver(table);
  for (const std::string& reference : capability.permissions) resolver.resolve(reference, resolved);

  // This template carries the capability's context and label patterns and is copied for each
  // resolved permission.
  CommandGrant grant;
  grant.context = capability.context;
  grant.window_patterns = capability.windows;
  grant.webview_patterns = capability.webviews;
  for (const auto& [manifest_key, permission] : resolved) {
    const std::string plugin = manifest_plugin(manifest_key);
    const bool has_scope = permission->scope_allow || permission->scope_deny;
    const bool has_commands =
        !permission->allow_commands.empty() || !permission->deny_commands.empty();
    // A scope-only permission feeds the plugin's global scope. The key is the plugin name, not the
    // manifest key, and `operator[]` creates an empty scope on first use.
    if (has_scope && !has_commands) {
      ScopeSet& scope = table.global_scopes[plugin];
      append(scope.allow, permission->scope_allow);
      append(scope.deny, permission->scope_deny);
      continue;
    }
    // A fresh copy for each permission, so one permission's `scope_id` never carries over to the
    // next.
    CommandGrant this_grant = grant;
    if (has_scope) {
      // The new id is one past the largest existing id, or 0 for an empty map; with ids {0, 1}
      // present the next is 2. A permission resolved twice gets two separate scopes.
      const std::uint64_t id =
          table.command_scopes.empty() ? 0 : table.command_scopes.rbegin()->first + 1;
      ScopeSet& scope = table.command_scopes[id];
      append(scope.allow, permission->scope_allow);
      append(scope.deny, permission->scope_deny);
      this_grant.scope_id = id;
    }
    // Example: manifest "core:window" with command "title" gives "plugin:window|title". A denial
    // carries the same context and patterns, so the gate matches it exactly as it would a grant.
    for (const std::string& command : permission->allow_commands)
      table.grants["plugin:" + plugin + "|" + command].push_back(this_grant);
    for (const std::string& command : permission->deny_commands)
      table.denials["plugin:" + plugin + "|" + command].push_back(this_grant);
  }
}

std::shared_ptr<const PermissionTable> build_permission_table() {
  auto table = std::make_shared<PermissionTable>();
  // The loop takes `FamilyData&` from the temporary catalogue so that the default members can be
  // moved rather than copied.
  for (FamilyData& family : catalogue()) {
    PermissionManifest manifest;
    for (const std::string& command : family.commands) add_command_permissions(manifest, command);
    // The default set gets identifier "default" and an empty description, so `Resolver` finds it
    // through `default_set`.
    manifest.default_set = PermissionSetDef{"default", "", std::move(family.default_members)};
    table->manifests.emplace(family.manifest, std::move(manifest));
  }
  // Added after the loop, because `at` needs the "opener" manifest to exist, and before granting,
  // because the opener default set names "allow-default-urls".
  PermissionDef urls = opener_default_urls();
  table->manifests.at("opener").permissions.emplace(urls.identifier, std::move(urls));

  // Granted last, once every manifest is complete. `has_app_manifest` stays false, so the gate
  // does not check bare application commands.
  grant_capability(*table, main_capability());
  return table;
}

}  // namespace norve
