/*
 * Decides whether a page call may be dispatched, by matching its command key, window and web-view
 * labels and page origin against the permission table. `authorize` works out once whether the page
 * is local, then asks `find_grants` for the matching grants and refuses only checked commands that
 * got none. `find_grants` looks at denials first, so one matching denial empties the result
 * whatever the grants say. `cached_scope` converts a plugin's global scope at most once per
 * (plugin, type) and shares the result. Table lookups and the scope cache both take the one
 * `mutex_`.
 */
#include "permissions/gate.hpp"

#include <stdexcept>

#include "permissions/wildcard.hpp"

namespace norve {

namespace {

// Commands with this prefix are checked even when the table has no application manifest.
constexpr std::string_view kPluginPrefix = "plugin:";

// A local grant accepts a local page whatever its URL. A remote grant accepts only a remote page
// whose URL its pattern matches, so a local page never satisfies a remote grant, even when the URL
// would match.
bool context_matches(const GrantContext& context, bool local, std::string_view page_url) {
  if (context.local) return local;
  return !local && wildcard_match(context.remote_url_pattern, page_url);
}

// An empty list matches nothing, so a grant without web-view patterns can only match through its
// window patterns.
bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const std::string& pattern : patterns)
    if (wildcard_match(pattern, label)) return true;
  return false;
}

// Origin and label must both match, and either label list may supply the label match. For example,
// the main capability has window "main" and no web views, so a local page in window "main" matches
// whatever its web view is called.
bool grant_matches(const CommandGrant& grant, std::string_view window, std::string_view webview,
                   bool local, std::string_view page_url) {
  return context_matches(grant.context, local, page_url) &&
         (any_matches(grant.webview_patterns, webview) ||
          any_matches(grant.window_patterns, window));
}

}  // namespace

// Every method dereferences `table_`, so a null table is rejected here rather than on first use.
Gate::Gate(std::shared_ptr<const PermissionTable> table, OriginConfig origin)
    : table_(std::move(table)), origin_(std::move(origin)) {
  if (!table_) throw std::invalid_argument("the gate needs a permission table");
}

std::vector<CommandGrant> Gate::find_grants(std::string_view command, std::string_view window,
                                            std::string_view webview, bool local,
                                            std::string_view page_url) const {
  std::lock_guard lock(mutex_);
  // A denial is matched like a grant: it refuses the calls it would grant.
  if (auto denied = table_->denials.find(command); denied != table_->denials.end()) {
    for (const CommandGrant& denial : denied->second)
      if (grant_matches(denial, window, webview, local, page_url)) return {};
  }
  std::vector<CommandGrant> kept;
  const auto granted = table_->grants.find(command);
  // A command with no grants at all gives an empty list, which `authorize` refuses only when the
  // command is checked.
  if (granted == table_->grants.end()) return kept;
  for (const CommandGrant& grant : granted->second)
    if (grant_matches(grant, window, webview, local, page_url)) kept.push_back(grant);
  return kept;
}

GateDecision Gate::authorize(std::string_view command, std::string_view window,
                             std::string_view webview, std::string_view page_url) const {
  // Locality is computed outside the lock and passed down, so the URL is parsed once per call.
  const bool local = is_local_page(page_url, origin_);
  GateDecision decision;
  decision.grants = find_grants(command, window, webview, local, page_url);
  // Example: the bare command "greet" with `has_app_manifest` false is allowed without any grant,
  // while "plugin:window|title" with no matching grant is refused.
  const bool checked = command.starts_with(kPluginPrefix) || table_->has_app_manifest;
  if (checked && command != kChannelFetch && decision.grants.empty()) {
    decision.refusal = "Command " + std::string(command) + " not allowed by ACL";
    return decision;
  }
  // Also reached by an unchecked command or the channel fetch, whose `grants` may be empty.
  decision.allowed = true;
  return decision;
}

// The key includes the type, so different conversions of one plugin's scope are cached side by
// side.
std::shared_ptr<const void> Gate::cached_scope(const std::string& plugin, std::type_index type,
                                               const Converter& convert) const {
  std::lock_guard lock(mutex_);
  auto key = std::make_pair(plugin, type);
  // A cache hit returns the shared value without running `convert` again.
  if (auto it = scope_cache_.find(key); it != scope_cache_.end()) return it->second;
  // A plugin with no global scope is converted from this empty set, and that result is cached like
  // any other.
  static const ScopeSet kEmpty;
  const auto scope = table_->global_scopes.find(plugin);
  std::shared_ptr<const void> value =
      convert(scope == table_->global_scopes.end() ? kEmpty : scope->second);
  // The value is stored only after `convert` returns, so a throwing conversion leaves no entry.
  scope_cache_.emplace(std::move(key), value);
  return value;
}

}  // namespace norve
