/*
 * Checks the permission layer from four sides: the embedded table that build_permission_table
 * returns, grant_capability turning capability references into grants, denials and scopes, the
 * is_local_page origin rule, and the Gate that joins a table with an origin config to answer
 * authorize and find_grants and to cache converted global scopes. Expected keys, counts and orders
 * are written out by hand, so the table is compared against lists it did not produce. Gate
 * decisions are compared on all three parts: the allowed flag, the refusal text and the grants
 * handed on. The thread tests repeat queries from several threads and require the single-threaded
 * answers and one shared cached scope object per plugin and type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "permissions/gate.hpp"
#include "permissions/origin.hpp"
#include "permissions/table.hpp"

namespace norve {
namespace {

// ---------------------------------------------------------------------------
// Expected contents, written out independently of the table's own data.

std::vector<std::string> keys(const std::string& plugin, const std::vector<std::string>& names) {
  // Builds gate keys of the form plugin:<plugin>|<name>, keeping the order of names. For example,
  // keys("shell", {"open"}) gives {"plugin:shell|open"}.
  std::vector<std::string> out;
  for (const std::string& name : names) out.push_back("plugin:" + plugin + "|" + name);
  return out;
}

// Per plugin this grants 7 app, 4 event, 5 image, 22 menu, 2 opener, 8 path, 1 resources, 1 shell,
// 11 tray, 4 webview and 26 window keys, 91 in all. GrantsMainTheNinetyOneDefaultCommands asserts
// that count. Because it is a set, the order of the add calls does not matter, and a name listed
// twice would collapse and change the count.
std::set<std::string> expected_grant_keys() {
  std::set<std::string> out;
  const auto add = [&](const std::string& plugin, const std::vector<std::string>& names) {
    // keys returns a fresh vector, so its strings can be moved into the set instead of copied.
    for (std::string& key : keys(plugin, names)) out.insert(std::move(key));
  };
  add("app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
              "velto_version", "version"});
  add("event", {"emit", "emit_to", "listen", "unlisten"});
  add("image", {"from_bytes", "from_path", "new", "rgba", "size"});
  add("menu", {"append",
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
               "text"});
  // open_path, opener's third command, is left out here on purpose and listed among the refused
  // keys.
  add("opener", {"open_url", "reveal_item_in_dir"});
  add("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
               "resolve_directory"});
  add("resources", {"close"});
  // Only open of shell's five commands is granted. execute, kill, spawn and stdin_write are
  // expected to be refused.
  add("shell", {"open"});
  add("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
               "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
               "set_visible"});
  // These four are the part of kWebviewCommands that main receives. The other 14 of the 18 come
  // out as refused keys.
  add("webview",
      {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  // These are 26 of the 76 names in kWindowCommands. The remaining 50, including close and
  // start_dragging, come out as refused keys.
  add("window", {"available_monitors",
                 "current_monitor",
                 "cursor_position",
                 "get_all_windows",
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
                 "monitor_from_point",
                 "outer_position",
                 "outer_size",
                 "primary_monitor",
                 "scale_factor",
                 "theme",
                 "title"});
  return out;
}

// The full core:webview catalogue of 18 names, the same 18 that ManifestsFollowTheAllowDenyRule
// expects as allow- and deny- pairs there.
const std::vector<std::string> kWebviewCommands = {"clear_all_browsing_data",
                                                   "create_webview",
                                                   "create_webview_window",
                                                   "get_all_webviews",
                                                   "internal_toggle_devtools",
                                                   "print",
                                                   "reparent",
                                                   "set_webview_auto_resize",
                                                   "set_webview_background_color",
                                                   "set_webview_focus",
                                                   "set_webview_position",
                                                   "set_webview_size",
                                                   "set_webview_zoom",
                                                   "webview_close",
                                                   "webview_hide",
                                                   "webview_position",
                                                   "webview_show",
                                                   "webview_size"};

// The full core:window catalogue of 76 names, matching that manifest's count of 76 pairs.
const std::vector<std::string> kWindowCommands = {"available_monitors",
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
                                                  "unminimize"};

// The catalogue commands that exist but are granted to nobody.
std::vector<std::string> expected_refused_keys() {
  // These seven app commands plus the seven granted ones make up core:app's 14.
  std::vector<std::string> out =
      keys("app", {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
                   "remove_data_store", "set_app_theme", "set_dock_visibility"});
  // The refused webview and window keys are derived as catalogue minus granted set. A name added
  // to only one of the hand lists therefore shows up in the two counts below.
  const std::set<std::string> granted = expected_grant_keys();
  std::size_t webview = 0, window = 0;
  for (const std::string& key : keys("webview", kWebviewCommands))
    if (!granted.contains(key)) out.push_back(key), ++webview;
  for (const std::string& key : keys("window", kWindowCommands))
    if (!granted.contains(key)) out.push_back(key), ++window;
  // 18 − 4 = 14 and 76 − 26 = 50. These use EXPECT rather than ASSERT because gtest's ASSERT
  // macros cannot return from a function that returns a value.
  EXPECT_EQ(webview, 14u);
  EXPECT_EQ(window, 50u);
  // The one opener command outside the default set, added by hand because opener has no
  // independent catalogue list here.
  out.push_back("plugin:opener|open_path");
  for (std::string& key : keys("shell", {"execute", "kill", "spawn", "stdin_write"}))
    out.push_back(std::move(key));
  return out;
}

// This is the grant every default key is expected to carry: local context and window pattern main,
// with every other field default-constructed. Gate decisions are compared against copies of this
// value.
CommandGrant main_grant() {
  CommandGrant grant;
  grant.context.local = true;
  grant.window_patterns = {"main"};
  return grant;
}

// These are opener's allow-default-urls entries in stored order. They are compared with ==, so a
// reordering fails the checks.
std::vector<ScopeValue> default_urls() {
  return {Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}}, Json{{"url", "http://*"}},
          Json{{"url", "https://*"}}};
}

// ---------------------------------------------------------------------------
// The embedded table.

TEST(PermissionTable, ManifestsFollowTheAllowDenyRule) {
  const auto table = build_permission_table();
  // Commands per manifest. Each manifest must hold exactly that many allow- permissions and as
  // many deny- ones. core has 0 because it carries only a default set that names the other
  // manifests' defaults.
  const std::map<std::string, std::size_t> command_counts = {
      {"core", 0},          {"core:app", 14},    {"core:event", 4},     {"core:image", 5},
      {"core:menu", 22},    {"core:path", 8},    {"core:resources", 1}, {"core:tray", 11},
      {"core:webview", 18}, {"core:window", 76}, {"opener", 3},         {"shell", 5}};
  // ASSERT, so a table with an extra or missing manifest stops before the per-key checks run
  // against the wrong set.
  ASSERT_EQ(table->manifests.size(), command_counts.size());

  std::size_t total = 0;
  for (const auto& [key, count] : command_counts) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(table->manifests.contains(key));
    const PermissionManifest& manifest = table->manifests.at(key);
    // No embedded manifest groups permissions into named sets or declares a global scope schema.
    // Each has a default set with identifier default and an empty description.
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");

    std::size_t allows = 0, denies = 0;
    for (const auto& [id, permission] : manifest.permissions) {
      EXPECT_EQ(id, permission.identifier);
      // These three optional fields stay unset for every embedded permission.
      EXPECT_FALSE(permission.description || permission.platforms || permission.version) << id;
      // allow-default-urls is the single scope-only permission. It is checked separately at the
      // end.
      if (id == "allow-default-urls") continue;
      // "allow-x-y" allows exactly "x_y"; "deny-x-y" denies exactly "x_y"; no scope.
      const bool allow = id.starts_with("allow-");
      ASSERT_TRUE(allow || id.starts_with("deny-")) << id;
      // This strips the 6-character allow- or 5-character deny- prefix and turns hyphens into
      // underscores. For example, allow-set-icon becomes set_icon, which must be the only command
      // it allows.
      std::string name = id.substr(allow ? 6 : 5);
      for (char& c : name)
        if (c == '-') c = '_';
      EXPECT_EQ(permission.allow_commands,
                allow ? std::vector<std::string>{name} : std::vector<std::string>{})
          << id;
      EXPECT_EQ(permission.deny_commands,
                allow ? std::vector<std::string>{} : std::vector<std::string>{name})
          << id;
      EXPECT_FALSE(permission.scope_allow || permission.scope_deny) << id;
      // Every allow has its deny.
      const std::string twin = allow ? "deny-" + id.substr(6) : "allow-" + id.substr(5);
      EXPECT_TRUE(manifest.permissions.contains(twin)) << id;
      (allow ? allows : denies)++;
    }
    // allow-default-urls is skipped before the tally, so it does not disturb either count.
    EXPECT_EQ(allows, count);
    EXPECT_EQ(denies, count);
    total += manifest.permissions.size();
  }
  // 167 commands times 2 permissions gives 334, plus allow-default-urls gives 335.
  EXPECT_EQ(total, 335u);

  // The window and webview catalogues are exactly the independent lists.
  for (const auto& [key, names] :
       {std::pair{"core:webview", kWebviewCommands}, std::pair{"core:window", kWindowCommands}}) {
    // This reverses the name mapping: set_webview_size must exist as allow-set-webview-size. The
    // lists hold distinct names and their sizes equal the counts above, so containment here means
    // the catalogues are exactly these lists.
    for (const std::string& name : names) {
      std::string id = name;
      for (char& c : id)
        if (c == '_') c = '-';
      EXPECT_TRUE(table->manifests.at(key).permissions.contains("allow-" + id)) << name;
    }
  }

  // This permission has scope data but no commands. GrantsMainTheNinetyOneDefaultCommands
  // accordingly finds it under global_scopes for opener rather than among the grants.
  const PermissionDef& urls = table->manifests.at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allow_commands.empty());
  EXPECT_TRUE(urls.deny_commands.empty());
  ASSERT_TRUE(urls.scope_allow.has_value());
  EXPECT_EQ(*urls.scope_allow, default_urls());
  EXPECT_FALSE(urls.scope_deny.has_value());
}

TEST(PermissionTable, DefaultSetsKeepTheirStoredOrder) {
  const auto table = build_permission_table();
  // These are compared as vectors, so member order matters, not just membership. core's default
  // refers to the other manifests by full reference, while the others list bare permission
  // identifiers. opener's default includes the scope-only allow-default-urls.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"core",
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"allow-version", "allow-name", "allow-velto-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener"}},
      {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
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
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
        "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:resources", {"allow-close"}},
      {"core:tray",
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
        "allow-set-icon-as-template", "allow-set-show-menu-on-left-click"}},
      {"core:webview",
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"core:window", {"allow-get-all-windows",    "allow-scale-factor",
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
      {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"shell", {"allow-open"}},
  };
  for (const auto& [key, members] : expected) {
    ASSERT_TRUE(table->manifests.contains(key)) << key;
    // default_set is dereferenced without a check. The first test asserts that every manifest has
    // one.
    EXPECT_EQ(table->manifests.at(key).default_set->members, members) << key;
  }
}

TEST(PermissionTable, GrantsMainTheNinetyOneDefaultCommands) {
  const auto table = build_permission_table();
  std::set<std::string> actual;
  // Only the keys are collected here. The grant vectors are checked key by key below.
  for (const auto& [key, grants] : table->grants) actual.insert(key);
  const std::set<std::string> expected = expected_grant_keys();
  ASSERT_EQ(expected.size(), 91u);
  EXPECT_EQ(actual, expected);

  for (const auto& [key, grants] : table->grants) {
    // plugin:shell|open is expected to hold two identical grants and every other key exactly one.
    // Gate.EmbeddedTableDecisions relies on this when it expects two grants for that command.
    const std::size_t copies = key == "plugin:shell|open" ? 2 : 1;
    EXPECT_EQ(grants, std::vector<CommandGrant>(copies, main_grant())) << key;
  }
  // Refused means absent as a key, not present with an empty list.
  for (const std::string& key : expected_refused_keys())
    EXPECT_FALSE(table->grants.contains(key)) << key;

  // The embedded table has no denials, no command scopes and no application manifest. Without the
  // last, bare commands pass the gate unchecked, as the gate tests show.
  EXPECT_TRUE(table->denials.empty());
  EXPECT_TRUE(table->command_scopes.empty());
  EXPECT_FALSE(table->has_app_manifest);
  // opener is the only plugin with a global scope, filled from allow-default-urls with nothing
  // denied.
  ASSERT_EQ(table->global_scopes.size(), 1u);
  ASSERT_TRUE(table->global_scopes.contains("opener"));
  EXPECT_EQ(table->global_scopes.at("opener").allow, default_urls());
  EXPECT_TRUE(table->global_scopes.at("opener").deny.empty());
}

// ---------------------------------------------------------------------------
// Capabilities over a small catalogue: resolution, scopes and bad references.

std::vector<ScopeValue> paths(const char* path) {
  // A one-entry scope list of the form {"path": path}.
  return {Json{{"path", path}}};
}

// This hand-built catalogue is small enough to trace. core:files has a command permission with a
// scope, a deny-only permission and a scope-only permission. A set groups the first and the third,
// and a default set mixes that set with the deny. core:loop has two sets that refer to each other.
PermissionTable small_catalogue() {
  PermissionTable table;
  PermissionManifest files;
  PermissionDef read;
  read.identifier = "allow-read";
  read.allow_commands = {"read"};
  read.scope_allow = paths("$HOME/*");
  PermissionDef write;
  write.identifier = "deny-write";
  write.deny_commands = {"write"};
  PermissionDef docs;
  docs.identifier = "allow-docs";
  docs.scope_allow = paths("$DOCS/*");
  docs.scope_deny = paths("$DOCS/private");
  // Each permission is copied into the map under its own identifier.
  for (PermissionDef* p : {&read, &write, &docs}) files.permissions.emplace(p->identifier, *p);
  files.permission_sets.emplace("reader",
                                PermissionSetDef{"reader", "", {"allow-read", "allow-docs"}});
  // The default set resolves to allow-read and allow-docs through reader, plus deny-write.
  files.default_set = PermissionSetDef{"default", "", {"reader", "deny-write"}};
  table.manifests.emplace("core:files", files);
  PermissionManifest loop;
  // a names b by full reference, and b names a by bare name. RejectsReferencesThatNameNothing
  // expects core:loop:a to throw.
  loop.permission_sets.emplace("a", PermissionSetDef{"a", "", {"core:loop:b"}});
  loop.permission_sets.emplace("b", PermissionSetDef{"b", "", {"a"}});
  table.manifests.emplace("core:loop", loop);
  return table;
}

TEST(GrantCapability, ResolvesSetsAndRoutesScopes) {
  PermissionTable table = small_catalogue();
  Capability capability;
  capability.windows = {"main"};
  capability.webviews = {"panel-*"};
  capability.permissions = {"core:files:default"};
  // Expands core:files:default through reader into allow-read, allow-docs and deny-write, stamping
  // each with the capability's window and web-view patterns.
  grant_capability(table, capability);

  CommandGrant expected;
  expected.window_patterns = {"main"};
  expected.webview_patterns = {"panel-*"};
  // allow-read's scope lands at index 0 of command_scopes, and its grant points there through
  // scope_id.
  expected.scope_id = 0;
  ASSERT_EQ(table.grants.size(), 1u);
  // The key drops the core: prefix of the manifest key, giving plugin:files|read. There is only
  // one grant key, because allow-docs names no commands.
  EXPECT_EQ(table.grants.at("plugin:files|read"), std::vector<CommandGrant>{expected});
  // The denial carries the same labels but no scope id, because deny-write has no scope data.
  expected.scope_id.reset();
  EXPECT_EQ(table.denials.at("plugin:files|write"), std::vector<CommandGrant>{expected});
  // Scope data with commands becomes a command scope, without commands the global one.
  ASSERT_EQ(table.command_scopes.size(), 1u);
  EXPECT_EQ(table.command_scopes.at(0).allow, paths("$HOME/*"));
  ASSERT_EQ(table.global_scopes.size(), 1u);
  // allow-docs is filed under the plain plugin name files, with its deny list kept apart from its
  // allow list.
  EXPECT_EQ(table.global_scopes.at("files").allow, paths("$DOCS/*"));
  EXPECT_EQ(table.global_scopes.at("files").deny, paths("$DOCS/private"));
}

TEST(GrantCapability, RejectsReferencesThatNameNothing) {
  // The six cases cover an unknown permission, an unknown manifest, an unqualified name, an empty
  // name after the last colon, an empty prefix and the mutually referring core:loop sets. Every
  // one must throw std::invalid_argument.
  for (const char* reference : {"core:files:allow-nothing", "core:nothing:default", "allow-read",
                                "core:files:", ":allow-read", "core:loop:a"}) {
    // A fresh catalogue for each case keeps one throwing call from affecting the next.
    PermissionTable table = small_catalogue();
    Capability capability;
    capability.windows = {"main"};
    capability.permissions = {reference};
    EXPECT_THROW(grant_capability(table, capability), std::invalid_argument) << reference;
  }
}

// ---------------------------------------------------------------------------
// The origin rule.

struct OriginCase {
  // The page URL as passed to is_local_page. It may be empty or not a URL at all.
  const char* page;
  // Whether is_local_page should count that page as local.
  bool local;
};

// Reports every mismatching page with its text instead of stopping at the first, so one run shows
// the whole shape of a broken rule.
void expect_origins(const OriginConfig& config, const std::vector<OriginCase>& cases) {
  for (const OriginCase& c : cases)
    EXPECT_EQ(is_local_page(c.page, config), c.local) << "page \"" << c.page << "\"";
}

OriginConfig linux_config(std::optional<std::string> frontend) {
  OriginConfig config;
  config.custom_origin = {false, "velto", "localhost"};
  config.frontend_url = std::move(frontend);
  return config;
}

// The flag is on, with an empty scheme and host velto.localhost. In the cases below, rule 1 then
// takes the page's own scheme, http or https.
OriginConfig windows_config(std::optional<std::string> frontend) {
  OriginConfig config;
  config.custom_origin = {true, "", "velto.localhost"};
  config.frontend_url = std::move(frontend);
  return config;
}

TEST(OriginRule, LinuxFormWithServiceFrontend) {
  // For rule 2, the page must share the frontend's scheme, host and port. The host is compared
  // ignoring case, and an explicit 443 equals the https default. Path, query, fragment and user
  // info are ignored, and a subdomain or a longer host does not match.
  expect_origins(linux_config("https://norve.app/"),
                 {
                     {"https://norve.app", true},
                     {"https://norve.app/", true},
                     {"https://norve.app/deep/path?q=1#frag", true},
                     {"https://user:pw@norve.app/x", true},
                     {"https://NORVE.APP/", true},
                     {"https://norve.app:443/", true},
                     {"http://norve.app/", false},
                     {"https://norve.app:8443/", false},
                     {"wss://norve.app/", false},
                     {"https://sub.norve.app/", false},
                     {"https://norve.app.evil.com/", false},
                     {"https://other.example/", false},
                     // Rule 1: the custom-scheme origin on any port and path.
                     {"velto://localhost", true},
                     {"velto://localhost:99/index.html", true},
                     {"velto://other/", false},
                     {"http://localhost/", false},
                     // Rule 3 needs a two-label custom host: never on this form.
                     {"velto://ipc.localhost/", false},
                     {"http://ipc.localhost/", false},
                     // Not URLs at all.
                     {"", false},
                     {"null", false},
                     {"norve.app", false},
                     {"/relative/path", false},
                 });
}

TEST(OriginRule, LinuxFormWithLoopbackDevelopmentUrl) {
  expect_origins(linux_config("http://127.0.0.1:8123/"),
                 {
                     {"http://127.0.0.1:8123", true},
                     {"http://127.0.0.1:8123/page.html?x#y", true},
                     {"http://127.0.0.1:8124/", false},
                     {"http://127.0.0.1/", false},
                     {"https://127.0.0.1:8123/", false},
                     {"http://localhost:8123/", false},
                     {"http://norve.app/", false},
                     {"https://norve.app/", false},
                     {"velto://localhost/", true},
                 });
}

TEST(OriginRule, BaseMustBeHierarchical) {
  // A frontend that cannot serve as a base makes rule 2 fail; the custom
  // origin does not stand in for it then.
  expect_origins(linux_config("mailto:someone@norve.app"),
                 {{"mailto:someone@norve.app", false}, {"velto://localhost/", true}});
  // A frontend that does not parse is no URL: the custom origin is the base.
  expect_origins(linux_config("not a url"), {{"velto://localhost:5/", true}, {"not a url", false}});
}

TEST(OriginRule, WindowsFormFollowsThePageScheme) {
  // The frontend host passes only over https, matching the frontend's scheme. These cases expect
  // ipc, and not asset, to count as a registered scheme for rule 3 without setting
  // registered_schemes.
  expect_origins(windows_config("https://norve.app/"),
                 {
                     {"https://norve.app/app", true},
                     {"http://norve.app/", false},
                     // Rule 1, with the page's scheme: https pages, else http.
                     {"https://velto.localhost/", true},
                     {"http://velto.localhost:8080/", true},
                     {"ftp://velto.localhost/", false},
                     // Rule 3: "<registered scheme>.localhost".
                     {"http://ipc.localhost", true},
                     {"https://ipc.localhost/call", true},
                     {"http://IPC.localhost/", true},
                     {"ws://ipc.localhost/", false},
                     {"http://ipc.example.com", false},
                     {"http://ipc.otherhost/", false},  // same length, other suffix
                     {"http://ipcxlocalhost/", false},
                     {"http://ipc.velto.localhost/", false},
                     {"http://ipcx.localhost/", false},
                     {"http://xipc.localhost/", false},
                     {"http://ipc.localhost.evil.com/", false},
                     {"http://asset.localhost/", false},
                     {"http://127.0.0.1/", false},
                     {"http://[::1]/", false},
                 });
  // Without a frontend the custom origin is also rule 2's base.
  OriginConfig config = windows_config(std::nullopt);
  // Adding asset here makes asset.localhost local, which the earlier list refused. With no
  // frontend, velto.localhost also passes, and the old frontend host no longer does.
  config.registered_schemes = {"ipc", "asset"};
  expect_origins(config, {
                             {"http://asset.localhost/x", true},
                             {"http://ipc.localhost/", true},
                             {"http://velto.localhost/", true},
                             {"https://norve.app/", false},
                         });
}

// An IP-literal custom host has no domain, so neither rule 1 nor rule 3 can
// match, not even against the same literal.
TEST(OriginRule, IpLiteralHostsHaveNoDomain) {
  OriginConfig config;
  // The custom host is an IP literal. The registered scheme 127 would make rule 3 look for a
  // 127.-prefixed host, yet both the literal itself and a dotted lookalike are refused.
  config.custom_origin = {true, "", "127.0.0.1"};
  config.registered_schemes = {"127"};
  config.frontend_url = "https://norve.app/";
  expect_origins(config, {{"http://127.0.0.1/", false}, {"http://127.0.0.1.0.0.1/", false}});
}

// ---------------------------------------------------------------------------
// The gate over the embedded table.

constexpr const char* kService = "https://norve.app/index.html";
// Differs from the frontend in host only.
constexpr const char* kOtherHost = "https://other.example/";
// Differs from the frontend in scheme only.
constexpr const char* kHttpService = "http://norve.app/";
// Differs from the frontend in port only, 8443 against the https default 443.
constexpr const char* kOtherPort = "https://norve.app:8443/";

Gate embedded_gate() {
  return Gate(build_permission_table(), linux_config("https://norve.app/"));
}

// One authorize call and its expected decision.
struct GateCase {
  std::string command;
  const char* window;
  const char* webview;
  const char* page;
  bool allowed;
  // Empty when the command is allowed, otherwise the text that acl builds.
  std::string refusal;
  // How many copies of main_grant the decision should carry: 0 for refusals and for unchecked
  // commands, 2 for plugin:shell|open.
  std::size_t grants;
};

// The refusal message the gate is expected to produce, with the command quoted exactly as passed.
std::string acl(const std::string& command) {
  return "Command " + command + " not allowed by ACL";
}

TEST(Gate, EmbeddedTableDecisions) {
  const Gate gate = embedded_gate();
  // Each row passes window and web-view labels, a page and the expectation. Labels are compared
  // exactly: Main, main2 and the empty label all fail. Commands are looked up byte for byte. The
  // NUL row builds its string with an explicit length of 20 so that the trailing zero byte stays
  // in the command; "plugin:window|title" alone is 19 characters.
  const GateCase cases[] = {
      // Granted, but the family is missing: dispatch answers that, not the gate.
      {"plugin:tray|new", "main", "main", kService, true, "", 1},
      {"plugin:window|title", "main", "main", kService, true, "", 1},
      {"plugin:window|title", "main", "main", "https://norve.app/other/path?x=1", true, "", 1},
      {"plugin:window|title", "main", "main", kOtherHost, false, acl("plugin:window|title"), 0},
      {"plugin:window|title", "main", "main", kHttpService, false, acl("plugin:window|title"), 0},
      {"plugin:window|title", "main", "main", kOtherPort, false, acl("plugin:window|title"), 0},
      {"plugin:window|title", "main", "main", "", false, acl("plugin:window|title"), 0},
      {"plugin:window|title", "other", "other", kService, false, acl("plugin:window|title"), 0},
      {"plugin:window|title", "Main", "Main", kService, false, acl("plugin:window|title"), 0},
      {"plugin:window|title", "main2", "main2", kService, false, acl("plugin:window|title"), 0},
      {"plugin:window|title", "", "", kService, false, acl("plugin:window|title"), 0},
      // A web-view label of "main" does not stand in for the window label.
      {"plugin:window|title", "other", "main", kService, false, acl("plugin:window|title"), 0},
      // The custom-scheme origin counts as local.
      {"plugin:window|title", "main", "main", "velto://localhost/", true, "", 1},
      // The drag region: the double click is honoured, the drag refused.
      {"plugin:window|internal_toggle_maximize", "main", "main", kService, true, "", 1},
      {"plugin:window|start_dragging", "main", "main", kService, false,
       acl("plugin:window|start_dragging"), 0},
      {"plugin:window|start_dragging", "main", "main", kOtherHost, false,
       acl("plugin:window|start_dragging"), 0},
      {"plugin:window|close", "main", "main", kService, false, acl("plugin:window|close"), 0},
      {"plugin:window|close", "other", "other", kOtherHost, false, acl("plugin:window|close"), 0},
      {"plugin:opener|open_path", "main", "main", kService, false, acl("plugin:opener|open_path"),
       0},
      {"plugin:shell|execute", "main", "main", kService, false, acl("plugin:shell|execute"), 0},
      {"plugin:shell|execute", "main", "main", kOtherPort, false, acl("plugin:shell|execute"), 0},
      // Granted twice: either suffices and the command receives both.
      {"plugin:shell|open", "main", "main", kService, true, "", 2},
      {"plugin:shell|open", "main", "main", kOtherHost, false, acl("plugin:shell|open"), 0},
      // Bare commands are not checked, from any page or window.
      {"greet", "main", "main", kService, true, "", 0},
      {"greet", "main", "main", kHttpService, true, "", 0},
      {"greet", "other", "other", kOtherHost, true, "", 0},
      {"no_such_command", "main", "main", kOtherPort, true, "", 0},
      {"", "main", "main", kService, true, "", 0},
      // Looked up as written: no "|", an extra "|" segment, changed case, spaces.
      {"plugin:window", "main", "main", kService, false, acl("plugin:window"), 0},
      {"plugin:window|title|x", "main", "main", kService, false, acl("plugin:window|title|x"), 0},
      {"plugin:window|title ", "main", "main", kService, false, acl("plugin:window|title "), 0},
      {"plugin:WINDOW|title", "main", "main", kService, false, acl("plugin:WINDOW|title"), 0},
      {"plugin:", "main", "main", kService, false, acl("plugin:"), 0},
      {"plugin:nosuch|thing", "main", "main", kService, false, acl("plugin:nosuch|thing"), 0},
      {std::string("plugin:window|title\0", 20), "main", "main", kService, false,
       acl(std::string("plugin:window|title\0", 20)), 0},
      // Without the exact prefix it is a bare command and not checked.
      {"Plugin:window|title", "main", "main", kService, true, "", 0},
      {"Plugin:window|close", "other", "other", kOtherHost, true, "", 0},
      // The channel fetch needs no grant; its near relatives do.
      {"plugin:__VELTO_CHANNEL__|fetch", "main", "main", kService, true, "", 0},
      {"plugin:__VELTO_CHANNEL__|fetch", "other", "other", kOtherHost, true, "", 0},
      {"plugin:__VELTO_CHANNEL__|fetch2", "main", "main", kService, false,
       acl("plugin:__VELTO_CHANNEL__|fetch2"), 0},
      {"plugin:__velto_channel__|fetch", "main", "main", kService, false,
       acl("plugin:__velto_channel__|fetch"), 0},
  };
  for (const GateCase& c : cases) {
    // The trace names every input, so a failing row can be told apart from the rows next to it.
    SCOPED_TRACE(testing::Message()
                 << "command \"" << c.command << "\" window \"" << c.window << "\" webview \""
                 << c.webview << "\" page \"" << c.page << "\"");
    const GateDecision decision = gate.authorize(c.command, c.window, c.webview, c.page);
    EXPECT_EQ(decision.allowed, c.allowed);
    EXPECT_EQ(decision.refusal, c.refusal);
    // Grants are compared whole, so an allowed decision must also carry exactly the expected grant
    // copies.
    EXPECT_EQ(decision.grants, std::vector<CommandGrant>(c.grants, main_grant()));
  }
}

TEST(Gate, EveryGrantedKeyPassesAndEveryRefusedKeyFails) {
  const Gate gate = embedded_gate();
  // Every granted key passes from the service page and fails with its ACL text from another host.
  // The local-context check therefore holds for all 91 keys, not only the ones sampled above.
  for (const std::string& key : expected_grant_keys()) {
    EXPECT_TRUE(gate.authorize(key, "main", "main", kService).allowed) << key;
    EXPECT_EQ(gate.authorize(key, "main", "main", kOtherHost).refusal, acl(key));
  }
  // Refused keys fail even from the local service page in the main window.
  for (const std::string& key : expected_refused_keys())
    EXPECT_EQ(gate.authorize(key, "main", "main", kService).refusal, acl(key));
}

TEST(Gate, ConcurrentLookupsGiveTheSingleThreadedAnswers) {
  const Gate gate = embedded_gate();
  struct Query {
    std::string command;
    std::string window;
    std::string page;
  };
  // The queries cover all granted and refused keys plus a bare command, the channel fetch and an
  // unknown plugin key. Each is asked from two windows and three pages, with the window label
  // reused as the web-view label.
  std::vector<Query> queries;
  std::set<std::string> commands = expected_grant_keys();
  for (const std::string& key : expected_refused_keys()) commands.insert(key);
  commands.insert({"greet", "plugin:__VELTO_CHANNEL__|fetch", "plugin:nosuch|thing"});
  for (const std::string& command : commands)
    for (const char* window : {"main", "other"})
      for (const char* page : {kService, kOtherHost, "velto://localhost/"})
        queries.push_back({command, window, page});
  // The answers computed on one thread first serve as the reference for the threaded run.
  std::vector<GateDecision> expected;
  for (const Query& q : queries)
    expected.push_back(gate.authorize(q.command, q.window, q.window, q.page));

  // Four threads ask everything again, each from another starting point,
  // while the scope cache fills under the same lock.
  constexpr int kThreads = 4;
  // Atomic, because all four threads may bump it. Only the first mismatch is reported, so a broken
  // gate does not flood the output.
  std::atomic<int> mismatches{0};
  // One slot per thread. Each thread writes only its own, so the vector needs no lock.
  std::vector<std::shared_ptr<const std::size_t>> scopes(kThreads);
  // Declared as a std::function so that all threads pass the same converter type and hit one cache
  // entry.
  const std::function<std::size_t(const ScopeSet&)> count = [](const ScopeSet& scope) {
    return scope.allow.size();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < queries.size(); ++i) {
        // Thread t starts at offset t·N/4 and wraps. With N = 100 the threads begin at 0, 25, 50
        // and 75, so at any moment they ask about different keys.
        const std::size_t at = (i + t * queries.size() / kThreads) % queries.size();
        const Query& q = queries[at];
        const GateDecision got = gate.authorize(q.command, q.window, q.window, q.page);
        const GateDecision& want = expected[at];
        if (got.allowed != want.allowed || got.refusal != want.refusal ||
            got.grants != want.grants) {
          if (mismatches.fetch_add(1) == 0)
            ADD_FAILURE() << q.command << " from " << q.window << " at " << q.page;
        }
        // Midway through, each thread asks for opener's global scope converted to a size_t, mixing
        // cache fills with authorize calls.
        if (i == queries.size() / 2) scopes[t] = gate.global_scope<std::size_t>("opener", count);
      }
    });
  }
  // Joining before the checks makes every write to mismatches and scopes visible here.
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  // The answers are not all alike: both outcomes are among them.
  EXPECT_NE(std::count_if(expected.begin(), expected.end(), [](auto& d) { return d.allowed; }), 0);
  EXPECT_NE(std::count_if(expected.begin(), expected.end(), [](auto& d) { return !d.allowed; }), 0);
  // Pointer equality: all four threads must have received the one cached conversion.
  for (const auto& scope : scopes) EXPECT_EQ(scope, scopes.front());
  // The four default URL patterns of opener.
  EXPECT_EQ(*scopes.front(), 4u);
}

// A table with what the embedded one lacks: remote grants, web-view patterns,
// denials and an application manifest.
TEST(Gate, FindGrantsMatchesContextsLabelsAndDenials) {
  // Shared, because the Gate constructor is also handed the result of build_permission_table
  // directly.
  auto table = std::make_shared<PermissionTable>();
  CommandGrant remote;
  remote.context = {false, "https://partner.example/*"};
  remote.window_patterns = {"win-[0-9]"};
  CommandGrant panel;
  panel.webview_patterns = {"panel-*"};
  // The scope id is carried through into matched grants, as the equality checks with Grants{panel}
  // show.
  panel.scope_id = 7;
  // plugin:x|both has two grants that match under different conditions, so each case shows which
  // one survives.
  table->grants["plugin:x|both"] = {remote, panel};
  table->grants["plugin:x|denied"] = {panel};
  CommandGrant deny_panel_a;
  deny_panel_a.webview_patterns = {"panel-a"};
  // The denial targets only the web-view label panel-a.
  table->denials["plugin:x|denied"] = {deny_panel_a};
  table->grants["greet"] = {panel};
  // This makes bare commands such as greet subject to grants, as the authorize calls at the end
  // show.
  table->has_app_manifest = true;
  const Gate gate(table, linux_config("https://norve.app/"));

  using Grants = std::vector<CommandGrant>;
  const std::string partner = "https://partner.example/page";
  // The arguments are command, window label, web-view label, whether the page counts as local, and
  // the page URL. Here the page matches the partner pattern and win-3 matches win-[0-9].
  EXPECT_EQ(gate.find_grants("plugin:x|both", "win-3", "", false, partner), Grants{remote});
  EXPECT_EQ(gate.find_grants("plugin:x|both", "win-3", "", false, "https://evil.example/"),
            Grants{});
  // The same page flagged as local drops the remote grant, and panel has no matching web-view
  // label.
  EXPECT_EQ(gate.find_grants("plugin:x|both", "win-3", "", true, partner), Grants{});
  // panel matches through web-view label panel-1 on a local page. remote is out because the page
  // is flagged local.
  EXPECT_EQ(gate.find_grants("plugin:x|both", "win-3", "panel-1", true, ""), Grants{panel});
  // On a non-local page only remote remains. panel, with its default context, does not match
  // there.
  EXPECT_EQ(gate.find_grants("plugin:x|both", "win-3", "panel-1", false, partner),
            (Grants{remote}));
  // The result is panel alone. remote is already excluded here by the local flag.
  EXPECT_EQ(gate.find_grants("plugin:x|both", "win-30", "panel-1", true, ""), Grants{panel});
  // A matching denial refuses; one for another label does not.
  EXPECT_EQ(gate.find_grants("plugin:x|denied", "w", "panel-a", true, ""), Grants{});
  // A denial for panel-a leaves panel-b's grant untouched.
  EXPECT_EQ(gate.find_grants("plugin:x|denied", "w", "panel-b", true, ""), Grants{panel});

  // With an application manifest bare commands need grants too; the channel
  // fetch still does not.
  EXPECT_EQ(gate.authorize("greet", "main", "main", kService).refusal, acl("greet"));
  // The same command from web-view label panel-1 passes and hands on the panel grant, scope id
  // included.
  const GateDecision greet = gate.authorize("greet", "main", "panel-1", kService);
  EXPECT_TRUE(greet.allowed);
  EXPECT_EQ(greet.grants, Grants{panel});
  // The channel fetch passes with unknown labels and an empty page, even though this table checks
  // bare commands.
  EXPECT_TRUE(gate.authorize("plugin:__VELTO_CHANNEL__|fetch", "x", "y", "").allowed);
}

// ---------------------------------------------------------------------------
// Global scopes.

struct UrlPatterns {
  // Plain URL strings taken from the url field of a scope's allow and deny entries.
  std::vector<std::string> allow, deny;
};

TEST(GateGlobalScope, ConvertsOncePerPluginAndType) {
  const Gate gate = embedded_gate();
  std::atomic<int> conversions{0};
  // Counts its calls, so the test can see how often the gate converts. at throws on an entry
  // without a url field.
  const std::function<UrlPatterns(const ScopeSet&)> convert = [&](const ScopeSet& scope) {
    ++conversions;
    UrlPatterns out;
    for (const ScopeValue& v : scope.allow) out.allow.push_back(v.at("url").get<std::string>());
    for (const ScopeValue& v : scope.deny) out.deny.push_back(v.at("url").get<std::string>());
    return out;
  };

  // Eight threads ask at once. Exactly one conversion may run, and every thread must receive the
  // same pointer.
  std::vector<std::shared_ptr<const UrlPatterns>> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen)
    threads.emplace_back([&] { slot = gate.global_scope<UrlPatterns>("opener", convert); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(conversions, 1);
  for (const auto& p : seen) EXPECT_EQ(p, seen.front());
  ASSERT_TRUE(seen.front());
  EXPECT_EQ(seen.front()->allow,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(seen.front()->deny.empty());

  // Another type is converted and cached on its own.
  std::atomic<int> counts{0};
  // A second result type for the same plugin gets its own cache entry, independent of the
  // UrlPatterns one.
  const std::function<std::size_t(const ScopeSet&)> count = [&](const ScopeSet& scope) {
    ++counts;
    return scope.allow.size();
  };
  EXPECT_EQ(*gate.global_scope<std::size_t>("opener", count), 4u);
  EXPECT_EQ(*gate.global_scope<std::size_t>("opener", count), 4u);
  // The second size_t lookup reused the cache, and the UrlPatterns count is untouched.
  EXPECT_EQ(counts, 1);
  EXPECT_EQ(conversions, 1);

  // A plugin without an entry converts empty lists, once.
  const auto shell = gate.global_scope<UrlPatterns>("shell", convert);
  EXPECT_TRUE(shell->allow.empty() && shell->deny.empty());
  EXPECT_EQ(gate.global_scope<UrlPatterns>("shell", convert), shell);
  EXPECT_EQ(conversions, 2);
}

TEST(GateGlobalScope, FailedConversionIsNotCached) {
  const Gate gate = embedded_gate();
  // A plain int is enough here, because every call runs on this thread.
  int calls = 0;
  const std::function<int(const ScopeSet&)> flaky = [&](const ScopeSet&) -> int {
    // The first call throws. The exception must reach the caller and leave no cache entry behind.
    if (++calls == 1) throw std::runtime_error("bad scope entry");
    return 42;
  };
  EXPECT_THROW(gate.global_scope<int>("opener", flaky), std::runtime_error);
  EXPECT_EQ(*gate.global_scope<int>("opener", flaky), 42);
  EXPECT_EQ(*gate.global_scope<int>("opener", flaky), 42);
  // Two calls: the failed one and the one success, which the third lookup then reuses from the
  // cache.
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace norve
