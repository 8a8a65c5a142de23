// The window and web view families against a fake window system with its own
// UI thread: the target rules, the answers and their shapes, the error texts
// and where the work runs.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "commands/webview.hpp"
#include "commands/window.hpp"
#include "runtime/app.hpp"
#include "support/fake_window_system.hpp"

namespace norve {
namespace {

using platform::Monitor;
using testing::FakeWindowSystem;

// One reply reduced to a comparable form, so EXPECT_EQ compares success and JSON text together and
// prints both on failure through the operator below.
struct Answer {
  bool ok = false;
  std::string text;  // the JSON text of the value or of the error
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << (a.ok ? "ok " : "error ") << a.text;
}

Answer ok(std::string text) {
  return {true, std::move(text)};
}
// The message goes through the JSON encoder, so the expectation carries the same quotes and
// escapes as the error text a reply holds.
Answer error(std::string message) {
  return {false, Json(message).dump()};
}

class WindowFamily : public ::testing::Test {
 protected:
  // main's outer rectangle spans x from -10 to 1044, mostly inside A's 0 to 1920. other's spans x
  // from -1200 to -900 and y from 0 to 300, wholly inside B, which covers x from -1280 to 0 and y
  // from -200 to 824.
  WindowFamily() {
    main = system.add_window("main");
    main->window_title = "NORVE.APP";
    main->inner = {{-8, 30}, {1050, 680}};
    main->outer = {{-10, 0}, {1054, 712}};
    main->resizable = true;
    other = system.add_window("other");
    other->window_title = "Other";
    other->outer = {{-1200, 0}, {300, 300}};
    system.monitor_list = {monitor("A", {{0, 0}, {1920, 1080}}, 1.0),
                           monitor("B", {{-1280, -200}, {1280, 1024}}, 1.5)};
  }

  static Monitor monitor(const char* name, platform::PhysicalRect area, double scale) {
    Monitor m;
    m.name = name;
    m.area = area;
    // The work area is the area less 40 pixels of height, so A's 1920 by 1080 gives a work area of
    // 1920 by 1040 at the same origin.
    m.work_area = {area.position, {area.size.width, area.size.height - 40}};
    m.scale_factor = scale;
    return m;
  }

  // Starts the call and returns the future of its one reply.
  std::future<Answer> start(Plugin& family, const std::string& command, CallBody body,
                            bool* taken = nullptr) {
    // Shared so the responder's callback can outlive this frame; the UI thread may fulfil it after
    // start has returned.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Invocation inv;
    inv.app = app;
    inv.call.command = "plugin:" + family.name() + "|" + command;
    inv.call.body = std::move(body);
    inv.command = command;
    inv.window_label = "main";
    inv.webview_label = "main";
    inv.responder = Responder(
        [promise](CallReply r) {
          promise->set_value({r.ok(), r.text()});
        },
        command);
    // taken is written only when invoke returns normally; on an exception the caller's flag keeps
    // its prior value.
    try {
      bool was_taken = family.invoke(inv);
      if (taken) *taken = was_taken;
    } catch (const std::exception& e) {
      // What the dispatch does with a handler's exception.
      inv.responder.reject(e.what());
    }
    return future;
  }

  Answer call(Plugin& family, const std::string& command, CallBody body = Json::object()) {
    auto future = start(family, command, std::move(body));
    // A bounded wait turns a call that never replies into a failing answer instead of a hung test.
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return {false, "no answer"};
    return future.get();
  }
  Answer call(const std::string& command, CallBody body = Json::object()) {
    return call(*window, command, std::move(body));
  }

  FakeWindowSystem system;
  // Declared after system, so the application is built after the window system and destroyed
  // before it, while the UI thread still exists to run or drop its work.
  std::shared_ptr<App> app = std::make_shared<App>(system, AppBuilder(system.fake_random()));
  std::shared_ptr<Plugin> window = make_window_plugin("linux");
  std::shared_ptr<testing::FakeWindowState> main, other;
};

TEST_F(WindowFamily, TargetsTheNamedWindowOrTheCallersOwn) {
  const struct {
    Json body;
    Answer answer;
  } cases[] = {
      {Json::object(), ok(R"("NORVE.APP")")},
      {{{"label", nullptr}}, ok(R"("NORVE.APP")")},
      {{{"label", ""}}, ok(R"("NORVE.APP")")},
      {{{"label", "main"}}, ok(R"("NORVE.APP")")},
      {{{"label", "other"}}, ok(R"("Other")")},
      {{{"label", "Main"}}, error("window not found")},
      {{{"label", "main "}}, error("window not found")},
      {{{"label", 5}},
       error("invalid args `label` for command `title`: invalid type: integer `5`, expected a "
             "string")},
      {{{"label", Json::array()}},
       error("invalid args `label` for command `title`: invalid type: sequence, expected a "
             "string")},
  };
  // A missing, null or empty label falls back to the caller's window, main. Any other string must
  // match a window label exactly, case and spaces included. A non-string fails argument parsing
  // with an error that names the field and the command.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    EXPECT_EQ(call("title", c.body), c.answer);
  }
  // Every window-bound command applies the rule, the monitor ones included.
  for (const char* command :
       {"scale_factor", "inner_size", "is_visible", "theme", "current_monitor", "primary_monitor",
        "available_monitors", "cursor_position", "internal_toggle_maximize"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(call(command, Json{{"label", "nope"}}), error("window not found"));
  }
  // Failed lookups must not have reached set_maximized or read window state from the test thread.
  EXPECT_EQ(main->maximize_changes, 0);
  EXPECT_EQ(system.off_thread_reads(), 0);
}

TEST_F(WindowFamily, AnswersGeometryAndStateInTheirShapes) {
  main->scale = 1.5;
  main->window_title = "say \"hi\"";
  main->window_theme = platform::Theme::kDark;
  EXPECT_EQ(call("scale_factor"), ok("1.5"));
  EXPECT_EQ(call("inner_position"), ok(R"({"x":-8,"y":30})"));
  EXPECT_EQ(call("outer_position"), ok(R"({"x":-10,"y":0})"));
  EXPECT_EQ(call("inner_size"), ok(R"({"width":1050,"height":680})"));
  EXPECT_EQ(call("outer_size"), ok(R"({"width":1054,"height":712})"));
  EXPECT_EQ(call("title"), ok(R"("say \"hi\"")"));
  EXPECT_EQ(call("theme"), ok(R"("dark")"));
  // other keeps the default light theme while main was switched to dark, so the label decides
  // which window is read.
  EXPECT_EQ(call("theme", Json{{"label", "other"}}), ok(R"("light")"));
  other->scale = 1.0;
  // A whole scale still prints as 1.0, so the value is written as a floating number and not as an
  // integer.
  EXPECT_EQ(call("scale_factor", Json{{"label", "other"}}), ok("1.0"));
  // Arguments the command does not use are ignored.
  EXPECT_EQ(call("inner_size", Json{{"x", "y"}, {"label", ""}}),
            ok(R"({"width":1050,"height":680})"));
}

TEST_F(WindowFamily, EachFlagCommandReadsItsOwnFlag) {
  using F = bool testing::FakeWindowState::*;
  const std::pair<const char*, F> flags[] = {
      {"is_fullscreen", &testing::FakeWindowState::fullscreen},
      {"is_minimized", &testing::FakeWindowState::minimized},
      {"is_maximized", &testing::FakeWindowState::maximized},
      {"is_focused", &testing::FakeWindowState::focused},
      {"is_decorated", &testing::FakeWindowState::decorated},
      {"is_resizable", &testing::FakeWindowState::resizable},
      {"is_maximizable", &testing::FakeWindowState::maximizable},
      {"is_minimizable", &testing::FakeWindowState::minimizable},
      {"is_closable", &testing::FakeWindowState::closable},
      {"is_visible", &testing::FakeWindowState::visible},
      {"is_enabled", &testing::FakeWindowState::enabled},
      {"is_always_on_top", &testing::FakeWindowState::always_on_top},
  };
  for (const auto& [on_name, on_flag] : flags) {
    // All flags are cleared before one is set, so each round has exactly one true flag. With 12
    // flags that makes 144 calls, each expecting true only from the command that reads the flag
    // just set.
    for (const auto& [name, flag] : flags) (*main).*flag = false;
    (*main).*on_flag = true;
    for (const auto& [name, flag] : flags) {
      SCOPED_TRACE(std::string(on_name) + " set, asking " + name);
      EXPECT_EQ(call(name), ok(flag == on_flag ? "true" : "false"));
    }
  }
}

TEST_F(WindowFamily, AnswersTheMonitors) {
  const std::string a = monitor_json(system.monitor_list[0]);
  const std::string b = monitor_json(system.monitor_list[1]);
  EXPECT_EQ(call("available_monitors"), ok("[" + a + "," + b + "]"));
  EXPECT_EQ(call("primary_monitor"), ok(a));
  // `main` is mostly on A, `other` entirely on B.
  EXPECT_EQ(call("current_monitor"), ok(a));
  EXPECT_EQ(call("current_monitor", Json{{"label", "other"}}), ok(b));

  // With no monitors, every monitor query still succeeds, with an empty list or null instead of an
  // error.
  system.monitor_list.clear();
  EXPECT_EQ(call("available_monitors"), ok("[]"));
  EXPECT_EQ(call("primary_monitor"), ok("null"));
  EXPECT_EQ(call("current_monitor"), ok("null"));
  EXPECT_EQ(call("monitor_from_point", Json{{"x", 0}, {"y", 0}}), ok("null"));
}

TEST_F(WindowFamily, MonitorFromPointTruncatesAndNeverPicksTheNearest) {
  const std::string a = monitor_json(system.monitor_list[0]);
  const std::string b = monitor_json(system.monitor_list[1]);
  const struct {
    Json body;
    Answer answer;
  } cases[] = {
      {{{"x", 10.9}, {"y", -0.5}}, ok(a)},  // (10, 0)
      {{{"x", -0.5}, {"y", 0}}, ok(a)},     // truncated to 0, not rounded down to -1
      {{{"x", -1.5}, {"y", 10}}, ok(b)},
      {{{"x", 1919.99}, {"y", 1079.99}}, ok(a)},
      {{{"x", 1920}, {"y", 0}}, ok("null")},
      {{{"x", -1280}, {"y", -200}}, ok(b)},
      {{{"x", 1e12}, {"y", 0}}, ok("null")},
      {{{"x", -1e12}, {"y", -1e12}}, ok("null")},
      {{{"x", 5}, {"y", 5}, {"label", "other"}}, ok(a)},
      {{{"x", 0}},
       error("invalid args `y` for command `monitor_from_point`: command "
             "monitor_from_point missing required key y")},
      {{{"x", "1"}, {"y", 0}},
       error("invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", "
             "expected f64")},
      // The label is read first.
      {{{"label", true}},
       error("invalid args `label` for command `monitor_from_point`: invalid type: boolean "
             "`true`, expected a string")},
      {{{"label", "nope"}, {"x", 0}, {"y", 0}}, error("window not found")},
  };
  // Coordinates are truncated toward zero before the lookup: (10.9, -0.5) becomes (10, 0) on A,
  // and (-1.5, 10) becomes (-1, 10), the last column of B. (1920, 0) lies on neither monitor, so
  // the answer is null and not the nearest monitor. The label only has to name an existing window;
  // the point, not that window, picks the monitor.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    EXPECT_EQ(call("monitor_from_point", c.body), c.answer);
  }
}

TEST_F(WindowFamily, CursorPositionIsFractionalOrARuntimeError) {
  system.cursor = platform::FractionalPosition{-3.5, 2.0};
  // The cursor keeps its fractions, and 2.0 prints with its decimal point.
  EXPECT_EQ(call("cursor_position"), ok(R"({"x":-3.5,"y":2.0})"));
  system.cursor.reset();
  // With no cursor position, the family answers a runtime error instead of null.
  EXPECT_EQ(call("cursor_position"), error("runtime error: failed to get cursor position"));
}

TEST_F(WindowFamily, ToggleMaximizeFlipsOnlyResizableWindows) {
  // main is resizable from the fixture, so the first toggle maximizes it and the second restores
  // it, giving two calls of set_maximized.
  EXPECT_EQ(call("internal_toggle_maximize"), ok("null"));
  EXPECT_TRUE(main->maximized);
  EXPECT_EQ(call("is_maximized"), ok("true"));
  EXPECT_EQ(call("internal_toggle_maximize"), ok("null"));
  EXPECT_FALSE(main->maximized);
  EXPECT_EQ(main->maximize_changes, 2);

  // other's maximized flag is preset both ways. Because other is not resizable, the toggle still
  // answers null but never calls set_maximized.
  other->resizable = false;
  for (bool start : {false, true}) {
    other->maximized = start;
    EXPECT_EQ(call("internal_toggle_maximize", Json{{"label", "other"}}), ok("null"));
    EXPECT_EQ(other->maximized, start);
  }
  EXPECT_EQ(other->maximize_changes, 0);
}

TEST_F(WindowFamily, GetAllWindowsListsTheOpenWindowsAndReadsNoArguments) {
  // window_labels walks a std::map, so the labels come back sorted by key.
  EXPECT_EQ(call("get_all_windows"), ok(R"(["main","other"])"));
  EXPECT_EQ(call("get_all_windows", Json{{"label", 5}}), ok(R"(["main","other"])"));
  // Even a binary body is accepted, since this command reads no arguments.
  EXPECT_EQ(call("get_all_windows", Bytes{1, 2}), ok(R"(["main","other"])"));
}

TEST_F(WindowFamily, ReportsAUiThreadThatTakesOrAnswersNothing) {
  // In refuse mode, run_on_ui throws before anything is queued, which shows up as the send error.
  system.set_mode(FakeWindowSystem::Mode::kRefuse);
  EXPECT_EQ(call("is_visible"), error("runtime error: failed to send message to the webview"));
  EXPECT_EQ(call("get_all_windows"), error("runtime error: failed to send message to the webview"));
  // In drop mode, the posted task is destroyed unrun, which shows up as the receive error; the
  // unchanged maximize count shows that the toggle never ran.
  system.set_mode(FakeWindowSystem::Mode::kDrop);
  EXPECT_EQ(call("inner_size"), error("runtime error: failed to receive message from webview"));
  EXPECT_EQ(call("internal_toggle_maximize"),
            error("runtime error: failed to receive message from webview"));
  EXPECT_EQ(main->maximize_changes, 0);
  // Argument errors come before any hand-over.
  EXPECT_EQ(call("monitor_from_point", Json{{"x", 1}}),
            error("invalid args `y` for command `monitor_from_point`: command monitor_from_point "
                  "missing required key y"));
  // Back in run mode the same window answers normally; visible defaults to false.
  system.set_mode(FakeWindowSystem::Mode::kRun);
  EXPECT_EQ(call("is_visible"), ok("false"));
}

TEST_F(WindowFamily, AnswersLaterFromAWorkerWhileTheUiThreadIsBusy) {
  // With the loop paused, each handler must hand its work to the UI thread and return without
  // replying.
  system.pause();
  std::vector<std::future<Answer>> pending;
  for (const char* command : {"title", "inner_size", "is_resizable", "available_monitors"}) {
    bool taken = false;
    pending.push_back(start(*window, command, Json::object(), &taken));
    EXPECT_TRUE(taken) << command;
  }
  // No answer may arrive within 50 ms while paused, which shows that the reply waits on the UI
  // thread and is not computed on the caller's thread.
  for (auto& f : pending)
    EXPECT_EQ(f.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Resuming runs the queued tasks and every answer arrives; no read is counted off the UI thread.
  system.resume();
  EXPECT_EQ(pending[0].get(), ok(R"("NORVE.APP")"));
  EXPECT_EQ(pending[1].get(), ok(R"({"width":1050,"height":680})"));
  EXPECT_EQ(pending[2].get(), ok("true"));
  EXPECT_TRUE(pending[3].get().ok);
  EXPECT_EQ(system.off_thread_reads(), 0);
}

TEST_F(WindowFamily, LeavesOtherNamesToTheDispatch) {
  // invoke returns false for names the family does not handle, including a case variant and the
  // empty string, and leaves them to the general dispatch.
  for (const char* name : {"start_dragging", "set_title", "toggle_maximize", "close", "Title",
                           "internal_toggle_devtools", ""}) {
    bool taken = true;
    start(*window, name, Json::object(), &taken);
    EXPECT_FALSE(taken) << name;
  }
  EXPECT_EQ(window->name(), "window");
  EXPECT_NE(window->page_script().find("data-velto-drag-region"), std::string::npos);
  EXPECT_NE(window->page_script().find("JSON.parse('\"linux\"')"), std::string::npos);
}

class WebViewFamily : public WindowFamily {
 protected:
  WebViewFamily() {
    // Pointing the views at the system makes their bounds reads count toward off_thread_reads.
    main_view->system = &system;
    main_view->bounds_value = platform::PhysicalRect{{0, 24}, {1050, 656}};
    side_view->system = &system;
    side_view->bounds_value = platform::PhysicalRect{{-5, 7}, {10, 20}};
    // The second argument is the window the view belongs to, so side is listed under other.
    app->add_webview(main_view, "main");
    app->add_webview(side_view, "other");
  }
  std::shared_ptr<testing::FakeBoundsWebView> main_view =
      std::make_shared<testing::FakeBoundsWebView>("main");
  std::shared_ptr<testing::FakeBoundsWebView> side_view =
      std::make_shared<testing::FakeBoundsWebView>("side");
  std::shared_ptr<Plugin> webview = make_webview_plugin();
};

TEST_F(WebViewFamily, ListsEveryWebViewWithItsWindow) {
  EXPECT_EQ(
      call(*webview, "get_all_webviews"),
      ok(R"([{"windowLabel":"main","label":"main"},{"windowLabel":"other","label":"side"}])"));
  EXPECT_EQ(call(*webview, "get_all_webviews", Bytes{0}).ok, true);
}

TEST_F(WebViewFamily, ReadsTheBoundsOfTheNamedOrCallingWebView) {
  const struct {
    const char* command;
    Json body;
    Answer answer;
  } cases[] = {
      {"webview_position", Json::object(), ok(R"({"x":0,"y":24})")},
      {"webview_size", {{"label", nullptr}}, ok(R"({"width":1050,"height":656})")},
      {"webview_size", {{"label", ""}}, ok(R"({"width":1050,"height":656})")},
      {"webview_position", {{"label", "side"}}, ok(R"({"x":-5,"y":7})")},
      {"webview_size", {{"label", "side"}}, ok(R"({"width":10,"height":20})")},
      {"webview_size", {{"label", "nope"}}, error("webview not found")},
      {"webview_position", {{"label", "Main"}}, error("webview not found")},
      {"webview_position",
       {{"label", 1.5}},
       error("invalid args `label` for command `webview_position`: invalid type: floating point "
             "`1.5`, expected a string")},
  };
  // Labels pick web views by their own label, so side is found by "side" and not by its window's
  // name. A null or empty label means the calling view, main.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.body.dump());
    EXPECT_EQ(call(*webview, c.command, c.body), c.answer);
  }
  // A web view that is gone by the time the UI thread looks.
  side_view->bounds_value.reset();
  // Resetting bounds_value makes bounds() empty, which the family reports as a missing web view
  // although the label still matches.
  EXPECT_EQ(call(*webview, "webview_size", Json{{"label", "side"}}), error("webview not found"));
  // Drop and refuse give the same two runtime errors as in the window family.
  system.set_mode(FakeWindowSystem::Mode::kDrop);
  EXPECT_EQ(call(*webview, "webview_size"),
            error("runtime error: failed to receive message from webview"));
  system.set_mode(FakeWindowSystem::Mode::kRefuse);
  EXPECT_EQ(call(*webview, "webview_position"),
            error("runtime error: failed to send message to the webview"));
  EXPECT_EQ(system.off_thread_reads(), 0);
}

TEST_F(WebViewFamily, HasNoDevtoolsHandler) {
  // Each of these names, including the empty one, is left untaken by this family.
  for (const char* name : {"internal_toggle_devtools", "create_webview", "webview_close", ""}) {
    bool taken = true;
    start(*webview, name, Json::object(), &taken);
    EXPECT_FALSE(taken) << name;
  }
}

}  // namespace
}  // namespace norve
