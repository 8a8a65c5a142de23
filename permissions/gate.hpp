#pragma once
// The gate every page call passes before it is dispatched: it decides from the
// command key, the calling window and web view and the calling page whether
// the permission table grants the call.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "permissions/origin.hpp"
#include "permissions/table.hpp"
#include "runtime/grant.hpp"

namespace norve {

struct GateDecision {
  bool allowed = false;
  std::string refusal;  // "Command {cmd} not allowed by ACL" when refused
  std::vector<CommandGrant> grants;
};

class Gate {
 public:
  // The channel-fetch command, which needs no grant.
  static constexpr std::string_view kChannelFetch = "plugin:__VELTO_CHANNEL__|fetch";

  Gate(std::shared_ptr<const PermissionTable> table, OriginConfig origin);

  // The grants under `command` that match the origin (a local grant only a
  // local page, a remote grant only a remote page whose URL its pattern
  // accepts) and the labels (some web-view pattern matches `webview`, or some
  // window pattern matches `window`), in stored order. Empty means refused,
  // as does a matching denial.
  std::vector<CommandGrant> find_grants(std::string_view command, std::string_view window,
                                        std::string_view webview, bool local,
                                        std::string_view page_url) const;

  // The gate as a whole. Refuses "plugin:" commands without a matching grant,
  // and bare commands too once the table has an application manifest; never
  // refuses the channel fetch. Whether a family or command exists is decided
  // later, by dispatch.
  GateDecision authorize(std::string_view command, std::string_view window,
                         std::string_view webview, std::string_view page_url) const;

  // The plugin's global scope (empty allow and deny lists when it has none),
  // converted once per (plugin, T) with `convert` and cached for the life of
  // the gate. `convert` runs under the gate's lock and must not call back into
  // the gate; when it throws, nothing is cached and the exception propagates.
  template <class T>
  std::shared_ptr<const T> global_scope(const std::string& plugin,
                                        std::function<T(const ScopeSet&)> convert) const {
    std::shared_ptr<const void> value =
        cached_scope(plugin, std::type_index(typeid(T)), [&](const ScopeSet& scope) {
          return std::shared_ptr<const void>(std::make_shared<const T>(convert(scope)));
        });
    return std::static_pointer_cast<const T>(value);
  }

  const PermissionTable& table() const { return *table_; }
  const OriginConfig& origin() const { return origin_; }

 private:
  using Converter = std::function<std::shared_ptr<const void>(const ScopeSet&)>;
  std::shared_ptr<const void> cached_scope(const std::string& plugin, std::type_index type,
                                           const Converter& convert) const;

  std::shared_ptr<const PermissionTable> table_;
  OriginConfig origin_;
  // Guards the table lookups and, separately, the scope cache.
  mutable std::mutex mutex_;
  mutable std::map<std::pair<std::string, std::type_index>, std::shared_ptr<const void>>
      scope_cache_;
};

}  // namespace norve
