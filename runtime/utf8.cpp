/*
 * Decodes UTF-8 one code point at a time with utf8_next, which never throws and advances at least
 * one byte per call, and re-encodes with utf8_append. utf8_lossy and log_text both loop over
 * utf8_next and write through utf8_append, so any ill-formed input comes out as U+FFFD.
 */
#include "runtime/utf8.hpp"

namespace norve {

char32_t utf8_next(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms, and lead
  // bytes above 0xF4 would pass U+10FFFF; stray continuation bytes also fall through with length
  // 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  }
  // A sequence cut off at the end of the text yields one U+FFFD per remaining byte, since each
  // failing step advances by only one.
  if (length == 0 || i + length > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    // For E2 82 AC, cp starts at 0x2, then each continuation byte adds six bits: 0x82, then
    // 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are ill-formed.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return cp;
}

void utf8_append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) utf8_append(out, utf8_next(text, i));
  return out;
}

std::string log_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = utf8_next(text, i);
    if (cp < 0x20 || cp == 0x7f) {
      out += "\\x";
      // Only code points below 0x20 or equal to 0x7F reach here, so two hex digits suffice, as tab
      // 0x09 becomes \x09.
      out += kHex[cp >> 4];
      out += kHex[cp & 0xf];
    } else {
      utf8_append(out, cp);
    }
  }
  return out;
}

}  // namespace norve
