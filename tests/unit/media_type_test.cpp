/*
 * Tests MediaType::parse on accepted and refused texts and checks that parameter lookup by name
 * ignores case. An accepted text must yield a lowercased essence and a canonical text that keeps
 * each parameter's order and value case, joined by "; ".
 */
#include "bridge/media_type.hpp"

#include <gtest/gtest.h>

namespace norve {
namespace {

TEST(MediaType, ParsesTypeSubtypeAndParameters) {
  struct Case {
    std::string text;
    std::string essence;
    std::string canonical;
  };
  // A quoted value keeps its backslash escape in the canonical text, a trailing ";" with no
  // parameter is dropped, and a "+" suffix stays in the subtype.
  const Case cases[] = {
      {"application/json", "application/json", "application/json"},
      {"Application/JSON", "application/json", "application/json"},
      {"  text/plain\t", "text/plain", "text/plain"},
      {"text/plain;charset=UTF-8", "text/plain", "text/plain; charset=UTF-8"},
      {"text/plain ; Charset = x", "", ""},  // no spaces around "="
      {"text/plain; a=1;b=\"two words\"", "text/plain", "text/plain; a=1; b=\"two words\""},
      {"text/plain; a=\"q\\\"b\"", "text/plain", "text/plain; a=\"q\\\"b\""},
      {"text/plain;", "text/plain", "text/plain"},
      {"application/vnd.api+json", "application/vnd.api+json", "application/vnd.api+json"},
  };
  for (const auto& c : cases) {
    auto parsed = MediaType::parse(c.text);
    // An empty expected essence marks a text that parse must refuse, so only accepted cases reach
    // the essence and canonical checks.
    if (c.essence.empty()) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->essence(), c.essence) << c.text;
    EXPECT_EQ(parsed->to_string(), c.canonical) << c.text;
  }
}

TEST(MediaType, RefusesTextThatIsNotAMediaType) {
  for (std::string_view text :
       {"", "json", "application/", "/json", "application /json", "application/ json",
        "text/plain charset=x", "text/plain; x", "text/plain; x=", "text/plain; x=\"open", "a/b/c",
        "a\"/b", "text/plain; =v"}) {
    EXPECT_FALSE(MediaType::parse(text)) << text;
  }
}

TEST(MediaType, ParameterLookupIgnoresCase) {
  auto parsed = MediaType::parse("text/plain; CharSet=utf-8; x=1");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->param("charset"), "utf-8");
  EXPECT_EQ(parsed->param("X"), "1");
  EXPECT_EQ(parsed->param("y"), std::nullopt);
}

}  // namespace
}  // namespace norve
