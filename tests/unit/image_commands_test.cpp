/*
 * Tests the handle tables, which map random 32-bit ids to typed objects in one table per web view,
 * per window and for the application, together with the image and resources commands built on
 * them. The Handles fixture queues fake random draws so each id is known in advance. Its call
 * helper drives a plugin command through an Invocation, turns a thrown exception into a rejection,
 * and returns the success flag with the reply's JSON text. Later tests parse and resolve image
 * arguments, then stress the tables from several threads using NarrowRandom, whose small id range
 * forces collisions.
 */
#include "commands/image.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/app.hpp"
#include "runtime/args.hpp"
#include "support/fake_platform.hpp"

namespace norve {
namespace {

class Handles : public ::testing::Test {
 protected:
  // Queues the little-endian bytes of each id as the next random draws.
  void draw(std::initializer_list<std::uint32_t> ids) {
    // Each id becomes four bytes, low byte first; for example, 42 queues {42, 0, 0, 0} and
    // 0xFFFFFFFF queues four 0xFF bytes.
    for (std::uint32_t id : ids)
      platform.fake_random().push(
          {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
           static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)});
  }

  struct Result {
    bool ok = false;
    std::string text;  // JSON text of the value or of the error
  };

  // The command runs as web view "main" by default in window "win". A plugin that does not take
  // the command, or that never replies, fails the expectations here.
  Result call(Plugin& plugin, const std::string& command, CallBody body,
              const std::string& webview = "main") {
    auto reply = std::make_shared<std::optional<CallReply>>();
    Invocation inv;
    inv.app = app;
    inv.command = command;
    inv.call.body = std::move(body);
    inv.webview_label = webview;
    inv.window_label = "win";
    inv.responder = Responder([reply](CallReply r) { *reply = std::move(r); }, command);
    // A handler may throw instead of replying, so the exception text becomes the rejection and
    // shows up in Result.text.
    try {
      EXPECT_TRUE(plugin.invoke(inv));
    } catch (const std::exception& e) {
      inv.responder.reject(e.what());  // as the dispatch does
    }
    EXPECT_TRUE(reply->has_value());
    return {(*reply)->ok(), (*reply)->text()};
  }

  testing::FakePlatform platform;
  // The application draws ids from the platform's fake random source, so draw() decides which ids
  // are handed out.
  std::shared_ptr<App> app = std::make_shared<App>(platform, AppBuilder(platform.random()));
  HandleTables& tables = HandleTables::of(*app);
  std::shared_ptr<Plugin> image = make_image_plugin();
  std::shared_ptr<Plugin> resources = make_resources_plugin();
};

// Id 0 is a valid id. In the second insert the first two draws hit the existing 0 and are
// discarded, so the third draw, 0xFFFFFFFF, is used. Another table accepts 0 again.
TEST_F(Handles, AllocationRedrawsOnCollisionAndAcceptsZero) {
  HandleTable& table = tables.webview("main");
  draw({0});
  EXPECT_EQ(table.insert(HandleKind::kImage, std::make_shared<int>(1)), 0u);
  draw({0, 0, 0xFFFFFFFF});
  EXPECT_EQ(table.insert(HandleKind::kMenu, std::make_shared<int>(2)), 0xFFFFFFFFu);
  // Ids are unique per table, not across tables.
  draw({0});
  EXPECT_EQ(tables.webview("other").insert(HandleKind::kImage, std::make_shared<int>(3)), 0u);
  EXPECT_EQ(table.lock().size(), 2u);
}

// find_as returns the object only when both the id and the stored kind match; a wrong kind or an
// unknown id gives nullptr.
TEST_F(Handles, LookupRequiresTheStoredKind) {
  HandleTable& table = tables.webview("main");
  draw({42});
  table.insert(HandleKind::kCheck, std::make_shared<int>(7));
  EXPECT_EQ(*table.find_as<int>(42, HandleKind::kCheck), 7);
  for (HandleKind other : {HandleKind::kMenuItem, HandleKind::kImage, HandleKind::kMenu})
    EXPECT_EQ(table.find_as<int>(42, other), nullptr);
  EXPECT_EQ(table.find_as<int>(43, HandleKind::kCheck), nullptr);
}

TEST_F(Handles, CloseTriesWebViewThenWindowThenApplication) {
  // The draws give id 5 to the web view, window and application tables, then 6 to the
  // application's second entry.
  draw({5, 5, 5, 6});
  auto in_view = std::make_shared<int>(1);
  auto in_window = std::make_shared<int>(2);
  tables.webview("main").insert(HandleKind::kImage, in_view);
  tables.window("win").insert(HandleKind::kMenu, in_window);
  tables.app().insert(HandleKind::kSubmenu, std::make_shared<int>(3));
  tables.app().insert(HandleKind::kIcon, std::make_shared<int>(4));

  // The same id in all three tables: the web view's goes first, then the
  // window's, then the application's.
  ASSERT_TRUE(tables.close(5, "main", "win"));
  // A use_count of 1 means the table has dropped its reference, leaving only the test's own.
  EXPECT_EQ(in_view.use_count(), 1);  // released by the table
  EXPECT_NE(tables.window("win").find_as<int>(5, HandleKind::kMenu), nullptr);
  ASSERT_TRUE(tables.close(5, "main", "win"));
  EXPECT_EQ(in_window.use_count(), 1);
  EXPECT_NE(tables.app().find_as<int>(5, HandleKind::kSubmenu), nullptr);
  ASSERT_TRUE(tables.close(5, "main", "win"));
  EXPECT_FALSE(tables.close(5, "main", "win"));
  // Another web view's table is never searched.
  EXPECT_TRUE(tables.close(6, "elsewhere", "win"));
}

TEST_F(Handles, ImageCommandsRoundTripAndFailWithTheirMessages) {
  draw({0});
  // The rgba data, width and height are stored as given, and the returned id is the drawn 0.
  auto made = call(*image, "new", Json::parse(R"({"rgba": [1,2,3,4,5,6,7,8,9,10], "width": 3,
                                                  "height": 5})"));
  ASSERT_TRUE(made.ok) << made.text;
  EXPECT_EQ(made.text, "0");
  EXPECT_EQ(call(*image, "size", Json::parse(R"({"rid": 0})")).text, R"({"width":3,"height":5})");
  EXPECT_EQ(call(*image, "rgba", Json::parse(R"({"rid": 0})")).text, "[1,2,3,4,5,6,7,8,9,10]");
  // Only the calling web view's table is searched.
  EXPECT_EQ(call(*image, "rgba", Json::parse(R"({"rid": 0})"), "other").text,
            R"("The resource id 0 is invalid.")");

  draw({9});
  // Id 9 holds a menu, so image commands on it fail as if the id were unknown.
  tables.webview("main").insert(HandleKind::kMenu, std::make_shared<int>(0));
  struct Case {
    std::string command;
    std::string body;
    std::string error;
  };
  // 4294967296 is 2^32, one past the largest u32, so it fails argument reading before any lookup
  // happens.
  const std::vector<Case> cases = {
      {"rgba", R"({"rid": 9})", "The resource id 9 is invalid."},
      {"size", R"({"rid": 12})", "The resource id 12 is invalid."},
      {"from_path", R"({"path": "/x.png"})",
       "from_path is only supported if the `image-ico` or `image-png` Pondle features are "
       "enabled"},
      {"from_bytes", "null",
       "from_bytes is only supported if the `image-ico` or `image-png` Pondle features are "
       "enabled"},
      {"new", R"({"rgba": [256], "width": 1, "height": 1})",
       "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
      {"new", R"({"rgba": [], "width": -1, "height": 1})",
       "invalid args `width` for command `new`: invalid value: integer `-1`, expected u32"},
      {"new", R"({"rgba": [], "width": 1})",
       "invalid args `height` for command `new`: command new missing required key height"},
      {"rgba", R"({"rid": 4294967296})",
       "invalid args `rid` for command `rgba`: invalid value: integer `4294967296`, expected u32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.body);
    auto result = call(*image, c.command, Json::parse(c.body));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, Json(c.error).dump());
  }
  // The two entries are the image with id 0 and the menu with id 9.
  EXPECT_EQ(tables.webview("main").lock().size(), 2u);  // failures added nothing
}

TEST_F(Handles, CloseReleasesAnyKindOnce) {
  // The image gets id 0 and the menu gets id 77; close works on both kinds.
  draw({0, 77});
  ASSERT_EQ(call(*image, "new", Json::parse(R"({"rgba": [], "width": 0, "height": 0})")).text, "0");
  tables.webview("main").insert(HandleKind::kMenu, std::make_shared<int>(0));
  for (std::string rid : {"0", "77"}) {
    // A successful close answers with JSON null; a second close of the same id is refused as an
    // unknown id.
    EXPECT_EQ(call(*resources, "close", Json::parse(R"({"rid": )" + rid + "}")).text, "null");
    auto again = call(*resources, "close", Json::parse(R"({"rid": )" + rid + "}"));
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.text, Json("The resource id " + rid + " is invalid.").dump());
  }
  // Once closed, the image can no longer be read through the image commands.
  EXPECT_EQ(call(*image, "rgba", Json::parse(R"({"rid": 0})")).text,
            R"("The resource id 0 is invalid.")");
}

// read_image_arg picks a form by JSON shape: a string is a path, an array is raw bytes, an integer
// is a resource id, an object is RGBA data with a size. resolve_image then accepts only resource
// ids that hold an image and explicit RGBA data. Values that fit no form fail while reading.
TEST_F(Handles, ImageArgumentFormsAndTheirResolution) {
  HandleTable& table = tables.webview("main");
  // Id 3 holds a 1x1 image with four bytes, and id 4 holds a menu, so 4 is refused just like the
  // unknown 5.
  draw({3, 4});
  table.insert(HandleKind::kImage,
               std::make_shared<ImageResource>(ImageResource{{1, 2, 3, 4}, 1, 1}));
  table.insert(HandleKind::kMenu, std::make_shared<int>(0));
  struct Case {
    std::string json;
    std::string outcome;  // "error: ..." or "WxH:bytes"
  };
  const std::vector<Case> cases = {
      {R"("folder.png")", "error: expected RGBA image data, found a file path"},
      {R"("")", "error: expected RGBA image data, found a file path"},
      {"[137, 80, 78, 71]", "error: expected RGBA image data, found raw bytes"},
      {"[]", "error: expected RGBA image data, found raw bytes"},
      {"3", "1x1:4"},
      {"4", "error: The resource id 4 is invalid."},
      {"5", "error: The resource id 5 is invalid."},
      {R"({"rgba": [9, 9], "width": 7, "height": 2})", "7x2:2"},
      {"[1, 256]", "read"},
      {"-1", "read"},
      {"4294967296", "read"},
      {"1.5", "read"},
      {"true", "read"},
      {"null", "read"},
      {R"({"rgba": [1], "width": 1})", "read"},
      {R"({"rgba": "x", "width": 1, "height": 1})", "read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    std::string outcome;
    try {
      // Reading fails only with ArgError and the untagged-variant message; that case is recorded
      // as "read".
      ImageArg arg = read_image_arg(Json::parse(c.json));
      try {
        auto image = resolve_image(arg, table);
        outcome = std::to_string(image->width) + "x" + std::to_string(image->height) + ":" +
                  std::to_string(image->rgba.size());
      } catch (const ArgError&) {
        outcome = "unexpected ArgError";
      } catch (const std::exception& e) {
        outcome = std::string("error: ") + e.what();
      }
    } catch (const ArgError& e) {
      EXPECT_EQ(std::string(e.what()), "data did not match any variant of untagged enum ImageArg");
      outcome = "read";
    }
    EXPECT_EQ(outcome, c.outcome);
  }
}

// ------------------------------------------------------------ concurrency

// Draws ids from 1024 values only, so that concurrent insertions collide and
// redraw often. Safe from any thread.
class NarrowRandom : public platform::RandomSource {
 public:
  static constexpr std::uint32_t kValues = 1024;
  // The value is drawn under the lock and written as four bytes, low byte first, with any further
  // bytes zeroed; for example, 300 gives {44, 1, 0, ...}.
  void fill(std::span<std::uint8_t> out) override {
    std::uint32_t value;
    {
      std::lock_guard lock(mutex_);
      value = engine_() % kValues;
    }
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = i < 4 ? static_cast<std::uint8_t>(value >> (8 * i)) : 0;
  }

 private:
  std::mutex mutex_;
  // A fixed seed keeps the sequence of values repeatable, though which thread gets which value
  // still varies.
  std::mt19937 engine_{7};
};

TEST(HandleConcurrency, ConcurrentInsertsGetUniqueIdsAndEachHandleClosesOnce) {
  NarrowRandom random;
  HandleTables tables(random);
  // The handles go round-robin by n % 3, so each table gets 160 of its 1024 possible ids.
  constexpr int kThreads = 4, kEach = 120;  // 480 handles in three tables of 1024 ids
  // Each object counts its releases.
  struct Tracked {
    explicit Tracked(std::atomic<int>& count) : released(count) {}
    ~Tracked() { released.fetch_add(1); }
    std::atomic<int>& released;
  };
  // One counter per handle; the Tracked destructor raises it when the last reference to the object
  // goes.
  std::vector<std::atomic<int>> released(kThreads * kEach);
  const auto table_of = [&tables](int which) -> HandleTable& {
    return which == 0 ? tables.webview("main") : which == 1 ? tables.window("win") : tables.app();
  };
  struct Made {
    std::uint32_t rid;
    int table;
  };
  std::vector<std::vector<Made>> made(kThreads);

  // Every thread fills all three tables at once; each handle is found right
  // after its insertion.
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const int n = t * kEach + i;
        auto object = std::make_shared<Tracked>(released[n]);
        HandleTable& table = table_of(n % 3);
        // After the insert, the table holds the only reference other than the local object, which
        // goes at the end of each loop pass.
        const std::uint32_t rid = table.insert(HandleKind::kImage, object);
        // The lookup must return the very same shared_ptr that was inserted, even while other
        // threads insert into the same table.
        EXPECT_EQ(table.find_as<Tracked>(rid, HandleKind::kImage), object) << "rid " << rid;
        made[t].push_back({rid, n % 3});
      }
    });
  }
  for (auto& th : threads) th.join();
  threads.clear();

  // A duplicate id within one table fails the set insert. The copies array counts how many of the
  // three tables hold each id, from 0 to 3.
  std::array<std::set<std::uint32_t>, 3> ids;
  std::vector<int> copies(NarrowRandom::kValues, 0);  // tables holding each rid
  for (const auto& list : made) {
    for (const Made& m : list) {
      EXPECT_TRUE(ids[m.table].insert(m.rid).second) << "rid " << m.rid << " given twice";
      ++copies[m.rid];
    }
  }
  for (int which = 0; which < 3; ++which)
    EXPECT_EQ(table_of(which).lock().size(), ids[which].size());

  // Every thread closes every handle, each from another starting point, and
  // meanwhile inserts and closes handles of a web view table of its own.
  std::vector<std::atomic<int>> closed(NarrowRandom::kValues);
  std::vector<Made> all;
  for (const auto& list : made) all.insert(all.end(), list.begin(), list.end());
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string own = "view-" + std::to_string(t);
      for (std::size_t i = 0; i < all.size(); ++i) {
        // Each thread starts a quarter further through the list, so the threads race to close the
        // same handles at different moments.
        const Made& m = all[(i + t * all.size() / kThreads) % all.size()];
        // Closing as main/win searches the web view, then the window, then the application table,
        // and succeeds at most once per stored copy.
        if (tables.close(m.rid, "main", "win")) closed[m.rid].fetch_add(1);
        if (i % 8 == 0) {
          // A null object is still a valid entry, and closing it at once in the thread's own table
          // must succeed, whatever the other tables are doing.
          const std::uint32_t rid = tables.webview(own).insert(HandleKind::kMenu, nullptr);
          EXPECT_TRUE(tables.close(rid, own, "win")) << own << " rid " << rid;
        }
      }
    });
  }
  for (auto& th : threads) th.join();

  // A handle in k tables was closed k times in all, each object released once.
  for (std::uint32_t rid = 0; rid < NarrowRandom::kValues; ++rid)
    EXPECT_EQ(closed[rid].load(), copies[rid]) << "rid " << rid;
  // The tables held the last references, so each object is released exactly once, by its close.
  for (std::size_t n = 0; n < released.size(); ++n)
    EXPECT_EQ(released[n].load(), 1) << "handle " << n;
  for (int which = 0; which < 3; ++which) EXPECT_EQ(table_of(which).lock().size(), 0u);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(tables.webview("view-" + std::to_string(t)).lock().size(), 0u);
}

// Four threads ask for the tables of a fresh application at once. All must get the same instance,
// and it must be the one stored as the application's HandleTables state.
TEST(HandleConcurrency, ConcurrentFirstUsersShareOneSetOfTables) {
  testing::FakePlatform platform;
  auto app = std::make_shared<App>(platform, AppBuilder(platform.random()));
  std::vector<HandleTables*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&app, &slot] { slot = &HandleTables::of(*app); });
  for (auto& th : threads) th.join();
  ASSERT_NE(seen[0], nullptr);
  for (HandleTables* tables : seen) EXPECT_EQ(tables, seen[0]);
  EXPECT_EQ(app->state<HandleTables>(), seen[0]);
}

}  // namespace
}  // namespace norve
