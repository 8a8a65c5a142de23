/*
 * Exercises the shell plugin's open command at three levels: ShellOpenRule, which turns the "open"
 * setting into an anchored regular expression plus a refusal message; shell_program, which maps a
 * user-given name to a known program; and the whole plugin family, driven through FamilyHarness
 * with a FakeShell that records each request. Rule tests call ShellOpenRule directly. Family tests
 * go through make_shell_plugin and the permission table, and check three things: argument errors
 * and rule refusals happen before any shell request, accepted paths reach the shell unchanged, and
 * shell failures come back as scoped IO errors.
 */
#include "plugins/shell/shell.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "permissions/table.hpp"
#include "support/family_harness.hpp"

namespace norve {
namespace {

using testing::error_of;
using testing::FakeShell;
using testing::FamilyHarness;
using testing::reply_text;
using Request = FakeShell::Request;

// The refusal is a fixed prefix followed by the rule's expression, so every default-rule refusal
// compares against this one string.
const std::string kDefaultRefusal =
    "Scoped command argument at position 0 was found, but failed regex validation "
    "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";

// Wraps a raw "open" value in a settings object, so each custom-rule test reads as rule("...").
ShellOpenRule rule(Json open) {
  return ShellOpenRule::from_settings(Json{{"open", std::move(open)}});
}

struct MatchCase {
  std::string text;
  bool matches;
};

// Each case gets its own EXPECT_EQ, so one wrong case does not hide the others; the message prints
// the input as JSON, which makes control characters and non-ASCII text readable.
void expect_matches(const ShellOpenRule& r, const std::vector<MatchCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(r.matches(c.text), c.matches) << r.expression() << " against " << Json(c.text).dump();
  }
}

TEST(ShellOpenRule, DefaultExpressionWantsTwoCharactersAfterTheSchemeTheFirstAWordCharacter) {
  // Pins the default expression's length, so an edit to it is caught even when every match case
  // below still passes.
  EXPECT_EQ(kDefaultShellOpenExpression.size(), 42u);
  // An empty object, a null document, true, an explicit null and an unrelated key each leave the
  // rule enabled with the default expression.
  for (const Json& settings : {Json::object(), Json(), Json{{"open", true}},
                               Json{{"open", nullptr}}, Json{{"other", false}}}) {
    ShellOpenRule r = ShellOpenRule::from_settings(settings);
    EXPECT_TRUE(r.enabled()) << settings.dump();
    EXPECT_EQ(r.expression(), kDefaultShellOpenExpression) << settings.dump();
    EXPECT_EQ(r.refusal(), kDefaultRefusal);
  }
  // Scheme matching is case-sensitive and starts at the very first character; "word" here follows
  // Unicode, so letters, marks, decimal digits and connector punctuation count, while
  // superscripts, fractions and letter numbers do not.
  expect_matches(ShellOpenRule::from_settings(Json::object()),
                 {
                     {"https://example.com/path?q=1", true},
                     {"http://ab", true},
                     {"mailto:ab", true},
                     {"tel:12", true},
                     {"tel:1 ", true},
                     {"https://a b \"c\" 'd'", true},  // anything after two characters
                     {"https://a\tb", true},
                     {"https://a", false},  // one character after the scheme
                     {"tel:1", false},
                     {"mailto:", false},
                     {"tel:+4930123", false},  // "+" is no word character
                     {"tel:0301234", true},
                     {"https://[::1]:8080/", false},  // neither is the IPv6 bracket
                     {"https://-x", false},
                     {"https://.x", false},
                     {"https://_x", true},            // connector punctuation
                     {"https://\u203Fx", true},       // U+203F UNDERTIE, also connector
                     {"https://\u00E9x", true},       // a letter
                     {"https://\u043F\u0440", true},  // Cyrillic letters
                     {"https://\u65E5\u672C", true},  // CJK letters
                     {"https://\u0301x", true},       // a combining mark
                     {"https://\u0903x", true},       // a spacing mark
                     {"tel:\u0663\u0664", true},      // Arabic-Indic decimal digits
                     {"https://\u00B2x", false},      // superscript two: a number, no digit
                     {"https://\u00BDx", false},      // vulgar fraction one half
                     {"https://\u2160x", false},      // Roman numeral one: a letter number
                     {"https://x\n", false},          // no character but a line feed
                     {"https://x\ny", false},
                     {"https://xy\n", true},  // the match needs no end
                     {"https://x\r", true},   // only the line feed is excluded
                     {"HTTPS://example.com", false},
                     {"Https://example.com", false},
                     {"MAILTO:ab", false},
                     {"file:///etc/passwd", false},
                     {"javascript:alert(1)", false},
                     {"ftp://example.com", false},
                     {"https:/example.com", false},
                     {" https://example.com", false},
                     {"xhttps://example.com", false},
                     {"", false},
                 });
}

// Input that is not valid UTF-8 is refused, both for stray bytes after the scheme and for a
// multi-byte sequence cut off at the end.
TEST(ShellOpenRule, InvalidUtf8NeverMatches) {
  ShellOpenRule r = ShellOpenRule::from_settings(Json::object());
  EXPECT_FALSE(r.matches("https://\xff\xfe"));
  EXPECT_FALSE(r.matches("https://ab\xc3"));
}

// A custom expression is stored with "^" in front and "$" behind, and the refusal message quotes
// that stored form.
TEST(ShellOpenRule, CustomExpressionsAreAnchoredAtBothEnds) {
  ShellOpenRule site = rule("https://example\\.com/.*");
  EXPECT_EQ(site.expression(), "^https://example\\.com/.*$");
  EXPECT_EQ(site.refusal(),
            "Scoped command argument at position 0 was found, but failed regex validation "
            "^https://example\\.com/.*$");
  expect_matches(site, {{"https://example.com/", true},
                        {"https://example.com/a b", true},
                        {"https://example.com/a\n", false},  // "$" is the very end only
                        {"https://example.com", false},
                        {"https://example.com.evil/", false},
                        {"xhttps://example.com/", false},
                        {"https://exampleXcom/", false}});
  // The anchors bind to the alternatives next to them, as written.
  expect_matches(rule("a|b"), {{"a", true}, {"axx", true}, {"xxb", true}, {"xx", false}});
  // An empty custom expression becomes "^$", so it accepts only the empty path.
  expect_matches(rule(""), {{"", true}, {"x", false}});
}

// "w" stays literal inside \Q...\E, after an escaped backslash and in "\cw" (control-W, 0x17);
// elsewhere, including bracket classes, negated classes and after (?i), \w and \W keep the Unicode
// meaning, so a combining mark is a word character and superscript two is not.
TEST(ShellOpenRule, WordClassesAreUnicodeEverywhereButInQuotesAndEscapes) {
  struct Case {
    std::string expression;
    std::vector<MatchCase> cases;
  };
  const std::vector<Case> cases = {
      {"[\\w:/.]+", {{"https://\u00E9\u0301.fr", true}, {"https://a b", false}}},
      {"[^\\w]+", {{"-+ ", true}, {"\u0301", false}, {"_", false}}},
      {"\\W+", {{"-+ ", true}, {"\u0301", false}, {"\u203F", false}, {"\u00B2", true}}},
      {"a\\\\w", {{"a\\w", true}, {"ab", false}}},  // an escaped backslash, then "w"
      {"\\Q\\w\\E", {{"\\w", true}, {"a", false}}},
      {"\\Qa\\E\\w", {{"a\u0301", true}, {"ab", true}, {"a-", false}}},
      {"[]\\w]+", {{"]\u0301a", true}, {"-", false}}},
      {"[^]\\w]", {{"-", true}, {"]", false}, {"\u0301", false}}},
      {"[[:digit:]\\w]+", {{"1\u0301", true}, {"-", false}}},
      {"\\cw\\w", {{"\x17\u0301", true}}},
      {"(?i)HTTPS://\\w.+", {{"https://\u00C9x", true}, {"https://-x", false}}},
  };
  for (const auto& c : cases) expect_matches(rule(c.expression), c.cases);
}

// Setting open to false disables the rule; it reports the expression "velto^", refuses even a
// valid https URL and builds its refusal with the same prefix.
TEST(ShellOpenRule, FalseRefusesEverythingAndBadSettingsStopTheFamily) {
  ShellOpenRule off = rule(false);
  EXPECT_FALSE(off.enabled());
  EXPECT_EQ(off.expression(), "velto^");
  EXPECT_FALSE(off.matches("https://example.com"));
  EXPECT_EQ(off.refusal(),
            "Scoped command argument at position 0 was found, but failed regex validation velto^");

  // Malformed regexes, numbers, arrays, objects and settings that are not an object all throw
  // std::invalid_argument, from the rule and from make_shell_plugin alike, so a bad setting stops
  // the plugin from being built instead of yielding a disabled rule.
  for (const Json& settings :
       {Json{{"open", "("}}, Json{{"open", "[a-"}}, Json{{"open", "\\k"}}, Json{{"open", "a{2,1}"}},
        Json{{"open", 1}}, Json{{"open", Json::array()}}, Json{{"open", Json::object()}},
        Json("open"), Json::array({true})}) {
    SCOPED_TRACE(settings.dump());
    EXPECT_THROW(ShellOpenRule::from_settings(settings), std::invalid_argument);
    EXPECT_THROW(make_shell_plugin(settings), std::invalid_argument);
  }
  try {
    make_shell_plugin(Json{{"open", "(https://"}});
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "the shell open rule \"^(https://$\" is not a valid regular expression: missing "
              "closing parenthesis at offset 11");
  }
}

TEST(ShellProgram, NamesAreComparedInLowerCase) {
  const std::vector<std::pair<std::string, std::string>> known = {
      {"open", "open"},
      {"start", "start"},
      {"xdg-open", "xdg-open"},
      {"XDG-Open", "xdg-open"},
      {"gio", "gio"},
      {"gnome-open", "gnome-open"},
      {"kde-open", "kde-open"},
      {"\u212Ade-open", "kde-open"},  // KELVIN SIGN lower-cases to k
      {"wslview", "wslview"},
      {"firefox", "firefox"},
      {"Firefox", "firefox"},
      {"FIREFOX", "firefox"},
      {"chrome", "google-chrome"},
      {"Chrome", "google-chrome"},
      {"google chrome", "google-chrome"},
      {"Google Chrome", "google-chrome"},
      {"chromium", "chromium"},
      {"safari", "safari"},
      {"SAFARI", "safari"},
  };
  for (const auto& [given, program] : known) EXPECT_EQ(shell_program(given), program) << given;
  // Spaces are never trimmed or collapsed, and the canonical "google-chrome" is unknown as input;
  // the length-8 string keeps its NUL byte, so that name must be rejected rather than cut at the
  // NUL.
  for (const std::string& unknown : std::vector<std::string>{
           "google-chrome", "googlechrome", "google  chrome", " firefox", "firefox ", "fire fox",
           "", "edge", "F\u0130REFOX", std::string("firefox\0", 8), "xdg_open"}) {
    EXPECT_EQ(shell_program(unknown), std::nullopt) << unknown;
  }
}

// Every test gets a fresh harness with the default rule enabled; harness.call yields no reply for
// a command without a handler, as the last test checks.
class ShellFamily : public ::testing::Test {
 protected:
  std::optional<CallReply> open(Json body) { return harness.call("open", std::move(body)); }
  FamilyHarness harness{make_shell_plugin(Json{{"open", true}}), build_permission_table()};
};

// With no "with" or a null one, the request has kind "open" and no arguments; a known name becomes
// a "run" of the canonical program with the path as its only argument, so spaces, quotes and
// backslashes are not split or escaped.
TEST_F(ShellFamily, OpensMatchingPathsWithTheDefaultHandlerOrTheNamedProgram) {
  const std::string quoted = "https://example.com/a b/\"c d\"/'e' \\f";
  EXPECT_EQ(reply_text(open(Json{{"path", "https://example.com/x?y=1"}})), "ok null");
  EXPECT_EQ(reply_text(open(Json{{"path", "mailto:ab"}, {"with", nullptr}})), "ok null");
  EXPECT_EQ(reply_text(open(Json{{"path", quoted}, {"with", "Firefox"}})), "ok null");
  EXPECT_EQ(reply_text(open(Json{{"path", "tel:123"}, {"with", "google chrome"}})), "ok null");
  EXPECT_EQ(reply_text(open(Json{{"path", "tel:123"}, {"with", "CHROME"}})), "ok null");
  // The path reaches the program as exactly one argument, unchanged.
  EXPECT_EQ(harness.shell().requests(),
            (std::vector<Request>{{"open", "https://example.com/x?y=1", {}},
                                  {"open", "mailto:ab", {}},
                                  {"run", "firefox", {quoted}},
                                  {"run", "google-chrome", {"tel:123"}},
                                  {"run", "google-chrome", {"tel:123"}}}));
}

// Rule refusals happen whether or not a program is named.
TEST_F(ShellFamily, RefusesBeforeTheSystemIsAsked) {
  for (const std::string path : {"https://a", "tel:+4930", "https://[::1]/", "HTTPS://example.com",
                                 "file:///etc/passwd", "javascript:alert(1)", "https://x\n"}) {
    EXPECT_EQ(reply_text(open(Json{{"path", path}})), error_of(kDefaultRefusal)) << path;
    EXPECT_EQ(reply_text(open(Json{{"path", path}, {"with", "firefox"}})),
              error_of(kDefaultRefusal))
        << path;
  }
  // Argument errors come first, also for a path the rule refuses.
  const std::vector<std::pair<Json, std::string>> bad = {
      {Json{{"path", "tel:+1"}, {"with", "Edge"}},
       "invalid args `with` for command `open`: unknown program Edge"},
      {Json{{"path", "https://example.com"}, {"with", "google-chrome"}},
       "invalid args `with` for command `open`: unknown program google-chrome"},
      {Json{{"path", "https://example.com"}, {"with", 1}},
       "invalid args `with` for command `open`: invalid type: integer `1`, expected a string"},
      {Json::object(),
       "invalid args `path` for command `open`: command open missing required key path"},
      {Json{{"path", nullptr}},
       "invalid args `path` for command `open`: invalid type: unit value, expected a string"},
  };
  for (const auto& [body, text] : bad) EXPECT_EQ(reply_text(open(body)), error_of(text));
  // Neither refusals nor argument errors may reach the shell, so the fake must hold no request at
  // all.
  EXPECT_TRUE(harness.shell().requests().empty());

  // With open set to false, even a URL the default rule accepts is refused with the disabled
  // rule's message.
  FamilyHarness off{make_shell_plugin(Json{{"open", false}}), build_permission_table()};
  EXPECT_EQ(reply_text(off.call("open", Json{{"path", "https://example.com"}})),
            error_of("Scoped command argument at position 0 was found, but failed regex "
                     "validation velto^"));
  EXPECT_TRUE(off.shell().requests().empty());
}

// The failure set by fail_with applies to both calls below, a named-program run and a default
// open; the message and code come back as "Scoped shell IO error: <message> (os error <code>)".
TEST_F(ShellFamily, SystemFailuresAreScopedIoErrors) {
  harness.shell().fail_with(platform::ShellError("No such file or directory", 2));
  EXPECT_EQ(reply_text(open(Json{{"path", "https://example.com"}, {"with", "safari"}})),
            error_of("Scoped shell IO error: No such file or directory (os error 2)"));
  EXPECT_EQ(reply_text(open(Json{{"path", "https://example.com"}})),
            error_of("Scoped shell IO error: No such file or directory (os error 2)"));
}

// Other shell command names and a differently cased "Open" have no handler; the page script must
// equal shell_link_script() with every "__TEMPLATE_" placeholder filled, including the command
// name and the four link schemes.
TEST_F(ShellFamily, OnlyOpenHasAHandlerAndTheLinkScriptIsFilled) {
  for (const char* command : {"execute", "spawn", "stdin_write", "kill", "Open", ""})
    EXPECT_FALSE(harness.call(command, Json::object()).has_value()) << command;
  std::string script = harness.family().page_script();
  EXPECT_EQ(script, shell_link_script());
  EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);
  EXPECT_NE(script.find(R"("plugin:shell|open")"), std::string::npos);
  EXPECT_NE(script.find(R"(["http://","https://","mailto:","tel:"])"), std::string::npos);
}

}  // namespace
}  // namespace norve
