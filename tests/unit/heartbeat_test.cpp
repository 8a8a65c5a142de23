// The heartbeat: a detached thread that emits "heartbeat" with "ping" to every
// listener, then sleeps, forever; failed emits do not stop it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/heartbeat.hpp"
#include "bridge/events.hpp"
#include "commands/event.hpp"
#include "runtime/app.hpp"
#include "support/fake_platform.hpp"

namespace norve {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls `done` for up to `limit`.
template <class F>
bool eventually(F done, Clock::duration limit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

TEST(Heartbeat, TicksAtOnceThenAfterEachInterval) {
  // What the ticks record is shared with threads that never end, so it is
  // never freed.
  // The first tick does not wait for the interval: with an interval of an
  // hour it still comes at once (without a bound on "at once", which a slow
  // or busy machine could miss).
  auto* first = new std::atomic<int>(0);
  spawn_heartbeat([first] { first->fetch_add(1); }, std::chrono::hours(1));
  EXPECT_TRUE(eventually([&] { return first->load() == 1; }, 3s)) << "the first tick waits";

  struct Ticks {
    std::mutex mutex;
    std::vector<Clock::time_point> at;
  };
  auto* ticks = new Ticks;
  spawn_heartbeat(
      [ticks] {
        std::lock_guard lock(ticks->mutex);
        ticks->at.push_back(Clock::now());
      },
      50ms);
  ASSERT_TRUE(eventually(
      [&] {
        std::lock_guard lock(ticks->mutex);
        return ticks->at.size() >= 4;
      },
      3s));
  std::lock_guard lock(ticks->mutex);
  for (std::size_t i = 1; i < ticks->at.size(); ++i)
    EXPECT_GE(ticks->at[i] - ticks->at[i - 1], 50ms) << "tick " << i;
}

TEST(Heartbeat, StartupHookEmitsPingToAllAndSurvivesFailedEmits) {
  // The heartbeat thread keeps the application for the rest of the process.
  auto* platform = new testing::FakePlatform;
  AppBuilder builder(platform->random());
  builder.plugin(make_event_plugin());
  auto app = std::make_shared<App>(*platform, std::move(builder), 1);
  for (const auto& plugin : app->plugins().all()) plugin->setup(*app);
  platform::WebViewSpec spec;
  spec.label = "main";
  auto view = std::make_shared<testing::FakeWebView>(spec);
  app->add_webview(view, "main");
  // Registered with a Window target: an emit to all reaches every target.
  ASSERT_EQ(event_table(*app)->listen(*view, "heartbeat", EventAddress::window("main"), 9), 0u);
  view->clear_scripts();

  // A web view that cannot run scripts makes the emits fail for a while.
  view->set_alive(false);
  EXPECT_EQ(start_heartbeat(app), "");
  std::this_thread::sleep_for(1200ms);
  view->set_alive(true);

  const std::string ping = event_delivery_script("heartbeat", "\"ping\"", {0});
  EXPECT_TRUE(eventually(
      [&] {
        auto scripts = view->scripts();
        return !scripts.empty() && scripts.back() == ping;
      },
      1500ms));
}

}  // namespace
}  // namespace norve
