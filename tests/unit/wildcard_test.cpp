#include "permissions/wildcard.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace norve {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool expected;
};

TEST(WildcardMatch, Cases) {
  const Case cases[] = {
      // Plain text: whole string, case-sensitive.
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      // "*" takes any run, including none and "/".
      {"*", "", true},
      {"*", "any/thing with/slashes", true},
      {"**", "", true},
      {"a*", "a", true},
      {"*a", "ba", true},
      {"*a", "ab", false},
      {"a*b*c", "a__b__c", true},
      {"a*b*c", "acb", false},
      {"a*b", "a/b/b", true},
      {"a*b", "a/b/c", false},
      {"*ab*ab", "xabyabab", true},
      // The opener's URL scope.
      {"https://*", "https://x.org/p?q=1#f", true},
      {"https://*", "HTTPS://x.org/", false},
      {"https://*", "https:/x.org", false},
      {"http://*", "https://x.org", false},
      {"mailto:*", "mailto:", true},
      {"tel:*", "javascript:alert(1)//tel:", false},
      // "?" is exactly one Unicode scalar.
      {"?", "", false},
      {"?", "a", true},
      {"?", "ab", false},
      {"?", "\xC3\xA9", true},          // é, two bytes
      {"??", "\xC3\xA9", false},        // ... but one character
      {"?", "\xF0\x9F\x98\x80", true},  // U+1F600, four bytes
      {"a?c",
       "a\xE2\x82\xAC"
       "c",
       true},  // €
      {"*?", "", false},
      {"*?", "\xE2\x82\xAC", true},
      // "*" gives back whole characters, never the tail bytes of one.
      {"*\x82\xAC", "\xE2\x82\xAC", false},
      {"*\xA9", "caf\xC3\xA9", false},
      {"*\xC3\xA9", "caf\xC3\xA9", true},
      // Classes, ranges and negation.
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[abc]", "", false},
      {"[abc]", "ab", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[^a-c]", "b", false},
      {"[^a-c]", "\xC3\xA9", true},
      {"[!a]", "", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[a-]", "b", false},
      {"[z-a]", "m", false},
      {"[\xCE\xB1-\xCF\x89]", "\xCE\xBB", true},  // [α-ω] takes λ
      {"[\xCE\xB1-\xCF\x89]", "a", false},
      {"[\xC3\xA9]", "\xC3\xA9", true},  // a multi-byte member is one character
      {"[\xC3\xA9]", "\xC3", false},
      {"*[0-9]", "abc7", true},
      {"*[0-9]", "abc", false},
      {"win-[0-9][0-9]", "win-42", true},
      {"win-[0-9][0-9]", "win-4", false},
      // Metacharacters written as classes.
      {"[*]", "*", true},
      {"[*]", "x", false},
      {"[?]", "?", true},
      {"[?]", "a", false},
      {"[[]", "[", true},
      // A "[" without a closing "]" is an ordinary character.
      {"[abc", "[abc", true},
      {"[abc", "a", false},
      {"a[", "a[", true},
      {"[", "[", true},
      {"[!", "[!", true},
      {"[]", "[]", true},
      {"[a-", "[a-", true},
      {"*[", "xyz[", true},
      {"[*", "[anything", true},
      {"[?", "[x", true},
      // Bytes that are not UTF-8 are one character each and match themselves.
      {"?", "\xFF", true},
      {"?", "\xC3", true},
      {"??", "\xC3\x28", true},
      {"\xFF", "\xFF", true},
      {"\xFF*", "\xFF\xFE", true},
      {"[\xFF]", "\xFE", false},
      {"[\xFF]", "\xFF", true},
      {"?", "\xED\xA0\x80", false},  // an encoded surrogate is no scalar
      {"???", "\xED\xA0\x80", true},
      {"??", "\xC0\x80", true},      // nor is an overlong form
      {"?", "\xF0\x9F\x98", false},  // truncated sequence: three bytes
      {"???", "\xF0\x9F\x98", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.expected)
        << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
  }
}

TEST(WildcardMatch, EmbeddedNulIsAnOrdinaryCharacter) {
  using namespace std::string_view_literals;
  EXPECT_TRUE(wildcard_match("a?b"sv, "a\0b"sv));
  EXPECT_TRUE(wildcard_match("a*"sv, "a\0\0"sv));
  EXPECT_FALSE(wildcard_match("a"sv, "a\0"sv));
  EXPECT_FALSE(wildcard_match("a\0*"sv, "a"sv));
}

// Patterns that make naive recursive matchers explode finish and answer right.
TEST(WildcardMatch, ManyStarsAgainstLongTextStayFast) {
  const std::string text(20000, 'a');
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "*a";
  EXPECT_FALSE(wildcard_match(pattern + "*b", text));
  EXPECT_TRUE(wildcard_match(pattern + "*", text));
  EXPECT_TRUE(wildcard_match(pattern, text));
  EXPECT_FALSE(wildcard_match(pattern, text + "b"));
}

// A straightforward recursive matcher over a small token alphabet, to check the
// single-backtrack matcher against on many random pairs.
bool reference_match(const std::vector<std::string>& tokens, std::size_t p, const std::string& text,
                     std::size_t t) {
  if (p == tokens.size()) return t == text.size();
  const std::string& token = tokens[p];
  if (token == "*") {
    for (std::size_t k = t; k <= text.size(); ++k)
      if (reference_match(tokens, p + 1, text, k)) return true;
    return false;
  }
  if (t == text.size()) return false;
  const char c = text[t];
  bool one;
  if (token == "?")
    one = true;
  else if (token == "[ab]")
    one = c == 'a' || c == 'b';
  else if (token == "[!a]")
    one = c != 'a';
  else
    one = token[0] == c;
  return one && reference_match(tokens, p + 1, text, t + 1);
}

TEST(WildcardMatch, AgreesWithReferenceOnRandomPatterns) {
  const std::vector<std::string> alphabet = {"a", "b", "*", "?", "[ab]", "[!a]"};
  std::mt19937 random(12345);
  int matches = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::string> tokens(random() % 7);
    std::string pattern;
    for (auto& token : tokens) {
      token = alphabet[random() % alphabet.size()];
      pattern += token;
    }
    std::string text(random() % 9, ' ');
    for (char& c : text) c = "abc"[random() % 3];
    const bool expected = reference_match(tokens, 0, text, 0);
    matches += expected;
    ASSERT_EQ(wildcard_match(pattern, text), expected)
        << "pattern \"" << pattern << "\" text \"" << text << "\"";
  }
  // Both outcomes must be well represented for the comparison to mean anything.
  EXPECT_GT(matches, 1000);
  EXPECT_LT(matches, 19000);
}

}  // namespace
}  // namespace norve
