#pragma once
// One entry of the permission table's grants: who may call a command.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norve {

struct GrantContext {
  bool local = true;
  std::string remote_url_pattern;  // only for remote grants
  bool operator==(const GrantContext&) const = default;
};

struct CommandGrant {
  GrantContext context;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  std::optional<std::uint64_t> scope_id;
  bool operator==(const CommandGrant&) const = default;
};

}  // namespace norve
