/*
 * Tests parse_call_request, which turns a POST ProtocolRequest into either a CommandCall or an
 * error string, and the builders that produce ProtocolResponse values. Each request starts from a
 * fully valid header set, and post() edits it so that exactly the check under test fails.
 * failure() and parsed() unwrap the result variant so that each test can compare a single value.
 * The cases pin down the order of the header checks, the JSON body rules, how the command is
 * decoded from the URI path, how a body kind is chosen by content type, the CORS and verdict
 * headers on replies, and the number and header-value helpers.
 */
#include "bridge/protocol.hpp"

#include <gtest/gtest.h>

#include <map>

namespace norve {
namespace {

using platform::ProtocolRequest;
using platform::ProtocolResponse;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Every check passes with these headers, so a case that changes one of them fails only at that
// check. The error id 2 also reaches the CommandCall unchanged when a test leaves it alone.
const HeaderList kValidHeaders = {
    {"Content-Type", "application/json"},
    {"Velto-Invoke-Key", "HelloWorldHelloWorld"},
    {"Origin", "https://norve.app"},
    {"Velto-Callback", "1"},
    {"Velto-Error", "2"},
};

// A POST with the valid headers, `changes` applied: a pair with an empty
// value removes the header; "<drop-all>" removes every header.
ProtocolRequest post(std::string uri, HeaderList changes = {}, std::string body = "{}") {
  ProtocolRequest request;
  request.method = "POST";
  request.uri = std::move(uri);
  request.headers = kValidHeaders;
  // Changes apply in order, so a "<drop-all>" placed first clears the valid set before the
  // following pairs add their headers.
  for (const auto& [name, value] : changes) {
    if (name == "<drop-all>") {
      request.headers.clear();
      continue;
    }
    // Names are compared exactly here, so a lowercase name such as "content-type" adds a second
    // header beside "Content-Type" instead of replacing it. A replaced header moves to the end of
    // the list.
    std::erase_if(request.headers, [&](const auto& h) { return h.first == name; });
    if (!value.empty()) request.headers.emplace_back(name, value);
  }
  request.body.assign(body.begin(), body.end());
  return request;
}

// Success is folded into the "<parsed>" marker, so one string comparison covers both outcomes.
std::string failure(const ProtocolRequest& request) {
  auto result = parse_call_request(request);
  if (auto* text = std::get_if<std::string>(&result)) return *text;
  return "<parsed>";
}

// Records a non-fatal failure and returns an empty CommandCall, so the remaining expectations
// still run and report.
CommandCall parsed(const ProtocolRequest& request) {
  auto result = parse_call_request(request);
  if (auto* text = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << "unexpected failure: " << *text;
    return {};
  }
  return std::get<CommandCall>(result);
}

const std::string kUri = "ipc://localhost/greet";
// The empty value removes a header in post().
const std::string kRemove;

// Many cases break a later check as well as the one they target. The expected message therefore
// shows which check runs first. For example, a bad invoke key with Origin removed reports the key,
// and a bad error header with body "{" reports the header, so headers are checked before the body
// is parsed. The last cases show an unsupported media type reported with a lowercased type and a
// normalized "; charset=UTF-8" parameter.
TEST(ProtocolRequest, FailuresInCheckingOrder) {
  struct Case {
    HeaderList changes;
    std::string body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // The content type is checked first, even with every other header absent.
      {{{"<drop-all>", "x"}, {"Content-Type", "json"}}, "{}", "unknown content type"},
      {{{"Content-Type", "application/"}}, "{}", "unknown content type"},
      {{{"<drop-all>", "x"}}, "{}", "missing Velto-Invoke-Key header"},
      {{{"Velto-Invoke-Key", "key\x01"}, {"Origin", kRemove}},
       "{}",
       "Velto invoke key header value must be a string"},
      {{{"Velto-Invoke-Key", "k\xC3\xA9y"}},
       "{}",
       "Velto invoke key header value must be a string"},
      {{{"Origin", kRemove}, {"Velto-Callback", kRemove}}, "{}", "missing Origin header"},
      {{{"Origin", "https://n\x7f"}}, "{}", "Origin header value must be a string"},
      {{{"Origin", "null"}}, "{}", "Origin header is not a valid URL"},
      {{{"Origin", "norve.app"}}, "{}", "Origin header is not a valid URL"},
      {{{"Velto-Callback", kRemove}, {"Velto-Error", kRemove}},
       "{}",
       "missing Velto-Callback header"},
      {{{"Velto-Callback", "1\x80"}}, "{}", "Velto callback header value must be a string"},
      {{{"Velto-Callback", "-1"}}, "{}", "Velto callback header value must be a numeric string"},
      {{{"Velto-Callback", "4294967296"}},
       "{}",
       "Velto callback header value must be a numeric string"},
      {{{"Velto-Callback", "12a"}}, "{}", "Velto callback header value must be a numeric string"},
      {{{"Velto-Callback", " 1"}}, "{}", "Velto callback header value must be a numeric string"},
      {{{"Velto-Callback", "+"}}, "{}", "Velto callback header value must be a numeric string"},
      {{{"Velto-Callback", "1.0"}}, "{}", "Velto callback header value must be a numeric string"},
      {{{"Velto-Callback", "+7"}, {"Velto-Error", kRemove}}, "{}", "missing Velto-Error header"},
      {{{"Velto-Error", "\x02"}}, "{", "Velto error header value must be a string"},
      {{{"Velto-Error", "abc"}}, "{", "Velto error header value must be a numeric string"},
      {{{"Velto-Error", "99999999999999999999"}},
       "{}",
       "Velto error header value must be a numeric string"},
      {{{"Content-Type", "text/plain"}}, "hi", "content type text/plain is not implemented"},
      {{{"Content-Type", "Text/Plain;charset=UTF-8"}},
       "hi",
       "content type text/plain; charset=UTF-8 is not implemented"},
      {{{"Content-Type", "multipart/form-data; boundary=x"}},
       "{}",
       "content type multipart/form-data; boundary=x is not implemented"},
  };
  for (const auto& c : cases) {
    // The streamed text names the last change, which identifies the failing case.
    EXPECT_EQ(failure(post(kUri, c.changes, c.body)), c.expected)
        << (c.changes.empty() ? "" : c.changes.back().first + ": " + c.changes.back().second);
  }
}

// The expected text is the parser's own message with everything up to the "] " that closes its
// bracketed exception tag removed.
TEST(ProtocolRequest, JsonParseFailureIsTheParsersMessageOnOneLine) {
  for (std::string body : {"{", "{\"a\":}", "[1,\n2", "nul", "  ", "\"\xFF\""}) {
    std::string expected;
    try {
      Json value = Json::parse(body);
      (void)value;
      FAIL() << "parses: " << body;
    } catch (const Json::parse_error& e) {
      std::string what = e.what();
      expected = what.substr(what.find("] ") + 2);
    }
    std::string text = failure(post(kUri, {}, body));
    // The message must be on one line and keep no exception tag, including for the "[1,\n2" body
    // that spans two lines.
    EXPECT_EQ(text.rfind("parse error at line ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.find("[json.exception"), std::string::npos) << text;
    // The \xFF body makes the parser echo a byte that is not valid UTF-8. The call's message
    // carries U+FFFD (EF BF BD) in its place, so only its presence is checked.
    if (expected.find('\xFF') == std::string::npos) {
      EXPECT_EQ(text, expected);
    } else {  // the ill-formed byte the parser echoes becomes U+FFFD
      EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos) << text;
    }
  }
}

TEST(ProtocolRequest, DeeplyNestedBodiesAreRefused) {
  // 128 levels of nesting are accepted and 129 are refused, so the limit is exactly 128.
  std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(failure(post(kUri, {}, ok)), "<parsed>");
  std::string deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_EQ(failure(post(kUri, {}, deep)).rfind("recursion limit exceeded", 0), 0u);
  // Brackets inside strings do not count.
  std::string quoted = "[\"" + std::string(500, '[') + "\\\"{\"]";
  EXPECT_EQ(failure(post(kUri, {}, quoted)), "<parsed>");
}

TEST(ProtocolRequest, BuildsTheCall) {
  // The path decodes to "plugin:event|listen". The callback "+4294967295" shows that a leading
  // plus is allowed at the u32 maximum. Velto-Error keeps its default of 2.
  ProtocolRequest request = post("ipc://localhost/plugin%3Aevent%7Clisten",
                                 {{"Velto-Callback", "+4294967295"}, {"X-Extra", "yes"}},
                                 R"({"event":"heartbeat","handler":3})");
  CommandCall call = parsed(request);
  EXPECT_EQ(call.command, "plugin:event|listen");
  EXPECT_EQ(call.callback, 4294967295u);
  EXPECT_EQ(call.error, 2u);
  EXPECT_EQ(call.invoke_key, "HelloWorldHelloWorld");
  EXPECT_EQ(call.caller_url, "https://norve.app");
  EXPECT_EQ(std::get<Json>(call.body), Json::parse(R"({"event":"heartbeat","handler":3})"));
  // The call keeps the headers in request order with their original spelling, while get() matches
  // names without regard to case.
  EXPECT_EQ(call.headers.entries(), request.headers);
  EXPECT_EQ(call.headers.get("x-extra"), "yes");
}

TEST(ProtocolRequest, CommandComesFromThePercentDecodedPath) {
  struct Case {
    std::string uri;
    std::string command;
  };
  // The query and fragment are dropped. Only the path's leading "/" is removed before decoding, so
  // %2F stays. An invalid byte such as %FF becomes U+FFFD. A URI with no path or only "/" gives an
  // empty command.
  const Case cases[] = {
      {"ipc://localhost/plugin%3Amy%20plugin%7Csay%20hi", "plugin:my plugin|say hi"},
      {"ipc://localhost/plugin:app|name", "plugin:app|name"},
      {"ipc://localhost/greet?x=1#frag", "greet"},
      {"ipc://localhost/%2Fgreet", "/greet"},  // only the path's own "/" goes
      {"ipc://localhost/a%FFb",
       "a\xEF\xBF\xBD"
       "b"},
      {"ipc://localhost/%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"ipc://localhost/", ""},
      {"ipc://localhost", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(post(c.uri)).command, c.command) << c.uri;
}

TEST(ProtocolRequest, BodyByContentType) {
  // No Content-Type: raw bytes, whatever they hold.
  CommandCall raw = parsed(post(kUri, {{"Content-Type", kRemove}}, "1,2,3"));
  EXPECT_EQ(std::get<Bytes>(raw.body), (Bytes{'1', ',', '2', ',', '3'}));

  // A Content-Type that is not visible ASCII also means raw bytes.
  CommandCall odd = parsed(post(kUri, {{"Content-Type", "application/json\x01"}}, "{"));
  EXPECT_EQ(std::get<Bytes>(odd.body), (Bytes{'{'}));

  CommandCall octet = parsed(post(kUri, {{"Content-Type", "application/octet-stream"}}, ""));
  EXPECT_TRUE(std::get<Bytes>(octet.body).empty());

  // An empty body under a JSON type becomes an empty object rather than a parse error.
  CommandCall empty = parsed(post(kUri, {}, ""));
  EXPECT_EQ(std::get<Json>(empty.body), Json::object());

  // A mixed-case type with parameters and a trailing tab still selects JSON. The request also
  // keeps the original "Content-Type", because post() only replaces exact names.
  CommandCall with_params =
      parsed(post(kUri, {{"content-type", "Application/JSON; charset=utf-8\t"}}, "[1]"));
  EXPECT_EQ(std::get<Json>(with_params.body), Json::parse("[1]"));

  // Names of request headers compare without case.
  CommandCall lower = parsed(post(kUri,
                                  {{"<drop-all>", "x"},
                                   {"content-type", "application/json"},
                                   {"velto-invoke-key", "k"},
                                   {"origin", "http://127.0.0.1:8000"},
                                   {"velto-callback", "7"},
                                   {"velto-error", "8"}},
                                  "null"));
  EXPECT_EQ(lower.callback, 7u);
  EXPECT_EQ(lower.error, 8u);
  EXPECT_TRUE(std::get<Json>(lower.body).is_null());
}

// Fails the test when a header name repeats. A name that is absent reads as an empty string
// through operator[].
std::map<std::string, std::string> header_map(const ProtocolResponse& response) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : response.headers) {
    EXPECT_TRUE(out.emplace(name, value).second) << "duplicate header " << name;
  }
  return out;
}

std::string body_text(const ProtocolResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

// Covers every kind of response: the preflight answer, the method refusal, a text error and all
// three reply shapes.
TEST(ProtocolResponse, EveryResponseCarriesTheCorsHeaders) {
  const ProtocolResponse responses[] = {
      options_response(),
      method_not_allowed(),
      text_error("boom"),
      encode_reply(CallReply::json_text("1")),
      encode_reply(CallReply::bytes({1})),
      encode_reply(CallReply::error("no")),
  };
  for (const auto& response : responses) {
    auto headers = header_map(response);
    EXPECT_EQ(headers["Access-Control-Allow-Origin"], "*");
    EXPECT_EQ(headers["Access-Control-Expose-Headers"], "Velto-Response");
  }
}

TEST(ProtocolResponse, FixedAnswers) {
  ProtocolResponse options = options_response();
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(header_map(options)["Access-Control-Allow-Headers"], "*");
  EXPECT_TRUE(options.body.empty());

  ProtocolResponse not_allowed = method_not_allowed();
  EXPECT_EQ(not_allowed.status, 405);
  EXPECT_EQ(header_map(not_allowed)["Content-Type"], "text/plain");
  EXPECT_EQ(body_text(not_allowed), "only POST and OPTIONS are allowed");

  ProtocolResponse error = text_error("missing Origin header");
  EXPECT_EQ(error.status, 500);
  EXPECT_EQ(header_map(error)["Content-Type"], "text/plain");
  EXPECT_EQ(body_text(error), "missing Origin header");
}

// The Velto-Response header carries the verdict, "ok" or "error". A string error is JSON-encoded
// with its quotes, while error_value sends the given JSON as it is. Bytes replies are sent
// unchanged, including NUL and 0xFF.
TEST(ProtocolResponse, ReplyEncodings) {
  struct Case {
    CallReply reply;
    std::string content_type;
    std::string verdict;
    std::string body;
  };
  const Case cases[] = {
      {CallReply::json(Json{{"a", 1}}), "application/json", "ok", R"({"a":1})"},
      {CallReply::bytes({0, 255, 10}), "application/octet-stream", "ok",
       std::string("\0\xFF\n", 3)},
      {CallReply::error("window not found"), "application/json", "error", R"("window not found")"},
      {CallReply::error_value(Json{{"code", 3}}), "application/json", "error", R"({"code":3})"},
  };
  for (const auto& c : cases) {
    ProtocolResponse response = encode_reply(c.reply);
    auto headers = header_map(response);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(headers["Content-Type"], c.content_type);
    EXPECT_EQ(headers["Velto-Response"], c.verdict);
    EXPECT_EQ(body_text(response), c.body);
  }
}

TEST(ProtocolHelpers, NumbersAndHeaderValues) {
  EXPECT_EQ(parse_u32("0"), 0u);
  EXPECT_EQ(parse_u32("+0012"), 12u);
  EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
  // Rejects an empty string, a sign with no digits, a doubled plus, any minus, 2^32, trailing
  // whitespace, exponents and hex. Leading zeros and one plus are allowed, as "+0012" gives 12.
  for (std::string_view bad : {"", "+", "++1", "-0", "4294967296", "1 ", "1e3", "0x1"}) {
    EXPECT_EQ(parse_u32(bad), std::nullopt) << bad;
  }
  // Tab, space and visible ASCII pass, and an empty value passes. Newline, DEL and any byte above
  // 0x7F fail, even when the bytes form valid UTF-8.
  EXPECT_TRUE(is_visible_header_value("a\tb ~"));
  EXPECT_TRUE(is_visible_header_value(""));
  EXPECT_FALSE(is_visible_header_value("a\nb"));
  EXPECT_FALSE(is_visible_header_value("\x7f"));
  EXPECT_FALSE(is_visible_header_value("\xC3\xA9"));
}

}  // namespace
}  // namespace norve
