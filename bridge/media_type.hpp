#pragma once
// Media types as written in a Content-Type header:
//   type "/" subtype *( OWS ";" OWS name "=" ( token / quoted-string ) )
// Type, subtype and parameter names are case-insensitive and kept in lower
// case; parameter values keep their case.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norve {

struct MediaType {
  std::string type;
  std::string subtype;
  std::vector<std::pair<std::string, std::string>> params;  // values unquoted

  // Parses a header value; surrounding spaces and tabs are ignored, and so
  // are empty parameter slots such as a trailing ";". Returns nothing for text
  // that is not a media type.
  static std::optional<MediaType> parse(std::string_view text);

  // "type/subtype".
  std::string essence() const { return type + "/" + subtype; }
  // The first value of parameter `name` (any case).
  std::optional<std::string_view> param(std::string_view name) const;
  // "type/subtype" followed by "; name=value" for each parameter, with values
  // quoted where they are not tokens.
  std::string to_string() const;
};

}  // namespace norve
