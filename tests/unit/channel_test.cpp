/*
 * Tests the channel wire format. ChannelDataQueue parks reply bodies under rising ids and hands
 * each back once. Scripts are built for channel messages, end markers and reply channels. JSON
 * under 8192 bytes and bytes under 1024 go into the script directly; larger bodies are parked, and
 * the script becomes a fetch invoke naming their id. fetch_channel_data answers that fetch by
 * reading the id header. The last tests cover parsing of "__CHANNEL__:ID" references from values
 * and from arguments.
 */
#include "bridge/channel.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace norve {
namespace {

const std::string kRun = "window.__VELTO_INTERNALS__.runCallback(";

// A JSON string text of exactly `size` bytes.
std::string json_of_size(std::size_t size) {
  // `size` counts both quotes, so it must be at least 2. For example, 8191 gives 8189 'a'
  // characters between the quotes.
  return "\"" + std::string(size - 2, 'a') + "\"";
}

// The expected parked form invokes the fetch command with a header naming the data id. It passes
// the response into the callback as `arg`, and routes any error to console.error.
std::string fetch_script(std::uint32_t callback, std::uint32_t data_id, const std::string& arg) {
  return "window.__VELTO_INTERNALS__.invoke('plugin:__VELTO_CHANNEL__|fetch', null, { headers: { "
         "'Velto-Channel-Id': '" +
         std::to_string(data_id) + "' } }).then((response) => " + kRun + std::to_string(callback) +
         ", " + arg + ")).catch(console.error)";
}

// A missing id leaves the header out entirely, for the missing-header cases.
CommandCall fetch_call(std::optional<std::string> id) {
  CommandCall call;
  call.command = std::string(kFetchCommand);
  call.body = Json();
  if (id) call.headers.add("Velto-Channel-Id", *id);
  return call;
}

TEST(ChannelDataQueue, IdsCountFromZeroAndBodiesAreTakenOnce) {
  ChannelDataQueue queue;
  // The first park gets id 0, and the next gets 1.
  EXPECT_EQ(queue.park(CallReply::json_text("[1]")), 0u);
  EXPECT_EQ(queue.park(CallReply::bytes({9})), 1u);
  EXPECT_EQ(queue.take(2), std::nullopt);

  auto bytes = queue.take(1);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->kind(), CallReply::Kind::kBytes);
  EXPECT_EQ(bytes->data(), Bytes{9});
  EXPECT_EQ(queue.take(1), std::nullopt);

  auto json = queue.take(0);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->text(), "[1]");
  // Ids 0 and 1 have both been taken, yet the next park still gets 2.
  EXPECT_EQ(queue.park(CallReply::json_text("2")), 2u);  // ids are never reused
}

// 1000 parks from four threads all get distinct ids. The largest is 999, so the ids are exactly 0
// to 999 with no gap.
TEST(ChannelDataQueue, ConcurrentParkersGetDistinctIds) {
  ChannelDataQueue queue;
  constexpr int kThreads = 4, kEach = 250;
  std::vector<std::vector<std::uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        ids[t].push_back(queue.park(CallReply::json_text(std::to_string(t * kEach + i))));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::uint32_t> all;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      auto body = queue.take(ids[t][i]);
      ASSERT_TRUE(body);
      EXPECT_EQ(body->text(), std::to_string(t * kEach + i));
      all.insert(ids[t][i]);
    }
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(*all.rbegin(), static_cast<std::uint32_t>(kThreads * kEach - 1));
}

TEST(ChannelMessage, JsonUpTo8191BytesIsDeliveredDirectly) {
  ChannelDataQueue queue;
  // 8191 bytes is still direct, and 8192 is parked under id 0.
  std::string small = json_of_size(8191);
  EXPECT_EQ(channel_message_script(7, 3, CallReply::json_text(small), queue),
            kRun + "7, { message: " + small + ", index: 3 })");
  EXPECT_EQ(queue.take(0), std::nullopt);  // nothing parked

  std::string large = json_of_size(8192);
  EXPECT_EQ(channel_message_script(7, 4, CallReply::json_text(large), queue),
            fetch_script(7, 0, "{ message: response, index: 4 }"));
  // The fetched reply keeps the JSON kind of the parked body.
  CallReply fetched = fetch_channel_data(fetch_call("0"), queue);
  EXPECT_EQ(fetched.kind(), CallReply::Kind::kJson);
  EXPECT_EQ(fetched.text(), large);
}

TEST(ChannelMessage, BytesBelow1024AreDeliveredDirectly) {
  ChannelDataQueue queue;
  EXPECT_EQ(channel_message_script(1, 0, CallReply::bytes({1, 2, 255}), queue),
            kRun + "1, { message: new Uint8Array([1,2,255]).buffer, index: 0 })");
  EXPECT_EQ(channel_message_script(1, 0, CallReply::bytes({}), queue),
            kRun + "1, { message: new Uint8Array([]).buffer, index: 0 })");

  Bytes under(1023, 7);
  // The largest u32 callback id is printed in full.
  std::string direct = channel_message_script(4294967295u, 9, CallReply::bytes(under), queue);
  EXPECT_EQ(direct, kRun + "4294967295, { message: new Uint8Array(" + bytes_json(under) +
                        ").buffer, index: 9 })");
  EXPECT_EQ(queue.take(0), std::nullopt);

  // 1024 bytes is the first size that is parked, and the fetched reply keeps the bytes kind.
  Bytes at(1024, 7);
  EXPECT_EQ(channel_message_script(4294967295u, 10, CallReply::bytes(at), queue),
            fetch_script(4294967295u, 0, "{ message: response, index: 10 }"));
  CallReply fetched = fetch_channel_data(fetch_call("0"), queue);
  EXPECT_EQ(fetched.kind(), CallReply::Kind::kBytes);
  EXPECT_EQ(fetched.data(), at);
}

TEST(ChannelMessage, EndMarkerCarriesTheCount) {
  // The index of an end marker is the number of messages that came before it.
  EXPECT_EQ(channel_end_script(5, 0), kRun + "5, { end: true, index: 0 })");
  EXPECT_EQ(channel_end_script(5, 3), kRun + "5, { end: true, index: 3 })");
}

// A reply channel passes the value itself as runCallback's second argument, with no message or
// index wrapper. The two parked bodies share the queue, so they get ids 0 and 1.
TEST(ReplyChannel, SameFormsWithoutIndex) {
  ChannelDataQueue queue;
  EXPECT_EQ(reply_channel_script(2, CallReply::json_text(R"({"a":[1]})"), queue),
            kRun + R"(2, {"a":[1]}))");
  EXPECT_EQ(reply_channel_script(2, CallReply::bytes({0, 10}), queue),
            kRun + "2, new Uint8Array([0,10]).buffer)");
  std::string at_limit = json_of_size(8191);
  EXPECT_EQ(reply_channel_script(2, CallReply::json_text(at_limit), queue),
            kRun + "2, " + at_limit + ")");

  EXPECT_EQ(reply_channel_script(2, CallReply::json_text(json_of_size(8192)), queue),
            fetch_script(2, 0, "response"));
  EXPECT_EQ(reply_channel_script(2, CallReply::bytes(Bytes(1024)), queue),
            fetch_script(2, 1, "response"));
}

// Parked bodies are taken on fetch, so a second fetch of the same id gets an error reply.
TEST(FetchCommand, RepliesOnceThenDataNotFound) {
  ChannelDataQueue queue;
  std::uint32_t id = queue.park(CallReply::json_text(R"({"big":true})"));
  CallReply first = fetch_channel_data(fetch_call(std::to_string(id)), queue);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.text(), R"({"big":true})");

  CallReply second = fetch_channel_data(fetch_call(std::to_string(id)), queue);
  EXPECT_FALSE(second.ok());
  EXPECT_EQ(second.text(), R"("data not found")");
}

// The header must be a decimal u32; a leading '+' is accepted, but "-0", overflow and trailing
// bytes are not. Every unusable header gets the "missing channel id header" error. With "1" parked
// at id 0 and "2" at id 1, "+1" returns 2, and the unknown id 5 gets "data not found".
TEST(FetchCommand, NeedsAUsableHeader) {
  ChannelDataQueue queue;
  queue.park(CallReply::json_text("1"));
  queue.park(CallReply::json_text("2"));
  struct Case {
    std::optional<std::string> header;
    std::string reply;  // ok text or error text
  };
  const Case cases[] = {
      {std::nullopt, R"("missing channel id header")"},
      {"", R"("missing channel id header")"},
      {"abc", R"("missing channel id header")"},
      {"-0", R"("missing channel id header")"},
      {"4294967296", R"("missing channel id header")"},
      {"1\x01", R"("missing channel id header")"},
      {"+1", "2"},
      {"0", "1"},
      {"5", R"("data not found")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fetch_channel_data(fetch_call(c.header), queue).text(), c.reply)
        << c.header.value_or("<none>");
  }
}

// Only the exact case-sensitive prefix followed by a u32 is accepted, with an optional '+'. A sign
// of '-', spaces, trailing characters, overflow or an empty id give the malformed error. A
// non-string value gives a bare invalid-type error.
TEST(ChannelReference, AcceptsOnlyThePrefixAndAU32) {
  struct Case {
    Json value;
    std::optional<std::uint32_t> id;
    std::string error;
  };
  auto malformed = [](const std::string& v) {
    return "invalid channel value `" + v + "`, expected a string in the `__CHANNEL__:ID` format";
  };
  const Case cases[] = {
      {"__CHANNEL__:0", 0u, ""},
      {"__CHANNEL__:4294967295", 4294967295u, ""},
      {"__CHANNEL__:+12", 12u, ""},
      {"__CHANNEL__:-1", std::nullopt, malformed("__CHANNEL__:-1")},
      {"__CHANNEL__:12ab", std::nullopt, malformed("__CHANNEL__:12ab")},
      {"__CHANNEL__:4294967296", std::nullopt, malformed("__CHANNEL__:4294967296")},
      {"__CHANNEL__:", std::nullopt, malformed("__CHANNEL__:")},
      {"__CHANNEL__: 1", std::nullopt, malformed("__CHANNEL__: 1")},
      {"__channel__:1", std::nullopt, malformed("__channel__:1")},
      {"12", std::nullopt, malformed("12")},
      {12, std::nullopt, "invalid type: integer `12`, expected a string"},
      {nullptr, std::nullopt, "invalid type: unit value, expected a string"},
  };
  for (const auto& c : cases) {
    try {
      std::uint32_t id = parse_channel_ref(c.value);
      // If parsing succeeds where an error was expected, c.id is nullopt and this comparison
      // fails.
      EXPECT_EQ(c.id, id) << c.value.dump();
    } catch (const ArgError& e) {
      EXPECT_EQ(c.error, e.what()) << c.value.dump();
    }
  }
}

// Type and missing-key errors carry the args prefix with the key and command. A malformed
// reference string keeps the bare channel error.
TEST(ChannelReference, ArgumentErrorsAreWrappedExceptMalformedStrings) {
  CallBody body = Json::parse(R"({"ok":"__CHANNEL__:9","num":9,"bad":"__CHANNEL__:x"})");
  Args args(body, "new");
  auto error = [&](std::string_view key) -> std::string {
    try {
      read_channel_arg(args, key);
    } catch (const ArgError& e) {
      return e.what();
    }
    return "<read>";
  };
  EXPECT_EQ(read_channel_arg(args, "ok"), 9u);
  EXPECT_EQ(error("num"),
            "invalid args `num` for command `new`: invalid type: integer `9`, expected a string");
  EXPECT_EQ(error("bad"),
            "invalid channel value `__CHANNEL__:x`, expected a string in the `__CHANNEL__:ID` "
            "format");
  EXPECT_EQ(error("absent"),
            "invalid args `absent` for command `new`: command new missing "
            "required key absent");
}

}  // namespace
}  // namespace norve
