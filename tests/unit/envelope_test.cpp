/*
 * Tests parse_envelope, which takes an envelope's JSON text and the document address and returns
 * either an Envelope or an error string, along with console_error_script. The helpers parsed and
 * failure each unwrap one side of that variant. valid builds a complete envelope, and each test
 * edits a copy of it. The tests check how fields map onto the CommandCall, that options are
 * optional, that the payload may be any JSON type, the exact wording of each error, parser errors
 * on broken or truncated text, and how a message is quoted into a console call.
 */
#include "bridge/envelope.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace norve {
namespace {

const std::string kDocument = "https://norve.app/page";

// A parse error is recorded as a non-fatal failure and a default Envelope is returned, so the
// calling test keeps running and its own expectations report what differs.
Envelope parsed(const Json& envelope) {
  auto result = parse_envelope(envelope.dump(), kDocument);
  if (auto* text = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << *text;
    return {};
  }
  return std::get<Envelope>(result);
}

// Returns the sentinel "<parsed>" when the text parses, so a test that expects a message fails
// with a visible value instead of an empty string.
std::string failure(std::string_view text) {
  auto result = parse_envelope(text, kDocument);
  if (auto* message = std::get_if<std::string>(&result)) return *message;
  return "<parsed>";
}

// The callback is 4294967295, the largest u32, so the happy path also covers the upper bound. The
// headers hold two entries, one of them with mixed case.
Json valid() {
  return Json::parse(R"({
    "cmd": "plugin:path|join",
    "callback": 4294967295,
    "error": 0,
    "options": {"headers": {"Velto-Channel-Id": "12", "X-Other": "a"},
                "customProtocolIpcBlocked": true},
    "payload": {"paths": ["a", "b"]},
    "__VELTO_INVOKE_KEY__": "HelloWorldHelloWorld"
  })");
}

TEST(Envelope, BuildsTheCallFromTheEnvelope) {
  Envelope envelope = parsed(valid());
  const CommandCall& call = envelope.call;
  EXPECT_EQ(call.command, "plugin:path|join");
  EXPECT_EQ(call.callback, 4294967295u);
  EXPECT_EQ(call.error, 0u);
  EXPECT_EQ(std::get<Json>(call.body), Json::parse(R"({"paths":["a","b"]})"));
  EXPECT_EQ(call.invoke_key, "HelloWorldHelloWorld");
  // The caller URL comes from the kDocument argument, never from the payload.
  EXPECT_EQ(call.caller_url, kDocument);  // the engine's address, not the payload's
  // The lowercase lookup finds "Velto-Channel-Id", so header lookup is expected to ignore case
  // while keeping both entries.
  EXPECT_EQ(call.headers.get("velto-channel-id"), "12");
  EXPECT_EQ(call.headers.entries().size(), 2u);
  EXPECT_TRUE(envelope.custom_protocol_blocked);
}

TEST(Envelope, OptionsMayBeAbsentOrPartial) {
  Json no_options = valid();
  no_options.erase("options");
  Envelope a = parsed(no_options);
  EXPECT_FALSE(a.custom_protocol_blocked);
  EXPECT_TRUE(a.call.headers.entries().empty());

  Json null_parts = valid();
  // An explicit null for headers or for the flag must behave the same as leaving the member out.
  null_parts["options"] = Json{{"headers", nullptr}, {"customProtocolIpcBlocked", nullptr}};
  Envelope b = parsed(null_parts);
  EXPECT_FALSE(b.custom_protocol_blocked);
  EXPECT_TRUE(b.call.headers.entries().empty());

  Json not_blocked = valid();
  not_blocked["options"] = Json{{"customProtocolIpcBlocked", false}};
  EXPECT_FALSE(parsed(not_blocked).custom_protocol_blocked);
}

TEST(Envelope, PayloadIsAnyJsonValue) {
  for (const char* payload : {"[1,2,3]", "null", "\"text\"", "7", "{}"}) {
    Json envelope = valid();
    envelope["payload"] = Json::parse(payload);
    EXPECT_EQ(std::get<Json>(parsed(envelope).call.body), Json::parse(payload)) << payload;
  }
}

TEST(Envelope, FailuresAreJsonErrors) {
  struct Case {
    std::function<void(Json&)> change;
    std::string expected;
  };
  const std::string t = "JSON error: ";
  // Each case edits a fresh copy of valid(). Messages carry a "JSON error: " prefix and name
  // nested fields by a dotted path such as options.headers.X-Number. The callback cases bracket
  // the u32 range with -1 and 4294967296, one past the maximum. The last case wraps the whole
  // object in an array.
  const Case cases[] = {
      {[](Json& e) { e.erase("cmd"); }, t + "missing field `cmd`"},
      {[](Json& e) { e.erase("callback"); }, t + "missing field `callback`"},
      {[](Json& e) { e.erase("error"); }, t + "missing field `error`"},
      {[](Json& e) { e.erase("payload"); }, t + "missing field `payload`"},
      {[](Json& e) { e.erase("__VELTO_INVOKE_KEY__"); },
       t + "missing field `__VELTO_INVOKE_KEY__`"},
      {[](Json& e) { e["cmd"] = 5; },
       t + "field `cmd`: invalid type: integer `5`, expected a string"},
      {[](Json& e) { e["callback"] = -1; },
       t + "field `callback`: invalid value: integer `-1`, expected u32"},
      {[](Json& e) { e["callback"] = 4294967296u; },
       t + "field `callback`: invalid value: integer `4294967296`, expected u32"},
      {[](Json& e) { e["error"] = "1"; },
       t + "field `error`: invalid type: string \"1\", expected u32"},
      {[](Json& e) { e["__VELTO_INVOKE_KEY__"] = nullptr; },
       t + "field `__VELTO_INVOKE_KEY__`: invalid type: unit value, expected a string"},
      {[](Json& e) { e["options"] = 3; },
       t + "field `options`: invalid type: integer `3`, expected a map"},
      {[](Json& e) { e["options"]["headers"] = Json::array(); },
       t + "field `options.headers`: invalid type: sequence, expected a map"},
      {[](Json& e) { e["options"]["headers"]["X-Number"] = 1; },
       t + "field `options.headers.X-Number`: invalid type: integer `1`, expected a string"},
      {[](Json& e) { e["options"]["customProtocolIpcBlocked"] = "yes"; },
       t + "field `options.customProtocolIpcBlocked`: invalid type: string \"yes\", expected a "
           "boolean"},
      {[](Json& e) { e = Json::array({e}); }, t + "invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    Json envelope = valid();
    c.change(envelope);
    EXPECT_EQ(failure(envelope.dump()), c.expected);
  }
}

TEST(Envelope, UnparsableTextGivesTheParsersMessage) {
  std::string text = failure("{\"cmd\":");
  // The text "{\"cmd\":" has 7 characters, so the reported column 8 is just past its end. The
  // rfind(..., 0) == 0 idiom checks only the prefix, leaving the rest of the parser's wording
  // free.
  EXPECT_EQ(text.rfind("JSON error: parse error at line 1, column 8", 0), 0u) << text;
  // Empty input is also a parser error, not a missing-field error.
  EXPECT_EQ(failure("").rfind("JSON error: parse error", 0), 0u);
}

TEST(Envelope, ConsoleErrorScriptQuotesTheMessage) {
  EXPECT_EQ(console_error_script("JSON error: x"), R"(console.error("JSON error: x"))");
  // Quotes, backslashes and newlines are escaped as in a JSON string literal.
  EXPECT_EQ(console_error_script("a\"b\\c\nd"), R"(console.error("a\"b\\c\nd"))");
  // A byte that is not valid UTF-8 is replaced by the three-byte sequence shown instead of making
  // the call fail.
  EXPECT_EQ(console_error_script("bad \xFF byte"), "console.error(\"bad \xEF\xBF\xBD byte\")");
  // The angle brackets, the slash and the single quote come through unchanged; only JSON string
  // escaping is applied.
  EXPECT_EQ(console_error_script("</script>'"), R"(console.error("</script>'"))");
}

}  // namespace
}  // namespace norve

namespace norve {
namespace {

// Every proper prefix, from the empty string up to one character short, must fail with the JSON
// error prefix, and only the full text parses.
TEST(Envelope, EveryTruncationFailsCleanly) {
  const std::string text = valid().dump();
  for (std::size_t n = 0; n < text.size(); ++n) {
    std::string message = failure(text.substr(0, n));
    EXPECT_EQ(message.rfind("JSON error: ", 0), 0u) << n << ": " << message;
  }
  EXPECT_EQ(failure(text), "<parsed>");
}

}  // namespace
}  // namespace norve
