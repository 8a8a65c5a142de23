/*
 * Checks how a reply becomes the page script that runs a callback. Short payloads and
 * non-containers are written as JavaScript literals. Object and array text over 10240 bytes is
 * wrapped in JSON.parse('…') with its quotes and backslashes escaped. On the fallback path, a
 * container above the channel's size and a byte reply of 1024 bytes are parked in a
 * ChannelDataQueue. The script then returned fetches the parked reply by its id. Blocked pages,
 * the fetch command itself and error replies never park anything.
 */
#include "bridge/reply.hpp"

#include <gtest/gtest.h>

namespace norve {
namespace {

const std::string kRun = "window.__VELTO_INTERNALS__.runCallback(";

// {"a":"it's \\xxx…"} of exactly `size` bytes: a single quote and the two
// characters of an escaped backslash, which JSON.parse embedding escapes again.
std::string object_of_size(std::size_t size) {
  // head is 13 bytes and tail 2, so size must be at least 15; for 10240 the filler is 10225 x's.
  std::string head = R"({"a":"it's \\)";
  std::string tail = R"("})";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

std::string array_of_size(std::size_t size) {
  // Holds no quote or backslash, so its JSON.parse form embeds the text unchanged; size must be at
  // least 4.
  return "[\"" + std::string(size - 4, 'y') + "\"]";
}
std::string string_of_size(std::size_t size) {
  // A JSON string, not a container, of exactly size bytes; size must be at least 2.
  return "\"" + std::string(size - 2, 'z') + "\"";
}

bool starts_with(const std::string& s, const std::string& prefix) {
  // rfind starting at position 0 can only match at the start, so it never scans the rest of s.
  return s.rfind(prefix, 0) == 0;
}
bool ends_with(const std::string& s, const std::string& suffix) {
  // The size check keeps the subtraction below from wrapping when the suffix is the longer.
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// 10240 bytes is the largest container text still written literally; strings and numbers stay
// literal at any length, and the largest 32-bit id is printed in full.
TEST(CallbackScript, ShortTextsAndNonContainersStayLiterals) {
  EXPECT_EQ(callback_script(3, "\"hi\""), kRun + "3, \"hi\")");
  EXPECT_EQ(callback_script(4294967295u, "null"), kRun + "4294967295, null)");

  std::string object = object_of_size(10240);
  EXPECT_EQ(callback_script(3, object), kRun + "3, " + object + ")");
  std::string array = array_of_size(10240);
  EXPECT_EQ(callback_script(3, array), kRun + "3, " + array + ")");

  std::string long_string = string_of_size(20000);
  EXPECT_EQ(callback_script(3, long_string), kRun + "3, " + long_string + ")");
  EXPECT_EQ(callback_script(3, std::string(20000, '7')),
            kRun + "3, " + std::string(20000, '7') + ")");
}

TEST(CallbackScript, LongObjectsAndArraysGoThroughJsonParse) {
  std::string object = object_of_size(10241);
  std::string script = callback_script(3, object);
  // ' becomes \' and the JSON escape \\ becomes \\\\.
  EXPECT_TRUE(starts_with(script, kRun + R"(3, JSON.parse('{"a":"it\'s \\\\xxx)"))
      << script.substr(0, 80);
  EXPECT_TRUE(ends_with(script, "xxx\"}'))")) << script.substr(script.size() - 20);
  // 3 for "3, ", 12 for "JSON.parse('", then 3 bytes of escaping (one before the quote, two for
  // the doubled backslashes) and 3 for the closing "'))".
  EXPECT_EQ(script.size(), kRun.size() + 3 + 12 + object.size() + 3 + 3);

  std::string array = array_of_size(10241);
  // The array has nothing to escape, so it appears unchanged between the quotes.
  EXPECT_EQ(callback_script(9, array), kRun + "9, JSON.parse('" + array + "'))");
}

TEST(CallbackScript, EmbeddingPastTheLimitStaysLiteral) {
  std::string object = object_of_size(10241);  // escaping adds three bytes
  // The second argument caps the escaped length: 10241 bytes escape to 10244, so a cap of size + 2
  // keeps the literal while size + 3 is just enough for JSON.parse.
  EXPECT_EQ(reply_detail::callback_argument(object, object.size() + 2), object);
  EXPECT_TRUE(
      starts_with(reply_detail::callback_argument(object, object.size() + 3), "JSON.parse('"));
  // Pins the constant's value so that any change to it fails here.
  EXPECT_EQ(kMaxJsonParseEmbedding, 1073741821u);
}

class FallbackReply : public ::testing::Test {
 protected:
  // Callback 11 and error 22 differ, so each expected script shows which of the two it runs.
  CommandCall call(std::string command = "plugin:path|join") {
    CommandCall c;
    c.command = std::move(command);
    c.callback = 11;
    c.error = 22;
    return c;
  }
  // Expected script for a reply parked under data_id: it fetches the reply through the channel
  // command with the id as a header, passes the response to callback 11 and logs a failure to the
  // console.
  std::string fetch_of(std::uint32_t data_id) {
    return "window.__VELTO_INTERNALS__.invoke('plugin:__VELTO_CHANNEL__|fetch', null, { headers: "
           "{ 'Velto-Channel-Id': '" +
           std::to_string(data_id) + "' } }).then((response) => " + kRun +
           "11, response)).catch(console.error)";
  }
  // Each test gets a fresh queue, so the ids it hands out start at 0.
  ChannelDataQueue queue;
};

// Ids follow storing order, 0, 1, 2; the small replies ({1, 2} and "[1]") are written inline and
// take no id.
TEST_F(FallbackReply, ContainersAndBytesUseTheReplyChannelWhenCapable) {
  std::string big_object = object_of_size(9000);  // above the channel's 8191, below 10240
  EXPECT_EQ(fallback_reply_script(call(), false, CallReply::json_text(big_object), queue),
            fetch_of(0));
  EXPECT_EQ(fallback_reply_script(call(), false, CallReply::json_text(array_of_size(9000)), queue),
            fetch_of(1));
  EXPECT_EQ(fallback_reply_script(call(), false, CallReply::bytes(Bytes(1024, 1)), queue),
            fetch_of(2));
  // A small byte reply becomes an ArrayBuffer built from a Uint8Array.
  EXPECT_EQ(fallback_reply_script(call(), false, CallReply::bytes({1, 2}), queue),
            kRun + "11, new Uint8Array([1,2]).buffer)");
  EXPECT_EQ(fallback_reply_script(call(), false, CallReply::json_text("[1]"), queue),
            kRun + "11, [1])");
  // take hands back the parked text, showing that id 0 holds the first object.
  EXPECT_EQ(queue.take(0)->text(), big_object);
}

TEST_F(FallbackReply, OtherOkRepliesRunTheSuccessCallback) {
  // A long string is not a container: no channel, no JSON.parse.
  std::string text = string_of_size(9000);
  EXPECT_EQ(fallback_reply_script(call(), false, CallReply::json_text(text), queue),
            kRun + "11, " + text + ")");
  EXPECT_EQ(fallback_reply_script(call(), false, CallReply::json_text("42"), queue),
            kRun + "11, 42)");
  // Nothing was parked, so id 0 holds nothing.
  EXPECT_EQ(queue.take(0), std::nullopt);
}

TEST_F(FallbackReply, BlockedPagesAndTheFetchCommandGetCallbackScripts) {
  const CommandCall fetch = call(std::string(kFetchCommand));
  // Each pair is copied into c and blocked; a blocked page and the fetch command's own reply get
  // the same scripts.
  for (auto [c, blocked] : {std::pair{call(), true}, std::pair{fetch, false}}) {
    std::string big_object = object_of_size(9000);
    EXPECT_EQ(fallback_reply_script(c, blocked, CallReply::json_text(big_object), queue),
              kRun + "11, " + big_object + ")");
    // Here bytes are a plain JSON array, not the Uint8Array form of the channel-capable path.
    EXPECT_EQ(fallback_reply_script(c, blocked, CallReply::bytes({0, 255}), queue),
              kRun + "11, [0,255])");
    // Bytes as a long JSON array are embedded with JSON.parse.
    std::string script = fallback_reply_script(c, blocked, CallReply::bytes(Bytes(6000, 9)), queue);
    // 6000 elements of "9" with 5999 commas and two brackets make 12001 bytes, past 10240, so
    // JSON.parse is used.
    EXPECT_TRUE(starts_with(script, kRun + "11, JSON.parse('[9,9,9")) << script.substr(0, 60);
    EXPECT_TRUE(ends_with(script, "9,9]'))"));
  }
  // Neither case parked anything.
  EXPECT_EQ(queue.take(0), std::nullopt);
}

TEST_F(FallbackReply, ErrorsRunTheErrorCallback) {
  // Errors go to callback 22, and a text error is written as a JSON string.
  EXPECT_EQ(fallback_reply_script(call(), false, CallReply::error("window not found"), queue),
            kRun + "22, \"window not found\")");
  std::string big = object_of_size(10241);
  // 10241 bytes is over the channel's 8191, yet errors are never parked; only the JSON.parse form
  // applies.
  std::string script =
      fallback_reply_script(call(), false, CallReply::error_value(Json::parse(big)), queue);
  EXPECT_TRUE(starts_with(script, kRun + "22, JSON.parse('")) << script.substr(0, 60);
  EXPECT_EQ(queue.take(0), std::nullopt);
}

}  // namespace
}  // namespace norve
