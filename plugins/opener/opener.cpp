/*
 * Implements the opener command family. open_url reads "url" and an optional "with", merges the
 * entries of its grants' command scopes, and checks them against the global "opener" scope on the
 * calling thread; a refusal goes straight to the responder. Only an accepted URL reaches the
 * shell, on the worker pool. reveal_item_in_dir resolves and groups its paths on the worker, then
 * reveals each group. Scope conversion throws std::invalid_argument on a malformed entry.
 */
#include "plugins/opener/opener.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "bridge/host.hpp"
#include "bridge/script_builder.hpp"
#include "bridge/scripts/embedded.hpp"
#include "permissions/wildcard.hpp"
#include "runtime/app.hpp"
#include "runtime/args.hpp"

namespace norve {

namespace {

namespace fs = std::filesystem;

// An absent or null "app" gives the default rule, so the entry accepts only calls without "with";
// {"app": "firefox"} gives a program rule for "firefox".
AppRule app_rule(const Json& map) {
  auto it = map.find("app");
  if (it == map.end() || it->is_null()) return {};
  if (it->is_boolean()) return {AppRule::Kind::kEnabled, it->get<bool>(), {}};
  if (it->is_string()) return {AppRule::Kind::kProgram, false, it->get<std::string>()};
  throw std::invalid_argument(
      "opener scope entry: \"app\" must be a boolean or a program name, not " + it->dump());
}

// Stops at the first matching entry; an empty list matches nothing.
bool any_matches(const std::vector<OpenerScopeEntry>& entries, std::string_view url,
                 const std::optional<std::string>& with) {
  for (const auto& entry : entries)
    if (entry.matches_url(url, with)) return true;
  return false;
}

// The command's own scope: the command scopes its grants point to.
OpenerScope command_scope(const Invocation& inv, const PermissionTable& table) {
  OpenerScope scope;
  // Grants without a scope id, or whose id is not in the table, add nothing; the entries of the
  // remaining grants are appended in grant order.
  for (const auto& grant : inv.grants) {
    if (!grant.scope_id) continue;
    auto it = table.command_scopes.find(*grant.scope_id);
    if (it == table.command_scopes.end()) continue;
    OpenerScope converted = convert_opener_scope(it->second);
    scope.allow.insert(scope.allow.end(), converted.allow.begin(), converted.allow.end());
    scope.deny.insert(scope.deny.end(), converted.deny.begin(), converted.deny.end());
  }
  return scope;
}

// Runs `work` on the worker pool and answers with null, or with the text of
// whatever it throws.
template <class Work>
void answer_from_shell(Invocation& inv, Work work) {
  // inv.responder is moved into the worker task here, so the caller must not use it afterwards.
  answer_on_worker(inv, [work = std::move(work)](App& app, Responder& responder) {
    try {
      work(app.platform().shell());
      responder.resolve(nullptr);
    } catch (const std::exception& e) {
      responder.reject(e.what());
    }
  });
}

void open_url(Invocation& inv) {
  Args args(inv.call.body, inv.command);
  auto url = args.get<std::string>("url");
  auto with = args.get_optional<std::string>("with");

  const Gate& gate = Host::of(*inv.app).gate();
  auto global = gate.global_scope<OpenerScope>("opener", convert_opener_scope);
  // The check runs before any work is queued, so a refused URL never reaches the shell.
  if (auto refusal = check_open_url(command_scope(inv, gate.table()), *global, url, with)) {
    inv.responder.reject(*refusal);
    return;
  }
  // With "with", the named program runs with the URL as its only argument; without it, the
  // system's default handler opens the URL.
  answer_from_shell(inv, [url = std::move(url), with = std::move(with)](platform::Shell& shell) {
    if (with) {
      shell.run(*with, {url});
    } else {
      shell.open(url);
    }
  });
}

void reveal_item_in_dir(Invocation& inv) {
  Args args(inv.call.body, inv.command);
  auto paths = args.get<std::vector<std::string>>("paths");
  answer_from_shell(inv, [paths = std::move(paths)](platform::Shell& shell) {
    // reveal_groups resolves every path before the first reveal, so one bad path rejects the call
    // and no folder is shown.
    for (const auto& group : reveal_groups(paths)) shell.reveal(group.folder, group.items);
  });
}

}  // namespace

// For example, a program rule for "firefox" accepts with="firefox" but not "Firefox" and not a
// call without "with"; an enabled rule whose flag is false accepts nothing.
bool AppRule::accepts(const std::optional<std::string>& with) const {
  switch (kind) {
    case Kind::kDefault:
      return !with.has_value();
    case Kind::kEnabled:
      return enabled;
    case Kind::kProgram:
      return with.has_value() && *with == program;
  }
  return false;
}

bool OpenerScopeEntry::matches_url(std::string_view url_text,
                                   const std::optional<std::string>& with) const {
  // A path entry never matches a URL, however its pattern reads.
  return kind == Kind::kUrl && wildcard_match(url, url_text) && app.accepts(with);
}

OpenerScopeEntry opener_scope_entry(const ScopeValue& value) {
  if (!value.is_object())
    throw std::invalid_argument("opener scope entry must be a map, not " + value.dump());
  OpenerScopeEntry entry;
  // When both "url" and "path" are present, "url" wins and "path" is ignored.
  if (auto url = value.find("url"); url != value.end()) {
    if (!url->is_string())
      throw std::invalid_argument("opener scope entry: \"url\" must be a string, not " +
                                  url->dump());
    entry.kind = OpenerScopeEntry::Kind::kUrl;
    entry.url = url->get<std::string>();
  } else if (auto path = value.find("path"); path != value.end()) {
    if (!path->is_string() && !path->is_null())
      throw std::invalid_argument("opener scope entry: \"path\" must be a string, not " +
                                  path->dump());
    entry.kind = OpenerScopeEntry::Kind::kPath;
    // A null "path" gives a path entry with no pattern.
    if (path->is_string()) entry.path = path->get<std::string>();
  } else {
    throw std::invalid_argument("opener scope entry needs a \"url\" or a \"path\": " +
                                value.dump());
  }
  // The "app" rule is read for both kinds of entry.
  entry.app = app_rule(value);
  return entry;
}

OpenerScope convert_opener_scope(const ScopeSet& scope) {
  OpenerScope out;
  // The first malformed entry throws, so no partly converted scope is returned.
  for (const auto& value : scope.allow) out.allow.push_back(opener_scope_entry(value));
  for (const auto& value : scope.deny) out.deny.push_back(opener_scope_entry(value));
  return out;
}

std::optional<std::string> check_open_url(const OpenerScope& command, const OpenerScope& global,
                                          std::string_view url,
                                          const std::optional<std::string>& with) {
  bool denied = any_matches(command.deny, url, with) || any_matches(global.deny, url, with);
  bool allowed = any_matches(command.allow, url, with) || any_matches(global.allow, url, with);
  if (!denied && allowed) return std::nullopt;
  std::string refusal = "Not allowed to open url ";
  refusal += url;
  if (with) refusal += " with " + *with;
  return refusal;
}

std::vector<RevealGroup> reveal_groups(const std::vector<std::string>& paths) {
  std::vector<RevealGroup> groups;
  // Folder text mapped to its index in groups; the vector keeps the order in which folders first
  // appear.
  std::map<std::string, size_t> by_folder;
  for (const auto& given : paths) {
    // The system call would read the text only up to a NUL and so resolve
    // another file.
    if (given.find('\0') != std::string::npos)
      throw std::runtime_error(std::generic_category().message(EINVAL) + " (os error " +
                               std::to_string(EINVAL) + ")");
    // realpath(3): the file must exist, links are resolved.
    char* resolved = ::realpath(given.c_str(), nullptr);
    if (!resolved) {
      // errno is read at once, before any other call can change it.
      int code = errno;
      throw std::runtime_error(std::generic_category().message(code) + " (os error " +
                               std::to_string(code) + ")");
    }
    fs::path canonical(resolved);
    // realpath allocated the buffer with malloc; the text is copied into the path before it is
    // freed.
    std::free(resolved);
    // "/" equals its own root path and is refused.
    if (canonical == canonical.root_path() || !canonical.has_parent_path())
      throw std::runtime_error("Path doesn't have a parent: " + canonical.string());
    std::string folder = canonical.parent_path().string();
    // emplace keeps an existing index. For example, "/a/x", "/b/y", "/a/z" give [/a: x, z] and
    // [/b: y]; a path given twice appears twice.
    auto [it, added] = by_folder.emplace(folder, groups.size());
    if (added) groups.push_back({folder, {}});
    groups[it->second].items.push_back(canonical.string());
  }
  return groups;
}

std::string opener_link_script() {
  // Fills the embedded template with the link protocols to intercept and the command those clicks
  // invoke.
  return fill_template(scripts::opener_links,
                       {{"protocols", Json::array({"http:", "https:", "mailto:", "tel:"})},
                        {"command", "plugin:opener|open_url"}});
}

std::shared_ptr<Plugin> make_opener_plugin(bool open_links) {
  // Without open_links the family has an empty page script.
  auto table =
      std::make_shared<CommandTable>("opener", open_links ? opener_link_script() : std::string());
  table->on("open_url", open_url);
  table->on("reveal_item_in_dir", reveal_item_in_dir);
  return table;
}

}  // namespace norve
