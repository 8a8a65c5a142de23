/*
 * Tests Args, which reads named arguments from a call body, and the text of the ArgError it
 * throws. `read_error` runs one read and returns the error message, or "ok". `required` and
 * `optional` build such reads for a type and key. `run_cases` feeds each case a body parsed from
 * its JSON text, or a three-byte bytes body when the text is null. Errors read "invalid args `key`
 * for command `cmd`: " followed by a detail, which is an invalid type or value, a missing key, or
 * a bytes payload. The detail names the value found and the type expected.
 */
#include "runtime/args.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace norve {
namespace {

// Reads one argument of a body written as JSON text and returns the error
// text, or "ok" when the read succeeded.
std::string read_error(const CallBody& body, const std::string& command,
                       const std::function<void(const Args&)>& read) {
  // The Args is built inside the helper, so each case reads through its own reader over the
  // caller's body.
  Args args(body, command);
  try {
    read(args);
  } catch (const ArgError& e) {
    // Only ArgError is caught. Any other exception escapes and fails the test on its own.
    return e.what();
  }
  return "ok";
}

CallBody json_body(const char* text) {
  return Json::parse(text);
}

template <class T>
std::function<void(const Args&)> required(std::string key) {
  // The value read is discarded, since only whether the read throws matters here.
  return [key](const Args& a) { (void)a.get<T>(key); };
}
template <class T>
std::function<void(const Args&)> optional(std::string key) {
  return [key](const Args& a) { (void)a.get_optional<T>(key); };
}

struct Case {
  const char* body;  // JSON text; nullptr for a bytes body
  std::function<void(const Args&)> read;
  std::string expected;
};

void run_cases(const std::string& command, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // A null body text selects the bytes payload, for the cases that check the bytes error.
    CallBody body = c.body ? json_body(c.body) : CallBody(Bytes{1, 2, 3});
    EXPECT_EQ(read_error(body, command, c.read), c.expected)
        << "body: " << (c.body ? c.body : "<bytes>");
  }
}

// The found value is described by its JSON kind. Booleans and numbers are shown in backticks, null
// as "unit value", arrays as "sequence" and objects as "map". Floats always carry a fraction and
// never an exponent, so 1e20 prints as "100000000000000000000.0" and 1e-7 as "0.0000001". Key
// lookup is case-sensitive, so "Name" counts as missing.
TEST(Args, GreetStyleMessagesForEveryKindOfValue) {
  const std::string w = "invalid args `name` for command `greet`: ";
  const std::string t = w + "invalid type: ";
  const std::string e = ", expected a borrowed string";
  auto name = required<BorrowedStr>("name");
  run_cases("greet",
            {
                {R"({"name":"World"})", name, "ok"},
                {R"({"name":true})", name, t + "boolean `true`" + e},
                {R"({"name":false})", name, t + "boolean `false`" + e},
                {R"({"name":5})", name, t + "integer `5`" + e},
                {R"({"name":-3})", name, t + "integer `-3`" + e},
                {R"({"name":1.5})", name, t + "floating point `1.5`" + e},
                {R"({"name":1.0})", name, t + "floating point `1.0`" + e},
                {R"({"name":-0.25})", name, t + "floating point `-0.25`" + e},
                {R"({"name":1e20})", name, t + "floating point `100000000000000000000.0`" + e},
                {R"({"name":1e-7})", name, t + "floating point `0.0000001`" + e},
                {R"({"name":null})", name, t + "unit value" + e},
                {R"({"name":[]})", name, t + "sequence" + e},
                {R"({"name":{"a":1}})", name, t + "map" + e},
                {R"({})", name, w + "command greet missing required key name"},
                {R"({"Name":"x"})", name, w + "command greet missing required key name"},
                {nullptr, name,
                 w + "command greet expected a value for key name but the IPC call "
                     "used a bytes payload"},
            });
}

// A body that is not an object is reported as a missing key rather than a type error. Even an
// array holding an object with the key yields no raw value.
TEST(Args, BodiesThatAreNotObjectsHaveNoKeys) {
  const std::string missing =
      "invalid args `name` for command `greet`: command greet missing "
      "required key name";
  auto name = required<BorrowedStr>("name");
  run_cases("greet", {
                         {R"(["name"])", name, missing},
                         {R"("name")", name, missing},
                         {R"(3)", name, missing},
                         {R"(null)", name, missing},
                         {R"(true)", name, missing},
                     });
  Json array = Json::parse(R"([{"name":"x"}])");
  CallBody body = array;
  EXPECT_EQ(Args(body, "greet").raw("name"), nullptr);
}

// Each requested type has its own expected text: "a string", "a boolean", f64, u32, u64, i32, i64
// or "a sequence". For a vector, the failing element is described, and a negative element for u32
// is an invalid value rather than an invalid type. Json accepts null, and double accepts the
// integer 3.
TEST(Args, ExpectedTextNamesTheRequestedType) {
  const std::string t = "invalid args `v` for command `cmd`: invalid type: ";
  run_cases(
      "cmd",
      {
          {R"({"v":5})", required<std::string>("v"), t + "integer `5`, expected a string"},
          {R"({"v":"yes"})", required<bool>("v"), t + "string \"yes\", expected a boolean"},
          {R"({"v":"1"})", required<double>("v"), t + "string \"1\", expected f64"},
          {R"({"v":true})", required<std::uint32_t>("v"), t + "boolean `true`, expected u32"},
          {R"({"v":1.0})", required<std::uint64_t>("v"), t + "floating point `1.0`, expected u64"},
          {R"({"v":2.5})", required<std::int32_t>("v"), t + "floating point `2.5`, expected i32"},
          {R"({"v":{}})", required<std::int64_t>("v"), t + "map, expected i64"},
          {R"({"v":"x"})", required<std::vector<std::string>>("v"),
           t + "string \"x\", expected a sequence"},
          {R"({"v":["a",1]})", required<std::vector<std::string>>("v"),
           t + "integer `1`, expected a string"},
          {R"({"v":[1,-1]})", required<std::vector<std::uint32_t>>("v"),
           "invalid args `v` for command `cmd`: invalid value: integer `-1`, "
           "expected u32"},
          {R"({"v":null})", required<Json>("v"), "ok"},
          {R"({"v":3})", required<double>("v"), "ok"},
      });
}

// Each integer type accepts both of its ends and reports one past either end as an invalid value.
// For example, 4294967296 is 2^32, one above the u32 maximum, and 256 is one above the u8 maximum.
TEST(Args, IntegersOutsideTheTypeAreInvalidValues) {
  const std::string v = "invalid args `n` for command `cmd`: invalid value: integer `";
  run_cases(
      "cmd",
      {
          {R"({"n":4294967295})", required<std::uint32_t>("n"), "ok"},
          {R"({"n":4294967296})", required<std::uint32_t>("n"), v + "4294967296`, expected u32"},
          {R"({"n":-1})", required<std::uint32_t>("n"), v + "-1`, expected u32"},
          {R"({"n":-1})", required<std::uint64_t>("n"), v + "-1`, expected u64"},
          {R"({"n":18446744073709551615})", required<std::uint64_t>("n"), "ok"},
          {R"({"n":2147483647})", required<std::int32_t>("n"), "ok"},
          {R"({"n":2147483648})", required<std::int32_t>("n"), v + "2147483648`, expected i32"},
          {R"({"n":-2147483648})", required<std::int32_t>("n"), "ok"},
          {R"({"n":-2147483649})", required<std::int32_t>("n"), v + "-2147483649`, expected i32"},
          {R"({"n":9223372036854775807})", required<std::int64_t>("n"), "ok"},
          {R"({"n":9223372036854775808})", required<std::int64_t>("n"),
           v + "9223372036854775808`, expected i64"},
          {R"({"n":256})", required<std::uint8_t>("n"), v + "256`, expected u8"},
      });
}

TEST(Args, ReadsValues) {
  // The raw string keeps the JSON escape, so "s" decodes to the three characters a, quote, b.
  CallBody body = Json::parse(
      R"({"s":"a\"b","b":false,"u":4294967295,"i":-7,"f":2,"list":[1,2,3],"strs":["x","y"],"any":{"k":[null]}})");
  Args args(body, "cmd");
  EXPECT_EQ(args.get<std::string>("s"), "a\"b");
  EXPECT_EQ(args.get<BorrowedStr>("s").value, "a\"b");
  EXPECT_FALSE(args.get<bool>("b"));
  EXPECT_EQ(args.get<std::uint32_t>("u"), 4294967295u);
  EXPECT_EQ(args.get<std::int64_t>("i"), -7);
  // The JSON integer 2 reads as a double without error.
  EXPECT_DOUBLE_EQ(args.get<double>("f"), 2.0);
  EXPECT_EQ(args.get<std::vector<std::uint32_t>>("list"), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(args.get<std::vector<std::string>>("strs"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(args.get<Json>("any"), Json::parse(R"({"k":[null]})"));
  ASSERT_NE(args.raw("any"), nullptr);
  EXPECT_EQ(args.raw("missing"), nullptr);

  // Values built in C++ are stored as signed integers even when positive.
  CallBody built = Json{{"n", 5}, {"neg", -5}};
  // Read through get<std::uint32_t>, the positive 5 built in C++ is accepted, while -5 is rejected
  // as an invalid value, not a type mismatch.
  EXPECT_EQ(Args(built, "cmd").get<std::uint32_t>("n"), 5u);
  EXPECT_EQ(read_error(built, "cmd", required<std::uint32_t>("neg")),
            "invalid args `neg` for command `cmd`: invalid value: integer `-5`, expected u32");
}

// get_optional maps both null and an absent key to nullopt, but a present value of the wrong type
// still throws. get rejects null, describing it as "unit value".
TEST(Args, OptionalArguments) {
  CallBody body = Json::parse(R"({"a":null,"b":"x","c":5})");
  Args args(body, "cmd");
  EXPECT_EQ(args.get_optional<std::string>("a"), std::nullopt);
  EXPECT_EQ(args.get_optional<std::string>("absent"), std::nullopt);
  EXPECT_EQ(args.get_optional<std::string>("b"), "x");
  EXPECT_EQ(read_error(body, "cmd", optional<std::string>("c")),
            "invalid args `c` for command `cmd`: invalid type: integer `5`, expected a string");
  // A required argument does not accept null.
  EXPECT_EQ(read_error(body, "cmd", required<std::string>("a")),
            "invalid args `a` for command `cmd`: invalid type: unit value, expected a string");

  // Even an empty Bytes body is a bytes payload. get_optional then throws instead of returning
  // nullopt, while raw simply gives nullptr.
  CallBody bytes = Bytes{};
  EXPECT_EQ(read_error(bytes, "listen", optional<std::string>("event")),
            "invalid args `event` for command `listen`: command listen expected a value for key "
            "event but the IPC call used a bytes payload");
  EXPECT_EQ(Args(bytes, "listen").raw("event"), nullptr);
}

TEST(Args, DescribesStringsAsDebugLiterals) {
  struct Case {
    std::string value;
    std::string described;
  };
  const Case cases[] = {
      {"plain", R"(string "plain")"},
      {"", R"(string "")"},
      {"q\"b\\s", R"(string "q\"b\\s")"},
      {"it's", R"(string "it's")"},
      {"a\nb\rc\td", R"(string "a\nb\rc\td")"},
      {std::string("nul\0x", 5), R"(string "nul\0x")"},
      {"\x01\x1f\x7f", R"(string "\u{1}\u{1f}\u{7f}")"},
      {"caf\xC3\xA9 \xE2\x9C\x93", "string \"caf\xC3\xA9 \xE2\x9C\x93\""},  // printable stays
      {"e\xCC\x81", R"(string "e\u{301}")"},                                // combining acute
      {"\xE2\x80\x8B|\xE2\x80\xA8", R"(string "\u{200b}|\u{2028}")"},       // invisible
  };
  for (const auto& c : cases) EXPECT_EQ(describe_unexpected(Json(c.value)), c.described);
}

// from_json has no key or command to name, so its message is only the detail. It also reads
// optionals, mapping null to nullopt, including optionals inside a vector.
TEST(Args, FromJsonGivesTheBareDetail) {
  try {
    (void)from_json<BorrowedStr>(Json(5));
    FAIL() << "no error";
  } catch (const ArgError& e) {
    EXPECT_STREQ(e.what(), "invalid type: integer `5`, expected a borrowed string");
  }
  EXPECT_EQ(from_json<std::optional<std::uint32_t>>(Json(nullptr)), std::nullopt);
  EXPECT_EQ(from_json<std::vector<std::optional<bool>>>(Json::parse("[true,null]")),
            (std::vector<std::optional<bool>>{true, std::nullopt}));
}

}  // namespace
}  // namespace norve
