#include "permissions/wildcard.hpp"

#include <cstddef>
#include <vector>

namespace norve {

namespace {

// One decoded character: a Unicode scalar, or for a byte that does not start
// a valid UTF-8 sequence a value above the Unicode range that stands for that
// byte alone.
struct Scalar {
  char32_t value;
  std::size_t length;
};

constexpr char32_t kInvalidByteBase = 0x110000;

Scalar decode(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  const Scalar invalid{kInvalidByteBase + b0, 1};
  if (b0 < 0x80) return {b0, 1};
  std::size_t length;
  char32_t value;
  char32_t minimum;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return invalid;
  }
  if (i + length > s.size()) return invalid;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return invalid;
    value = (value << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not scalars.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return invalid;
  return {value, length};
}

struct Range {
  char32_t low, high;
};

// The pattern compiled into tokens that each match exactly one character,
// except Star, which matches any run.
struct Token {
  enum Kind { kLiteral, kAny, kStar, kClass } kind;
  char32_t literal = 0;
  std::size_t first_range = 0, end_range = 0;  // into Compiled::ranges
  bool negated = false;
};

struct Compiled {
  std::vector<Token> tokens;
  std::vector<Range> ranges;
};

// Parses the class that starts at pattern[open] == '['. On success appends a
// class token and returns the index just past the closing ']'; returns 0 when
// the class is not closed, leaving `out` unchanged.
std::size_t parse_class(std::string_view pattern, std::size_t open, Compiled& out) {
  std::size_t i = open + 1;
  Token token{Token::kClass};
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    token.negated = true;
    ++i;
  }
  const std::size_t ranges_before = out.ranges.size();
  token.first_range = ranges_before;
  bool first = true;
  while (i < pattern.size()) {
    if (pattern[i] == ']' && !first) {
      token.end_range = out.ranges.size();
      out.tokens.push_back(token);
      return i + 1;
    }
    first = false;
    const Scalar low = decode(pattern, i);
    i += low.length;
    char32_t high = low.value;
    // "a-z" is a range unless the "-" is the last member before "]".
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      const Scalar end = decode(pattern, i + 1);
      high = end.value;
      i += 1 + end.length;
    }
    out.ranges.push_back({low.value, high});
  }
  out.ranges.resize(ranges_before);
  return 0;
}

Compiled compile(std::string_view pattern) {
  Compiled out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '*') {
      // A run of stars matches what one star matches.
      if (out.tokens.empty() || out.tokens.back().kind != Token::kStar)
        out.tokens.push_back({Token::kStar});
      ++i;
    } else if (c == '?') {
      out.tokens.push_back({Token::kAny});
      ++i;
    } else if (std::size_t next = c == '[' ? parse_class(pattern, i, out) : 0; next != 0) {
      i = next;
    } else {
      // Ordinary characters, and a "[" that opens no complete class.
      const Scalar s = decode(pattern, i);
      out.tokens.push_back({Token::kLiteral, s.value});
      i += s.length;
    }
  }
  return out;
}

bool matches_one(const Token& token, const Compiled& compiled, char32_t c) {
  switch (token.kind) {
    case Token::kLiteral:
      return token.literal == c;
    case Token::kAny:
      return true;
    case Token::kClass: {
      bool member = false;
      for (std::size_t r = token.first_range; r < token.end_range && !member; ++r)
        member = compiled.ranges[r].low <= c && c <= compiled.ranges[r].high;
      return member != token.negated;
    }
    case Token::kStar:
      break;
  }
  return false;
}

bool has_special(std::string_view pattern) {
  return pattern.find_first_of("*?[") != std::string_view::npos;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view text) {
  // Plain labels such as "main" are the common case.
  if (!has_special(pattern)) return pattern == text;

  const Compiled compiled = compile(pattern);
  const std::vector<Token>& tokens = compiled.tokens;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Every token but Star consumes exactly one character, so remembering only
  // the most recent Star is enough: on a mismatch that Star takes one more
  // character and matching resumes after it. A later Star can always absorb
  // whatever an earlier one would have, so older Stars never need revisiting.
  std::size_t p = 0, t = 0;
  std::size_t star_token = kNone, star_text = 0;
  while (t < text.size()) {
    if (p < tokens.size() && tokens[p].kind == Token::kStar) {
      star_token = ++p;
      star_text = t;
      continue;
    }
    const Scalar c = decode(text, t);
    if (p < tokens.size() && matches_one(tokens[p], compiled, c.value)) {
      ++p;
      t += c.length;
      continue;
    }
    if (star_token == kNone) return false;
    star_text += decode(text, star_text).length;
    t = star_text;
    p = star_token;
  }
  while (p < tokens.size() && tokens[p].kind == Token::kStar) ++p;
  return p == tokens.size();
}

}  // namespace norve
