#pragma once
// Helpers shared by the fuzz programs: property checks that stop the run
// with a message (libFuzzer then keeps the input as a crash), and the way
// page JSON reaches the readers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/json_text.hpp"
#include "runtime/json.hpp"
#include "runtime/utf8.hpp"

namespace norve::fuzz {

// Stops the run when a property does not hold.
inline void check(bool ok, std::string_view what, std::string_view detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %.*s\n  detail: %.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline bool is_utf8(std::string_view text) {
  return utf8_lossy(text) == text;
}

inline bool is_one_line(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input as the page's JSON arrives: through the same parser that reads
// protocol bodies and message envelopes (with its nesting limit).
inline std::optional<Json> page_json(std::string_view text) {
  auto parsed = parse_json_text(text);
  if (auto* json = std::get_if<Json>(&parsed)) return std::move(*json);
  return std::nullopt;
}

// The input cut at every '\n' (the seed corpora are written that way), at
// most `max` pieces; the last piece keeps any further newlines.
inline std::vector<std::string> pieces(std::string_view text, std::size_t max) {
  std::vector<std::string> out;
  while (out.size() + 1 < max) {
    auto nl = text.find('\n');
    if (nl == std::string_view::npos) break;
    out.emplace_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  out.emplace_back(text);
  return out;
}

}  // namespace norve::fuzz
