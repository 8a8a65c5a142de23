/*
 * Parses Content-Type values with a small cursor, Reader. parse reads "type/subtype" as tokens and
 * then loops over ";"-separated parameters, lowering type, subtype and names while keeping values
 * as written. param looks a name up case-insensitively, and to_string writes the type back,
 * quoting values that are not tokens.
 */
#include "bridge/media_type.hpp"

namespace norve {

namespace {

// The token characters of HTTP: letters, digits and the listed symbols.
bool is_tchar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool is_ows(char c) {
  return c == ' ' || c == '\t';
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = lower(c);
  return out;
}

// A cursor over the header text.
struct Reader {
  std::string_view s;
  std::size_t i = 0;

  bool done() const { return i >= s.size(); }
  char peek() const { return s[i]; }
  void skip_ows() {
    while (!done() && is_ows(peek())) ++i;
  }
  // One or more token characters, or nothing.
  std::optional<std::string_view> token() {
    std::size_t start = i;
    while (!done() && is_tchar(peek())) ++i;
    if (i == start) return std::nullopt;
    return s.substr(start, i - start);
  }
  // A quoted string with backslash escapes; returns the unquoted text.
  std::optional<std::string> quoted() {
    if (done() || peek() != '"') return std::nullopt;
    ++i;
    std::string out;
    while (!done()) {
      char c = s[i++];
      // An unescaped quote ends the string; a backslash makes the next character literal, e.g.
      // "a\"b" gives a"b.
      if (c == '"') return out;
      if (c == '\\') {
        if (done()) return std::nullopt;
        c = s[i++];
      }
      // qdtext and quoted-pair allow tab, visible ASCII and obs-text.
      auto u = static_cast<unsigned char>(c);
      // Control characters other than tab, and DEL, are refused; bytes from 0x80 up are kept.
      if (u < 0x20 && c != '\t') return std::nullopt;
      if (u == 0x7F) return std::nullopt;
      out.push_back(c);
    }
    return std::nullopt;  // no closing quote
  }
};

}  // namespace

std::optional<MediaType> MediaType::parse(std::string_view text) {
  Reader r{text};
  r.skip_ows();
  auto type = r.token();
  // A type without "/", such as "text", is not a media type.
  if (!type || r.done() || r.peek() != '/') return std::nullopt;
  ++r.i;
  auto subtype = r.token();
  if (!subtype) return std::nullopt;

  MediaType out;
  out.type = lowered(*type);
  out.subtype = lowered(*subtype);
  for (;;) {
    r.skip_ows();
    if (r.done()) return out;
    if (r.peek() != ';') return std::nullopt;
    ++r.i;
    r.skip_ows();
    // Skips slots such as the empty one in "a/b;;c=d" or a trailing ";".
    if (r.done() || r.peek() == ';') continue;  // empty parameter slot
    auto name = r.token();
    // No whitespace is allowed between the name, "=" and the value.
    if (!name || r.done() || r.peek() != '=') return std::nullopt;
    ++r.i;
    std::string value;
    if (auto q = r.quoted()) {
      value = std::move(*q);
    } else if (auto t = r.token()) {
      value = std::string(*t);
    } else {
      return std::nullopt;
    }
    // Duplicate names are all kept in order; param returns the first.
    out.params.emplace_back(lowered(*name), std::move(value));
  }
}

std::optional<std::string_view> MediaType::param(std::string_view name) const {
  std::string wanted = lowered(name);
  for (const auto& [key, value] : params) {
    if (key == wanted) return std::string_view(value);
  }
  return std::nullopt;
}

std::string MediaType::to_string() const {
  std::string out = essence();
  for (const auto& [key, value] : params) {
    out += "; " + key + "=";
    // An empty value is not a token, so it is written as "".
    bool token = !value.empty();
    for (char c : value) token = token && is_tchar(c);
    if (token) {
      out += value;
    } else {
      out += '"';
      for (char c : value) {
        // E.g. the value a"b is written as "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    }
  }
  return out;
}

}  // namespace norve
