#pragma once
// Parsing JSON texts that arrive from the page (protocol bodies, message
// envelopes), with one-line error messages.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "runtime/json.hpp"

namespace norve {

// Arrays and objects nested deeper than this are refused, so that no later
// recursive walk over a page value can exhaust the stack.
inline constexpr std::size_t kMaxJsonDepth = 128;

// The parsed value, or the parser's message as one line of valid UTF-8, e.g.
// "parse error at line 1, column 2: syntax error while parsing value - ...".
std::variant<Json, std::string> parse_json_text(std::string_view text);

}  // namespace norve
