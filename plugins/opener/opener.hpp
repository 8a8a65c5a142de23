#pragma once
// The "opener" command family: open URLs outside the application, reveal files.
//
//   open_url            {url, with?}  checked against the opener's URL scope
//   reveal_item_in_dir  {paths}       shows the files selected in the file manager
//   open_path                         no handler: the permission table refuses it
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "permissions/table.hpp"
#include "runtime/plugin.hpp"

namespace norve {

// Which program choice (the "with" argument) a scope entry accepts.
struct AppRule {
  enum class Kind {
    kDefault,  // only calls without a program
    kEnabled,  // every call when `enabled`, none otherwise
    kProgram,  // only calls whose program is byte-equal to `program`
  };
  Kind kind = Kind::kDefault;
  bool enabled = false;
  std::string program;

  bool accepts(const std::optional<std::string>& with) const;
  bool operator==(const AppRule&) const = default;
};

// One entry of the opener's scope: a URL pattern, or a path pattern (which
// never matches a URL), with the program choice it accepts.
struct OpenerScopeEntry {
  enum class Kind { kUrl, kPath };
  Kind kind = Kind::kUrl;
  std::string url;                  // wildcard pattern over the whole URL text
  std::optional<std::string> path;  // path pattern; absent: no pattern
  AppRule app;

  bool matches_url(std::string_view url_text, const std::optional<std::string>& with) const;
  bool operator==(const OpenerScopeEntry&) const = default;
};

struct OpenerScope {
  std::vector<OpenerScopeEntry> allow;
  std::vector<OpenerScopeEntry> deny;
};

// Converts one stored scope value: a map with "url" (a string) is a URL
// entry, a map with "path" (a string or null) a path entry; "app" absent or
// null is the default rule, a boolean the enabled rule, a string the program
// rule. Throws std::invalid_argument for anything else.
OpenerScopeEntry opener_scope_entry(const ScopeValue& value);
OpenerScope convert_opener_scope(const ScopeSet& scope);

// The refusal text for `url`, or nothing when the scopes allow it. The
// command's own entries come before the global ones; a matching deny entry
// wins over every allow entry.
std::optional<std::string> check_open_url(const OpenerScope& command, const OpenerScope& global,
                                          std::string_view url,
                                          const std::optional<std::string>& with);

// The files of one folder that a single file-manager view shows selected.
struct RevealGroup {
  std::string folder;
  std::vector<std::string> items;  // canonical paths, in the order given
  bool operator==(const RevealGroup&) const = default;
};

// Resolves every path to its canonical absolute form (the file must exist;
// links are resolved) and groups the results by parent folder, folders in
// order of first appearance. Throws std::runtime_error with the system's
// text and " (os error N)" for the first path that cannot be resolved, and
// "Path doesn't have a parent: {path}" for the root.
std::vector<RevealGroup> reveal_groups(const std::vector<std::string>& paths);

// The page script that sends clicked links leaving the application to
// open_url (unwrapped; the bridge wraps family scripts).
std::string opener_link_script();

// With `open_links`, clicked links that leave the application open in the
// user's browser (the family's page script).
std::shared_ptr<Plugin> make_opener_plugin(bool open_links);

}  // namespace norve
