/*
 * Looks up request headers by name, comparing each byte through std::tolower; the first matching
 * entry in arrival order wins.
 */
#include "runtime/call.hpp"

#include <algorithm>
#include <cctype>

namespace norve {

namespace {
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::optional<std::string_view> Headers::get(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    // The view points into entries_ and stays valid only while no entry is added.
    if (iequals(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

}  // namespace norve
