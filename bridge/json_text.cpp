/*
 * Parses JSON text from the page in two passes: a byte scan refuses nesting deeper than
 * kMaxJsonDepth before the parser runs, then Json::parse builds the value. Either failure becomes
 * a one-line message instead of an exception.
 */
#include "bridge/json_text.hpp"

#include "runtime/utf8.hpp"

namespace norve {

namespace {

// The 1-based position of the first bracket past the nesting limit, or 0.
std::size_t too_deep_at(std::string_view text) {
  // Only brackets outside strings count; escaped tracks a backslash so that \" does not end a
  // string.
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 128, the 129th open bracket at index i returns i + 1.
      if (++depth > kMaxJsonDepth) return i + 1;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return 0;
}

// The parser's what() without its "[json.exception.<kind>.<id>] " prefix,
// on one line.
std::string one_line(std::string_view message) {
  if (!message.empty() && message.front() == '[') {
    auto end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  // utf8_lossy makes the message valid UTF-8 even when it quotes broken input bytes.
  std::string out = utf8_lossy(message);
  for (auto& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

}  // namespace

std::variant<Json, std::string> parse_json_text(std::string_view text) {
  if (std::size_t at = too_deep_at(text)) {
    return "recursion limit exceeded at byte " + std::to_string(at) + ": more than " +
           std::to_string(kMaxJsonDepth) + " nested arrays or objects";
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return one_line(e.what());
  }
}

}  // namespace norve
