/*
 * Tests ChannelEnd, a handle that sends messages to one channel callback in a named web view of an
 * App. The fixture starts a fake platform, an App and a "main" web view that records every script
 * it is given. Copies of an end share one counter. Each message takes the next index, and the last
 * release sends an end marker carrying the count. A message too large for a script is parked in
 * the host's ChannelDataQueue, and the page is sent a fetch for it instead. read_channel builds an
 * end from a call argument, bound to the calling web view.
 */
#include "bridge/channel_end.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/context.hpp"
#include "bridge/host.hpp"
#include "permissions/table.hpp"
#include "support/fake_platform.hpp"
#include "support/main_webview.hpp"

namespace norve {
namespace {

// An application with its bridge host and one web view "main".
class ChannelEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The App is built before the web view is started, since start_main_webview needs it.
    app = std::make_shared<App>(platform, AppBuilder(platform.random()));
    view = testing::start_main_webview(platform, *app);
  }

  testing::FakePlatform platform;
  std::shared_ptr<App> app;
  std::shared_ptr<testing::FakeWebView> view;
};

TEST_F(ChannelEndTest, CopiesShareTheCounterAndTheLastReleaseSendsTheEndMarker) {
  {
    // 77 is the callback id that every script passes as runCallback's first argument.
    ChannelEnd first(app, "main", 77);
    ASSERT_TRUE(first.send_json("a"));
    {
      ChannelEnd copy = first;
      ASSERT_TRUE(copy.send_json(1));
      // Both sends counted on the shared counter, so the original end already reports 2.
      EXPECT_EQ(first.sent(), 2u);
    }
    // The copy is gone but the first end lives: no end marker yet.
    ASSERT_EQ(view->scripts().size(), 2u);
    // The moved-from end sends nothing when it is destroyed. Only one end marker appears, with
    // index 3, once `moved` is released.
    ChannelEnd moved = std::move(first);
    ASSERT_TRUE(moved.send(CallReply::bytes({1, 2})));
  }
  // Bytes arrive as a Uint8Array buffer, and the end marker's index equals the number of messages
  // sent.
  const std::vector<std::string> expected = {
      R"(window.__VELTO_INTERNALS__.runCallback(77, { message: "a", index: 0 }))",
      R"(window.__VELTO_INTERNALS__.runCallback(77, { message: 1, index: 1 }))",
      "window.__VELTO_INTERNALS__.runCallback(77, { message: new Uint8Array([1,2]).buffer, "
      "index: 2 })",
      "window.__VELTO_INTERNALS__.runCallback(77, { end: true, index: 3 })"};
  EXPECT_EQ(view->scripts(), expected);
}

TEST_F(ChannelEndTest, ReleasedWithoutMessagesEndsAtIndexZero) {
  { ChannelEnd end(app, "main", 5); }
  EXPECT_EQ(view->scripts(),
            std::vector<std::string>{
                "window.__VELTO_INTERNALS__.runCallback(5, { end: true, index: 0 })"});
}

TEST_F(ChannelEndTest, ConcurrentSendersDeliverEveryMessageOnceInSenderOrder) {
  // Copies of one end on four threads; every tenth message is too large for
  // a script and is parked, while a fetcher takes the parked bodies as the
  // page would, concurrently with the parking.
  constexpr int kThreads = 4, kEach = 50, kParked = kThreads * kEach / 10;
  // The pad alone is kMaxDirectJson bytes, so the message's JSON text, with its keys added,
  // exceeds the direct limit.
  const std::string pad(kMaxDirectJson, 'x');
  std::map<std::uint32_t, std::string> fetched;  // data id -> parked body
  {
    ChannelEnd end(app, "main", 9);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([end, t, &pad] {
        for (int m = 0; m < kEach; ++m) {
          Json message = {{"t", t}, {"m", m}};
          if (m % 10 == 9) message["pad"] = pad;
          EXPECT_TRUE(end.send_json(message));
        }
      });
    ChannelDataQueue& queue = Host::of(*app).channel_data();
    // Parked ids count up from 0, so the fetcher asks for 0 to 19 in turn. It polls each one with
    // yield for up to ten seconds before giving up.
    std::thread fetcher([&queue, &fetched] {
      for (std::uint32_t id = 0; id < kParked; ++id) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::optional<CallReply> body = queue.take(id);
        while (!body && std::chrono::steady_clock::now() < give_up) {
          std::this_thread::yield();
          body = queue.take(id);
        }
        if (!body) {
          ADD_FAILURE() << "data " << id << " never parked";
          return;
        }
        fetched[id] = body->text();
      }
    });
    // The original `end` dies at the scope's close, after both joins, so the end marker is the
    // last script.
    for (auto& t : threads) t.join();
    fetcher.join();
  }

  auto scripts = view->scripts();
  // 200 messages plus one end marker.
  ASSERT_EQ(scripts.size(), std::size_t(kThreads * kEach + 1));
  EXPECT_EQ(scripts.back(), "window.__VELTO_INTERNALS__.runCallback(9, { end: true, index: 200 })");
  const std::string direct = "window.__VELTO_INTERNALS__.runCallback(9, { message: ";
  const std::string fetch = "window.__VELTO_INTERNALS__.invoke('" + std::string(kFetchCommand) +
                            "', null, { headers: { 'Velto-Channel-Id': '";
  std::vector<bool> index_seen(kThreads * kEach, false);
  std::vector<int> next_m(kThreads, 0), last_index(kThreads, -1);
  for (std::size_t i = 0; i + 1 < scripts.size(); ++i) {
    const std::string& script = scripts[i];
    // The index is the last field of each script, direct or fetch, so the last "index: " marks it.
    auto at = script.rfind("index: ");
    ASSERT_NE(at, std::string::npos) << script;
    const int index = std::stoi(script.substr(at + 7));
    ASSERT_LT(index, kThreads * kEach);
    EXPECT_FALSE(index_seen[index]) << "index " << index << " used twice";
    index_seen[index] = true;

    Json message;
    if (script.starts_with(direct)) {
      // The message is the JSON text between the direct prefix and ", index: ".
      message =
          Json::parse(script.substr(direct.size(), script.rfind(", index: ") - direct.size()));
    } else {
      ASSERT_TRUE(script.starts_with(fetch)) << script;
      // stoul stops at the closing quote, so it reads only the data id.
      const auto id = static_cast<std::uint32_t>(std::stoul(script.substr(fetch.size())));
      ASSERT_EQ(fetched.count(id), 1u) << "data " << id << " not parked";
      message = Json::parse(fetched[id]);
      EXPECT_EQ(fetched.erase(id), 1u) << "data " << id << " named twice";
      EXPECT_EQ(message.at("pad"), pad);
    }
    // Each sender's messages arrive in the order it sent them, with rising
    // indexes: a sender's index is drawn and delivered before its next one.
    const int t = message.at("t"), m = message.at("m");
    ASSERT_TRUE(t >= 0 && t < kThreads) << message;
    EXPECT_EQ(m, next_m[t]++) << "sender " << t;
    EXPECT_GT(index, last_index[t]) << "sender " << t;
    last_index[t] = index;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next_m[t], kEach) << "sender " << t;
  EXPECT_TRUE(fetched.empty()) << fetched.size() << " parked bodies never named";
}

TEST_F(ChannelEndTest, LargeBodiesAreParkedAndFetchedOnce) {
  ChannelEnd end(app, "main", 3);
  // 8190 characters plus two quotes make 8192 bytes of JSON, one over the 8191 that is still sent
  // directly, so the message is parked.
  std::string big(8190, 'x');  // 8192 bytes of JSON with the quotes
  ASSERT_TRUE(end.send_json(big));
  auto script = view->scripts().at(0);
  EXPECT_NE(script.find("'Velto-Channel-Id': '0'"), std::string::npos) << script;
  EXPECT_NE(script.find("{ message: response, index: 0 }"), std::string::npos);
  // This is the first body parked on this app, so its id is 0.
  auto parked = Host::of(*app).channel_data().take(0);
  ASSERT_TRUE(parked);
  EXPECT_EQ(parked->text(), Json(big).dump());
}

TEST_F(ChannelEndTest, SendFailsWhenTheWebViewOrTheAppIsGone) {
  // An end for a label with no web view is accepted, but its sends fail.
  ChannelEnd unknown(app, "elsewhere", 1);
  EXPECT_FALSE(unknown.send_json(1));
  ChannelEnd end(app, "main", 2);
  view->set_alive(false);
  EXPECT_FALSE(end.send_json(1));
  view->set_alive(true);
  // The copy shares the original's counter, so it lives on after the App pointer is dropped.
  auto survivor = std::make_unique<ChannelEnd>(end);
  app.reset();
  EXPECT_FALSE(survivor->send_json(1));
  survivor.reset();  // no application left: the end marker is skipped without a crash
  // No send reached the view, so nothing has been recorded at this point.
  EXPECT_TRUE(view->scripts().empty());
}

TEST_F(ChannelEndTest, ReadsTheArgumentBoundToTheCallingWebView) {
  Invocation inv;
  inv.app = app;
  inv.webview_label = "main";
  // "+12" is a valid reference, "-1" is malformed, and "n" is not a string at all.
  CallBody body = Json::parse(R"({"good": "__CHANNEL__:+12", "bad": "__CHANNEL__:-1", "n": 4})");
  Args args(body, "new");
  {
    // The end takes its web view from inv's label, not from the argument.
    ChannelEnd end = read_channel(inv, args, "good");
    EXPECT_EQ(end.id(), 12u);
    EXPECT_EQ(end.webview(), "main");
  }
  // A malformed reference throws the bare channel error, which is still an ArgError.
  EXPECT_THROW(read_channel(inv, args, "bad"), ArgError);
  try {
    read_channel(inv, args, "n");
    FAIL();
  } catch (const ArgError& e) {
    EXPECT_EQ(std::string(e.what()),
              "invalid args `n` for command `new`: invalid type: integer `4`, expected a string");
  }
  // Failed reads create no end, so the only script is the marker from the end released at the
  // scope close above.
  EXPECT_EQ(view->scripts().size(), 1u);  // the end marker of the end that was read
}

}  // namespace
}  // namespace norve
