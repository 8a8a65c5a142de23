// Events: the name rule, addresses, the filter table, the scripts, the host
// listener table and the "event" command family.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/builtin_events.hpp"
#include "bridge/events.hpp"
#include "commands/event.hpp"
#include "runtime/app.hpp"
#include "support/fake_platform.hpp"

namespace norve {
namespace {

using testing::FakePlatform;
using testing::FakeWebView;
using Kind = EventAddress::Kind;

// Builds a FakeWebView whose spec has only its label set.
std::shared_ptr<FakeWebView> make_view(const std::string& label) {
  platform::WebViewSpec spec;
  spec.label = label;
  return std::make_shared<FakeWebView>(std::move(spec));
}

// ---------------------------------------------------------------- name rule

TEST(EventName, RuleAcceptsLettersNumbersAndFourMarks) {
  struct Case {
    std::string name;
    bool valid;
  };
  // The expected rule: the empty name and letters or numbers from any script (including the Nd, No
  // and Nl digit classes) are accepted, along with the four marks - / : _. Spaces, other
  // punctuation, combining marks, symbols, emoji and malformed or truncated UTF-8 are rejected.
  const Case cases[] = {
      {"", true},
      {"heartbeat", true},
      {"velto://drag-enter", true},
      {"a-b/c:d_e", true},
      {"Caf\xC3\xA9-\xC3\xBC\xC3\xB1\xC3\xAE", true},  // Café-üñî
      {"\xE6\x97\xA5\xE6\x9C\xAC", true},              // CJK letters
      {"\xD9\xA1\xD9\xA2", true},                      // Arabic-Indic digits (Nd)
      {"x\xC2\xB2", true},                             // superscript two (No)
      {"\xE2\x85\xA7", true},                          // Roman numeral eight (Nl)
      {"a b", false},
      {"it's", false},
      {"a\"b", false},
      {"a.b", false},
      {"a\\b", false},
      {"a,b", false},
      {"tab\t", false},
      {"e\xCC\x81", false},         // combining acute accent: a mark, not a letter
      {"\xE2\x82\xAC", false},      // euro sign
      {"\xF0\x9F\x98\x80", false},  // emoji
      {"ok\xFF", false},            // not UTF-8
      {"\xC3", false},              // truncated sequence
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_event_name(c.name), c.valid) << c.name;
}

TEST(EventName, CommandArgumentErrorsAreWrappedWithKeyEventAndBareCommand) {
  const std::string rule =
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  struct Case {
    Json event;
    std::string command;
    std::string detail;
  };
  const Case cases[] = {
      {"has space", "listen", rule},
      {"quote'", "unlisten", rule},
      {"dot.ted", "emit", rule},
      {"\"", "emit_to", rule},
      {5, "listen", "invalid type: integer `5`, expected a string"},
      {nullptr, "emit", "invalid type: unit value, expected a string"},
  };
  // get<EventName> throws ArgError with the prefix "invalid args `event` for command `X`: ", where
  // X is the command without a plugin prefix. After the prefix comes either the name rule or the
  // JSON reader's type message for a non-string.
  for (const auto& c : cases) {
    CallBody body = Json{{"event", c.event}};
    Args args(body, c.command);
    try {
      args.get<EventName>("event");
      ADD_FAILURE() << c.event.dump() << " passed";
    } catch (const ArgError& e) {
      EXPECT_EQ(std::string(e.what()),
                "invalid args `event` for command `" + c.command + "`: " + c.detail);
    }
  }
  // An accepted non-ASCII name comes back byte for byte in value.
  CallBody accented = Json{{"event", "\xC3\xA9v\xC3\xA9nement"}};
  EXPECT_EQ(Args(accented, "listen").get<EventName>("event").value, "\xC3\xA9v\xC3\xA9nement");
}

// ------------------------------------------------------------ addresses

TEST(EventAddress, WritesKindFirstAndReadsBack) {
  // Each address is written with "kind" first. Only labelled kinds carry a label, and an empty
  // label is still written.
  const std::pair<EventAddress, std::string> cases[] = {
      {EventAddress::any(), R"({"kind":"Any"})"},
      {EventAddress::app(), R"({"kind":"App"})"},
      {EventAddress::any_label("main"), R"({"kind":"AnyLabel","label":"main"})"},
      {EventAddress::window("w"), R"({"kind":"Window","label":"w"})"},
      {EventAddress::webview("v"), R"({"kind":"Webview","label":"v"})"},
      {EventAddress::webview_window(""), R"({"kind":"WebviewWindow","label":""})"},
  };
  for (const auto& [address, text] : cases) {
    EXPECT_EQ(address.to_json().dump(), text);
    EXPECT_EQ(from_json<EventAddress>(Json::parse(text)), address) << text;
  }
  // Members beyond the kind's own are ignored; label order does not matter.
  EXPECT_EQ(from_json<EventAddress>(Json::parse(R"({"label":"x","kind":"Any"})")),
            EventAddress::any());
  // The label is read whatever its position among the members.
  EXPECT_EQ(from_json<EventAddress>(Json::parse(R"({"label":"x","kind":"Window"})")),
            EventAddress::window("x"));
}

TEST(EventAddress, ReaderFailuresAreTheJsonReadersMessages) {
  // Variant names are case-sensitive, so "any" is rejected like "Windows". A non-string kind and a
  // bare string each get their own reader message.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"kind":"Windows","label":"main"})",
       "unknown variant `Windows`, expected one of `Any`, `AnyLabel`, `App`, `Window`, "
       "`Webview`, `WebviewWindow`"},
      {R"({"kind":"any"})",
       "unknown variant `any`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
       "`WebviewWindow`"},
      {R"({"kind":"Window"})", "missing field `label`"},
      {R"({"label":"main"})", "missing field `kind`"},
      {R"({"kind":"AnyLabel","label":7})", "invalid type: integer `7`, expected a string"},
      {R"({"kind":3})", "invalid type: integer `3`, expected variant identifier"},
      {R"("main")", "invalid type: string \"main\", expected internally tagged enum EventAddress"},
  };
  for (const auto& [text, message] : cases) {
    // Reading through Args adds the "invalid args `target` for command `emit_to`: " prefix in
    // front of the reader's message.
    CallBody body = Json{{"target", Json::parse(text)}};
    try {
      Args(body, "emit_to").get<EventAddress>("target");
      ADD_FAILURE() << text << " was read";
    } catch (const ArgError& e) {
      EXPECT_EQ(std::string(e.what()), "invalid args `target` for command `emit_to`: " + message);
    }
  }
}

// ------------------------------------------------------------ filter table

// Which listener targets an emit reaches; the emit side is an address, or a
// built-in event of window / web view "main".
TEST(EventFilter, TableOfEmitAndListenerTargets) {
  // kAddress goes through emit_target_matches. kToWindow and kToWebview use the built-in matchers,
  // which take only the emitting label, so only c.emit.label is used for them.
  enum class Emit { kAddress, kToWindow, kToWebview };
  struct Case {
    Emit how;
    EventAddress emit;
    EventAddress listener;
    bool reached;
  };
  const auto any = EventAddress::any();
  const auto app = EventAddress::app();
  // Shorthands for the labelled factory functions, to keep the table rows short.
  auto al = EventAddress::any_label;
  auto w = EventAddress::window;
  auto v = EventAddress::webview;
  auto vw = EventAddress::webview_window;
  // The contrast to note: an addressed Window emit reaches AnyLabel but not WebviewWindow, while a
  // built-in window event reaches WebviewWindow but not AnyLabel. Labels compare case-sensitively
  // ("main" against "Main"), and App reaches only App and Any listeners.
  const Case cases[] = {
      // Emit to Any reaches everyone.
      {Emit::kAddress, any, any, true},
      {Emit::kAddress, any, app, true},
      {Emit::kAddress, any, v("x"), true},
      // A listener with target Any receives every addressed emit.
      {Emit::kAddress, w("main"), any, true},
      {Emit::kAddress, app, any, true},
      {Emit::kAddress, al("other"), any, true},
      // AnyLabel: every labelled kind with the same label.
      {Emit::kAddress, al("main"), al("main"), true},
      {Emit::kAddress, al("main"), w("main"), true},
      {Emit::kAddress, al("main"), v("main"), true},
      {Emit::kAddress, al("main"), vw("main"), true},
      {Emit::kAddress, al("main"), app, false},
      {Emit::kAddress, al("other"), w("main"), false},
      {Emit::kAddress, al("other"), al("main"), false},
      // Window: AnyLabel and Window.
      {Emit::kAddress, w("main"), al("main"), true},
      {Emit::kAddress, w("main"), w("main"), true},
      {Emit::kAddress, w("main"), v("main"), false},
      {Emit::kAddress, w("main"), vw("main"), false},
      {Emit::kAddress, w("main"), w("Main"), false},
      // Webview: AnyLabel and Webview.
      {Emit::kAddress, v("main"), al("main"), true},
      {Emit::kAddress, v("main"), v("main"), true},
      {Emit::kAddress, v("main"), w("main"), false},
      {Emit::kAddress, v("main"), vw("main"), false},
      // WebviewWindow: AnyLabel and WebviewWindow.
      {Emit::kAddress, vw("main"), al("main"), true},
      {Emit::kAddress, vw("main"), vw("main"), true},
      {Emit::kAddress, vw("main"), w("main"), false},
      {Emit::kAddress, vw("main"), v("main"), false},
      // App: only App.
      {Emit::kAddress, app, app, true},
      {Emit::kAddress, app, al(""), false},
      {Emit::kAddress, app, w(""), false},
      // Built-in events of window "main": Any, Window and WebviewWindow.
      {Emit::kToWindow, w("main"), any, true},
      {Emit::kToWindow, w("main"), w("main"), true},
      {Emit::kToWindow, w("main"), vw("main"), true},
      {Emit::kToWindow, w("main"), al("main"), false},
      {Emit::kToWindow, w("main"), v("main"), false},
      {Emit::kToWindow, w("main"), w("other"), false},
      {Emit::kToWindow, w("main"), app, false},
      // Built-in events of web view "main": Any, Webview and WebviewWindow.
      {Emit::kToWebview, v("main"), any, true},
      {Emit::kToWebview, v("main"), v("main"), true},
      {Emit::kToWebview, v("main"), vw("main"), true},
      {Emit::kToWebview, v("main"), al("main"), false},
      {Emit::kToWebview, v("main"), w("main"), false},
      {Emit::kToWebview, v("main"), vw("other"), false},
  };
  for (const auto& c : cases) {
    bool reached = false;
    switch (c.how) {
      case Emit::kAddress:
        reached = emit_target_matches(c.emit, c.listener);
        break;
      case Emit::kToWindow:
        reached = window_event_matches(c.emit.label, c.listener);
        break;
      case Emit::kToWebview:
        reached = webview_event_matches(c.emit.label, c.listener);
        break;
    }
    EXPECT_EQ(reached, c.reached) << static_cast<int>(c.how) << " " << c.emit.to_json().dump()
                                  << " -> " << c.listener.to_json().dump();
  }
}

// ------------------------------------------------------------ scripts

TEST(EventScripts, RegistrationAndDeliveryTexts) {
  // The registration script creates the per-event container on first use with defineProperty. The
  // listener entry under its id string is the only property defined as configurable, and it holds
  // the target's JSON and the handler id.
  EXPECT_EQ(listener_registration_script("velto://resize", 7, EventAddress::window("main"), 42),
            "(function () {\n"
            "  if (window['__internal_unstable_listeners_object_id__'] === void 0) {\n"
            "    Object.defineProperty(window, '__internal_unstable_listeners_object_id__', "
            "{ value: Object.create(null) });\n"
            "  }\n"
            "  if (window['__internal_unstable_listeners_object_id__']['velto://resize'] === "
            "void 0) {\n"
            "    Object.defineProperty(window['__internal_unstable_listeners_object_id__'], "
            "'velto://resize', { value: Object.create(null) });\n"
            "  }\n"
            "  Object.defineProperty(window['__internal_unstable_listeners_object_id__']"
            "['velto://resize'], '7', {\n"
            "    value: { target: {\"kind\":\"Window\",\"label\":\"main\"}, handlerId: 42 }, "
            "configurable: true });\n"
            "})()");
  // The payload is spliced in as ready-made JSON text and the ids as a JSON array, so 4294967295
  // is printed in full. fn is called only if the delivery function exists on window.
  EXPECT_EQ(event_delivery_script("heartbeat", "\"ping\"", {0, 3, 4294967295u}),
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
            "fn && fn({event: 'heartbeat', payload: \"ping\"}, [0,3,4294967295]) })()");
  // An empty event name and an empty id list still produce a full script.
  EXPECT_EQ(event_delivery_script("", "null", {}),
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
            "fn && fn({event: '', payload: null}, []) })()");
}

// ------------------------------------------------------------ the table

// A table over a few fake web views looked up by label.
class EventTableTest : public ::testing::Test {
 protected:
  // The table finds web views through this lookup, which returns null for unknown labels. The
  // lambda reads views_ only when called, and views_ is filled in the constructor body before any
  // test makes a call.
  EventTableTest()
      : table_([this](const std::string& label) -> std::shared_ptr<platform::WebView> {
          auto it = views_.find(label);
          return it == views_.end() ? nullptr : it->second;
        }) {
    for (const char* label : {"main", "second", "third"}) views_[label] = make_view(label);
  }

  FakeWebView& view(const std::string& label) { return *views_.at(label); }

  // The delivery scripts each web view got since the last clear.
  std::map<std::string, std::vector<std::string>> deliveries() {
    std::map<std::string, std::vector<std::string>> out;
    for (auto& [label, v] : views_) {
      auto scripts = v->scripts();
      if (!scripts.empty()) out[label] = scripts;
      v->clear_scripts();
    }
    return out;
  }

  std::string delivery(const std::string& event, const std::string& payload,
                       std::vector<ListenerId> ids) {
    return event_delivery_script(event, payload, ids);
  }

  std::map<std::string, std::shared_ptr<FakeWebView>> views_;
  EventTable table_;
};

// Ids come from one counter shared by all web views and events: 0, 1, 2 across main and second.
TEST_F(EventTableTest, IdsCountFromZeroAcrossWebViews) {
  EXPECT_EQ(table_.listen(view("main"), "a", EventAddress::any(), 10), 0u);
  EXPECT_EQ(table_.listen(view("second"), "b", EventAddress::any(), 11), 1u);
  EXPECT_EQ(table_.listen(view("main"), "a", EventAddress::any(), 12), 2u);
  // Each registration script went to the calling web view only.
  auto got = deliveries();
  ASSERT_EQ(got["main"].size(), 2u);
  ASSERT_EQ(got["second"].size(), 1u);
  EXPECT_EQ(got["second"][0], listener_registration_script("b", 1, EventAddress::any(), 11));
  EXPECT_EQ(got.count("third"), 0u);
}

// A web view that, while a script is evaluated, looks at what the table knows.
class ObservingWebView : public platform::WebView {
 public:
  // The view holds a reference to a pointer, so the table can be built after the view and reached
  // once table_ptr is set. Each evaluation records whether the table already reports a listener of
  // "e", and the call succeeds only while alive is true.
  ObservingWebView(std::string label, EventTable*& table)
      : label_(std::move(label)), table_(table) {}
  const std::string& label() const override { return label_; }
  bool evaluate_script(std::string script) override {
    scripts.push_back(script);
    recorded_while_evaluating.push_back(
        table_->listens("e", [](const EventAddress&) { return true; }));
    return alive;
  }
  std::string url() const override { return {}; }

  bool alive = true;
  std::vector<std::string> scripts;
  std::vector<bool> recorded_while_evaluating;

 private:
  std::string label_;
  EventTable*& table_;
};

TEST(EventTableOrder, ListenerIsRecordedOnlyAfterItsRegistrationScriptRan) {
  EventTable* table_ptr = nullptr;
  auto view = std::make_shared<ObservingWebView>("main", table_ptr);
  EventTable table([&](const std::string& label) -> std::shared_ptr<platform::WebView> {
    return label == "main" ? view : nullptr;
  });
  table_ptr = &table;

  // A web view that cannot run scripts: the call fails, nothing is recorded,
  // the id is used up.
  view->alive = false;
  // The failed listen still takes id 0, which is why the next successful listen returns 1.
  EXPECT_THROW(table.listen(*view, "e", EventAddress::any(), 5), std::runtime_error);
  EXPECT_FALSE(table.listens("e", [](const EventAddress&) { return true; }));
  view->alive = true;

  EXPECT_EQ(table.listen(*view, "e", EventAddress::any(), 6), 1u);
  ASSERT_EQ(view->recorded_while_evaluating.size(), 2u);
  // Entry 1 belongs to the successful registration. Reading false during evaluation shows the
  // listener is added to the table only after its script ran.
  EXPECT_FALSE(view->recorded_while_evaluating[1]) << "recorded before the script ran";
  EXPECT_TRUE(table.listens("e", [](const EventAddress&) { return true; }));
}

TEST_F(EventTableTest, EmitToAddressDeliversToEveryWebViewWithListenersOfTheEvent) {
  table_.listen(view("main"), "e", EventAddress::any(), 1);                // 0
  table_.listen(view("main"), "e", EventAddress::any_label("main"), 2);    // 1
  table_.listen(view("main"), "e", EventAddress::window("main"), 3);       // 2
  table_.listen(view("main"), "e", EventAddress::webview("main"), 4);      // 3
  table_.listen(view("second"), "e", EventAddress::webview("second"), 5);  // 4
  table_.listen(view("third"), "other", EventAddress::any(), 6);           // 5
  deliveries();

  // Matching listeners on main are 0 (Any), 1 (AnyLabel main) and 2 (Window main); 3 (Webview
  // main) fails the Window filter. second gets a script with an empty id list because it listens
  // to "e". third listens only to "other" and gets nothing.
  table_.emit_to(EventAddress::window("main"), "e", Json{{"n", 1}});
  auto got = deliveries();
  EXPECT_EQ(got["main"], std::vector<std::string>{delivery("e", R"({"n":1})", {0, 1, 2})});
  // No listener passes, but it listens to the event: an empty delivery.
  EXPECT_EQ(got["second"], std::vector<std::string>{delivery("e", R"({"n":1})", {})});
  EXPECT_EQ(got.count("third"), 0u) << "no listener of this event";

  // AnyLabel("other") matches no labelled listener here, so on main only the Any listener 0 is
  // named.
  table_.emit_to(EventAddress::any_label("other"), "e", nullptr);
  got = deliveries();
  EXPECT_EQ(got["main"], std::vector<std::string>{delivery("e", "null", {0})});

  table_.emit("e", "x");
  got = deliveries();
  EXPECT_EQ(got["main"], std::vector<std::string>{delivery("e", "\"x\"", {0, 1, 2, 3})});
  EXPECT_EQ(got["second"], std::vector<std::string>{delivery("e", "\"x\"", {4})});

  // The built-in window rule picks 0 (Any) and 2 (Window main) and excludes 1 (AnyLabel) and 3
  // (Webview).
  table_.emit_to_window("main", "e", nullptr);
  EXPECT_EQ(deliveries()["main"], std::vector<std::string>{delivery("e", "null", {0, 2})});
  table_.emit_to_webview("second", "e", nullptr);
  EXPECT_EQ(deliveries()["second"], std::vector<std::string>{delivery("e", "null", {4})});
}

TEST_F(EventTableTest, UnlistenRemovesFromEveryWebViewAndIgnoresUnknownIds) {
  table_.listen(view("main"), "e", EventAddress::any(), 1);    // 0
  table_.listen(view("second"), "e", EventAddress::any(), 2);  // 1
  table_.listen(view("main"), "f", EventAddress::any(), 3);    // 2
  deliveries();

  // Unlisten takes the event name as well as the id. An unknown id or an unknown event is ignored,
  // and id 0 under "f" leaves the "e" listener with id 0 alone.
  EXPECT_NO_THROW(table_.unlisten("e", 99));
  EXPECT_NO_THROW(table_.unlisten("nobody", 0));
  table_.unlisten("f", 0);  // the id belongs to another event: untouched
  table_.unlisten("e", 1);
  table_.emit("e", 1);
  auto got = deliveries();
  EXPECT_EQ(got["main"], std::vector<std::string>{delivery("e", "1", {0})});
  // Unlike the empty delivery when filters reject every listener, a web view with no remaining
  // listener of the event gets no script at all.
  EXPECT_EQ(got.count("second"), 0u) << "its last listener of e is gone";

  table_.unlisten("e", 0);
  table_.emit("e", 1);
  EXPECT_TRUE(deliveries().empty());
}

TEST_F(EventTableTest, BadHostNamesAndFailedDeliveriesStopTheEmit) {
  // listen takes the invalid name "a b" without complaint; the name check only comes at emit time,
  // where it throws invalid_argument with this exact text.
  table_.listen(view("main"), "a b", EventAddress::any(), 1);
  table_.listen(view("main"), "e", EventAddress::any(), 2);
  table_.listen(view("second"), "e", EventAddress::any(), 3);
  int host_calls = 0;
  table_.listen_host("e", [&](const Json&) { ++host_calls; });
  deliveries();

  try {
    table_.emit("a b", nullptr);
    ADD_FAILURE() << "a bad name was emitted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: a b");
  }
  EXPECT_THROW(table_.emit_to_window("main", "a.b", nullptr), std::invalid_argument);
  EXPECT_TRUE(deliveries().empty());

  // A payload that cannot be written fails before any delivery.
  EXPECT_THROW(table_.emit("e", std::string("\xFF")), std::runtime_error);
  EXPECT_TRUE(deliveries().empty());
  EXPECT_EQ(host_calls, 0);

  // "main" sorts before "second": the failure there stops the emit.
  view("main").set_alive(false);
  // Web views are visited in label order. The throw from main ends the emit before second and
  // before any host listener is called.
  EXPECT_THROW(table_.emit("e", nullptr), std::runtime_error);
  EXPECT_TRUE(deliveries().empty());
  EXPECT_EQ(host_calls, 0);
  view("main").set_alive(true);
}

TEST_F(EventTableTest, HostListenersAreReachedByAllAnyAndApp) {
  std::vector<Json> got;
  table_.listen_host("e", [&](const Json& payload) { got.push_back(payload); });
  // Host listeners are reached by plain emit and by Any and App addresses. A Window address, a
  // built-in window event and a different event name do not reach them, so only payloads 1 to 3
  // arrive.
  table_.emit("e", 1);
  table_.emit_to(EventAddress::any(), "e", 2);
  table_.emit_to(EventAddress::app(), "e", 3);
  table_.emit_to(EventAddress::window("main"), "e", 4);
  table_.emit_to_window("main", "e", 5);
  table_.emit("other", 6);
  EXPECT_EQ(got, (std::vector<Json>{1, 2, 3}));
}

// ------------------------------------------------------------ close requests

TEST_F(EventTableTest, CloseRequestIsHeldOnlyByWindowTargetsOfThatWindow) {
  struct Case {
    std::vector<EventAddress> listeners;
    bool closes;
  };
  // handle_close_request returns true (close) unless a listener of the close event on this window
  // has target Window("main") or WebviewWindow("main"). Any, AnyLabel, Webview and another
  // window's label do not hold the close back.
  const Case cases[] = {
      {{}, true},
      {{EventAddress::any()}, true},
      {{EventAddress::any_label("main")}, true},
      {{EventAddress::webview("main")}, true},
      {{EventAddress::window("other")}, true},
      {{EventAddress::window("main")}, false},
      {{EventAddress::webview_window("main")}, false},
      {{EventAddress::any(), EventAddress::window("main")}, false},
  };
  for (const auto& c : cases) {
    // A fresh table for each case, so listener ids start again at 0 and no earlier case leaks in.
    EventTable table([this](const std::string& label) -> std::shared_ptr<platform::WebView> {
      return views_.count(label) ? views_[label] : nullptr;
    });
    std::vector<ListenerId> delivered;
    for (const auto& target : c.listeners) {
      ListenerId id = table.listen(view("main"), "velto://close-requested", target, 1);
      // The expected ids use window_event_matches, the same filter a built-in window event
      // applies.
      if (window_event_matches("main", target)) delivered.push_back(id);
    }
    deliveries();
    EXPECT_EQ(handle_close_request(table, "main"), c.closes) << c.listeners.size();
    // The event is emitted to the window either way.
    auto got = deliveries();
    if (c.listeners.empty()) {
      // With no listener at all nothing is evaluated, so there is not even an empty delivery.
      EXPECT_TRUE(got.empty());
    } else {
      EXPECT_EQ(got["main"],
                std::vector<std::string>{delivery("velto://close-requested", "null", delivered)});
    }
  }
}

// ------------------------------------------------------------ concurrency
// One thread emits (as the heartbeat does) while others add and remove
// listeners. Each emit carries its sequence number as the payload, so a web
// view's script history shows which emits reached which listener.

// Emits emit(0), emit(1), ... on its own thread until stopped, with a short
// pause after each (the heartbeat's interval, shortened).
class Ticker {
 public:
  explicit Ticker(std::function<void(long)> emit)
      : thread_([this, emit = std::move(emit)] {
          try {
            for (long n = 0; !stop_.load(); ++n) {
              emit(n);
              done_.store(n + 1);
              std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
          } catch (const std::exception& e) {
            ADD_FAILURE() << "emit failed: " << e.what();
          }
          ended_.store(true);
        }) {}
  ~Ticker() { stop(); }

  // The number of emits that have returned.
  long done() const { return done_.load(); }
  // Waits until `count` emits have returned; false when the emits stopped.
  bool wait_for(long count) const {
    // Polls until enough emits have returned. It returns false instead of spinning forever if the
    // emitting thread ended.
    while (done() < count) {
      if (ended_.load()) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
  }
  // Ends the emits; returns how many there were.
  long stop() {
    stop_.store(true);
    // The joinable check makes stop safe to call twice, which happens when a test calls stop and
    // the destructor calls it again.
    if (thread_.joinable()) thread_.join();
    return done();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<long> done_{0};
  // Members are built in declaration order, so the atomics exist before the thread that reads them
  // starts.
  std::thread thread_;  // last: starts once the flags exist
};

// One listener's life as the thread that added it saw it.
struct ListenerLife {
  ListenerId id = 0;
  std::string registration;  // the registration script it caused
  // The emits due to it: begun after listen returned, returned before
  // unlisten was called.
  long due_from = 0;
  // due_to defaults to -1, below due_from's 0, so a life that was never closed is due no emit
  // until a test sets due_to.
  long due_to = -1;
  // The web view's script count once unlisten had returned.
  std::size_t removed_at = SIZE_MAX;
};

struct Delivery {
  long payload = 0;
  std::vector<ListenerId> ids;
};

// The payload (a number) and ids of a delivery script; nothing for other scripts.
std::optional<Delivery> parse_delivery(const std::string& script) {
  // Finds the payload between ", payload: " and the last "}, [" and parses it as a long, then
  // parses the bracketed ids as a JSON array. For "...payload: 12}, [0,3]) })()" this gives 12 and
  // {0,3}. Registration scripts lack the payload marker and yield nothing.
  const std::string head = ", payload: ";
  const auto at = script.find(head);
  const auto ids_at = script.rfind("}, [");
  if (at == std::string::npos || ids_at == std::string::npos || ids_at < at) return std::nullopt;
  Delivery out;
  out.payload = std::stol(script.substr(at + head.size(), ids_at - at - head.size()));
  const auto end = script.find(']', ids_at);
  // ids_at + 3 is the '[' and the length end - ids_at - 2 runs through the matching ']'.
  out.ids = Json::parse(script.substr(ids_at + 3, end - ids_at - 2)).get<std::vector<ListenerId>>();
  return out;
}

// Checks one web view's scripts against the lives of its listeners: a
// delivery names only listeners whose registration script came first and
// whose removal had not returned, emits arrive in order, and every listener
// got each emit due to it exactly once.
void check_history(const std::vector<std::string>& scripts, const std::vector<ListenerLife>& lives,
                   const std::string& event) {
  std::map<ListenerId, const ListenerLife*> by_id;
  std::map<ListenerId, std::size_t> registered_at;
  for (const ListenerLife& life : lives) {
    by_id[life.id] = &life;
    // Each registration script must appear exactly once; its index is the earliest point at which
    // a delivery may name that listener.
    ASSERT_EQ(std::count(scripts.begin(), scripts.end(), life.registration), 1)
        << "registration of listener " << life.id;
    registered_at[life.id] =
        std::find(scripts.begin(), scripts.end(), life.registration) - scripts.begin();
  }
  std::map<ListenerId, std::vector<long>> received;
  long last = -1;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const auto delivery = parse_delivery(scripts[i]);
    if (!delivery) continue;
    // Rebuilding the script from the parsed parts confirms the parse and the exact delivery
    // format.
    ASSERT_EQ(scripts[i],
              event_delivery_script(event, std::to_string(delivery->payload), delivery->ids));
    EXPECT_GT(delivery->payload, last) << "emits out of order at script " << i;
    last = delivery->payload;
    for (ListenerId id : delivery->ids) {
      const auto life = by_id.find(id);
      ASSERT_NE(life, by_id.end()) << "delivery to unknown listener " << id;
      EXPECT_GT(i, registered_at[id]) << "listener " << id << " reached before it was recorded";
      // removed_at is the script count once unlisten had returned, so any delivery naming the
      // listener must come before it.
      EXPECT_LT(i, life->second->removed_at) << "listener " << id << " reached after removal";
      received[id].push_back(delivery->payload);
    }
  }
  for (const ListenerLife& life : lives) {
    const auto& got = received[life.id];
    // Each life must have been due at least one emit, otherwise the check below proves nothing.
    ASSERT_LE(life.due_from, life.due_to) << "listener " << life.id << " was due no emit";
    for (long n = life.due_from; n <= life.due_to; ++n)
      EXPECT_EQ(std::count(got.begin(), got.end(), n), 1)
          << "listener " << life.id << ", emit " << n;
  }
}

TEST_F(EventTableTest, ConcurrentListenersComeAndGoWhileAnotherThreadEmits) {
  // host_got is read only after ticker.stop() has joined the emitting thread.
  std::vector<long> host_got;  // written by the emitting thread only
  Ticker ticker([this](long n) { table_.emit("tick", n); });
  ASSERT_TRUE(ticker.wait_for(3));

  // A host listener and a page listener that stay, added while emits run.
  table_.listen_host("tick",
                     [&host_got](const Json& payload) { host_got.push_back(payload.get<long>()); });
  // Emit done() may already have started before listen_host, so the first emit that surely sees
  // the host listener is done() + 1. The first payload received must therefore be at most
  // host_due.
  const long host_due = ticker.done() + 1;
  ListenerLife steady;
  steady.id = table_.listen(view("main"), "tick", EventAddress::any(), 1);
  steady.registration = listener_registration_script("tick", steady.id, EventAddress::any(), 1);
  // Same reasoning as host_due: emits from done() + 1 on began after listen returned.
  steady.due_from = ticker.done() + 1;

  // Two threads, each with its own web view, add a listener, wait until an
  // emit was due to it, and remove it again.
  constexpr int kRounds = 100;
  std::map<std::string, std::vector<ListenerLife>> lives = {{"second", {}}, {"third", {}}};
  std::vector<std::thread> churners;
  for (auto& [name, list] : lives) {
    churners.emplace_back([this, &ticker, label = name, out = &list] {
      // Identifies this thread's own listener by its Webview target, so the two threads' checks do
      // not see each other.
      const auto mine = [&label](const EventAddress& t) {
        return t == EventAddress::webview(label);
      };
      for (int round = 0; round < kRounds; ++round) {
        ListenerLife life;
        life.id = table_.listen(view(label), "tick", EventAddress::webview(label), round);
        life.registration =
            listener_registration_script("tick", life.id, EventAddress::webview(label), round);
        life.due_from = ticker.done() + 1;
        // Waiting for due_from + 1 completed emits means emit due_from itself has returned. A
        // false result means the ticker failed, and the failure is already recorded.
        if (!ticker.wait_for(life.due_from + 1)) return;
        EXPECT_TRUE(table_.listens("tick", mine));
        // Emits up to done() - 1 had returned before unlisten; emit done() may still be in flight
        // and is not counted as due.
        life.due_to = ticker.done() - 1;
        table_.unlisten("tick", life.id);
        life.removed_at = view(label).script_count();
        EXPECT_FALSE(table_.listens("tick", mine));
        out->push_back(std::move(life));
      }
    });
  }
  for (auto& t : churners) t.join();
  const long emitted = ticker.stop();
  // The steady listener was never removed, so it is due every emit up to the last one.
  steady.due_to = emitted - 1;

  check_history(view("main").scripts(), {steady}, "tick");
  for (const auto& [label, list] : lives) {
    SCOPED_TRACE(label);
    EXPECT_EQ(list.size(), std::size_t(kRounds));
    check_history(view(label).scripts(), list, "tick");
  }
  // The host listener got every emit from its first one on, once each.
  ASSERT_FALSE(host_got.empty());
  EXPECT_LE(host_got.front(), host_due);
  // The host listener must see consecutive payloads with none skipped or repeated, ending at the
  // final emit.
  for (std::size_t i = 1; i < host_got.size(); ++i) EXPECT_EQ(host_got[i], host_got[i - 1] + 1);
  EXPECT_EQ(host_got.back(), emitted - 1);
}

// ------------------------------------------------------------ command family

class EventCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The event plugin's setup runs before the web views main and second are added to the App.
    AppBuilder builder(platform_.random());
    builder.plugin(make_event_plugin());
    app_ = std::make_shared<App>(platform_, std::move(builder), 1);
    for (const auto& plugin : app_->plugins().all()) plugin->setup(*app_);
    for (const char* label : {"main", "second"}) {
      auto view = make_view(label);
      views_[label] = view;
      app_->add_webview(view, label);
    }
  }

  // Runs one command from web view `from`; the reply (ok, JSON text), or the
  // thrown message as an error.
  std::pair<bool, std::string> call(const std::string& command, Json body,
                                    const std::string& from = "main") {
    // Calls the event plugin directly with both labels set to from. It returns "not taken" when
    // the plugin declines the command, the exception text when it throws, and "no reply" if the
    // responder was never called.
    std::optional<CallReply> reply;
    Invocation inv;
    inv.app = app_;
    inv.command = command;
    inv.webview_label = from;
    inv.window_label = from;
    inv.call.command = "plugin:event|" + command;
    inv.call.body = std::move(body);
    inv.responder = Responder([&](CallReply r) { reply = std::move(r); }, inv.call.command);
    try {
      if (!app_->plugins().find("event")->invoke(inv)) return {false, "not taken"};
    } catch (const std::exception& e) {
      return {false, e.what()};
    }
    if (!reply) return {false, "no reply"};
    return {reply->ok(), reply->text()};
  }

  FakePlatform platform_;
  std::shared_ptr<App> app_;
  std::map<std::string, std::shared_ptr<FakeWebView>> views_;
};

TEST_F(EventCommandTest, ListenEmitAndUnlistenThroughTheFamily) {
  const Json window_main = {{"kind", "Window"}, {"label", "main"}};
  EXPECT_EQ(call("listen", {{"event", "ev"}, {"target", window_main}, {"handler", 77}}),
            std::make_pair(true, std::string("0")));
  EXPECT_EQ(
      call("listen", {{"event", "ev"}, {"target", {{"kind", "Any"}}}, {"handler", 78}}, "second"),
      std::make_pair(true, std::string("1")));
  EXPECT_EQ(views_["main"]->scripts(), std::vector<std::string>{listener_registration_script(
                                           "ev", 0, EventAddress::window("main"), 77)});
  views_["main"]->clear_scripts();
  views_["second"]->clear_scripts();

  // emit without payload: null, to every listener.
  EXPECT_EQ(call("emit", {{"event", "ev"}}), std::make_pair(true, std::string("null")));
  EXPECT_EQ(views_["main"]->scripts(),
            std::vector<std::string>{event_delivery_script("ev", "null", {0})});
  EXPECT_EQ(views_["second"]->scripts(),
            std::vector<std::string>{event_delivery_script("ev", "null", {1})});
  views_["main"]->clear_scripts();
  views_["second"]->clear_scripts();

  // An emit to Webview main fails the Window main filter of listener 0, so main gets an empty
  // delivery, while the Any listener 1 on second still receives it.
  EXPECT_EQ(call("emit_to", {{"target", {{"kind", "Webview"}, {"label", "main"}}},
                             {"event", "ev"},
                             {"payload", {{"a", {1, 2}}}}}),
            std::make_pair(true, std::string("null")));
  EXPECT_EQ(views_["main"]->scripts(),
            std::vector<std::string>{event_delivery_script("ev", R"({"a":[1,2]})", {})});
  EXPECT_EQ(views_["second"]->scripts(),
            std::vector<std::string>{event_delivery_script("ev", R"({"a":[1,2]})", {1})});
  views_["main"]->clear_scripts();
  views_["second"]->clear_scripts();

  // Unlisten of an unknown id still replies null.
  EXPECT_EQ(call("unlisten", {{"event", "ev"}, {"eventId", 12345}}),
            std::make_pair(true, std::string("null")));
  EXPECT_EQ(call("unlisten", {{"event", "ev"}, {"eventId", 0}}),
            std::make_pair(true, std::string("null")));
  EXPECT_TRUE(views_["main"]->scripts().empty()) << "unlisten evaluates nothing";
  call("emit", {{"event", "ev"}, {"payload", 1}});
  // With listener 0 removed, main has no listener of "ev" left and gets no script; second still
  // gets one.
  EXPECT_TRUE(views_["main"]->scripts().empty());
  EXPECT_EQ(views_["second"]->scripts().size(), 1u);
}

TEST_F(EventCommandTest, ArgumentErrorsAndAClosedWebView) {
  const Json any = {{"kind", "Any"}};
  const std::string rule =
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  struct Case {
    std::string command;
    Json body;
    std::string message;
  };
  // Each case fails while its arguments are read. A missing key has its own wording that names the
  // command and the key.
  const Case cases[] = {
      {"listen",
       {{"event", "a b"}, {"target", any}, {"handler", 1}},
       "invalid args `event` for command `listen`: " + rule},
      {"listen",
       {{"event", "e"}, {"target", {{"kind", "Nope"}}}, {"handler", 1}},
       "invalid args `target` for command `listen`: unknown variant `Nope`, expected one of "
       "`Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
      {"listen",
       {{"event", "e"}, {"target", any}},
       "invalid args `handler` for command `listen`: command listen missing required key "
       "handler"},
      {"listen",
       {{"event", "e"}, {"target", any}, {"handler", -1}},
       "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u32"},
      {"unlisten",
       {{"event", "e"}, {"eventId", "0"}},
       "invalid args `eventId` for command `unlisten`: invalid type: string \"0\", expected "
       "u32"},
      {"emit", {{"event", "it's"}}, "invalid args `event` for command `emit`: " + rule},
      {"emit_to",
       {{"event", "e"}},
       "invalid args `target` for command `emit_to`: command emit_to missing required key "
       "target"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.command, c.body), std::make_pair(false, c.message)) << c.command;
  // A command the family does not know is declined instead of failing.
  EXPECT_EQ(call("nothing", Json::object()), std::make_pair(false, std::string("not taken")));

  // No id is drawn by calls that failed their arguments; a closed web view
  // uses one up and records nothing.
  views_["main"]->set_alive(false);
  // The arguments are valid, but the closed web view makes the listen fail after it took id 0. The
  // earlier argument failures took none, so the next id is 1.
  auto failed = call("listen", {{"event", "e"}, {"target", any}, {"handler", 1}});
  EXPECT_FALSE(failed.first);
  views_["main"]->set_alive(true);
  EXPECT_EQ(call("listen", {{"event", "e"}, {"target", any}, {"handler", 1}}),
            std::make_pair(true, std::string("1")));
  views_["main"]->clear_scripts();
  call("emit", {{"event", "e"}});
  EXPECT_EQ(views_["main"]->scripts(),
            std::vector<std::string>{event_delivery_script("e", "null", {1})});
}

TEST_F(EventCommandTest, ConcurrentHeartbeatReachesWebViewsAddedWhileItRuns) {
  // Emits as the heartbeat does, through the application handle, while web
  // views join the application and listen through the family; every other
  // one removes its listener again.
  Ticker ticker([this](long n) { emit_event(*app_, "heartbeat", n); });
  std::vector<std::pair<std::shared_ptr<FakeWebView>, ListenerLife>> added;
  for (int k = 0; k < 20; ++k) {
    const std::string label = "late-" + std::to_string(k);
    auto view = make_view(label);
    app_->add_webview(view, label);
    auto listened = call(
        "listen", {{"event", "heartbeat"}, {"target", {{"kind", "Any"}}}, {"handler", k}}, label);
    ASSERT_TRUE(listened.first) << listened.second;
    ListenerLife life;
    // The listen reply is the new id as JSON text, parsed back into a ListenerId.
    life.id = static_cast<ListenerId>(std::stoul(listened.second));
    life.registration = listener_registration_script("heartbeat", life.id, EventAddress::any(), k);
    life.due_from = ticker.done() + 1;
    // A new web view must receive at least emit due_from before the loop moves on.
    ASSERT_TRUE(ticker.wait_for(life.due_from + 1));
    if (k % 2 == 0) {
      life.due_to = ticker.done() - 1;
      ASSERT_TRUE(call("unlisten", {{"event", "heartbeat"}, {"eventId", life.id}}, label).first);
      life.removed_at = view->script_count();
    }
    added.emplace_back(view, std::move(life));
  }
  const long emitted = ticker.stop();
  for (auto& [view, life] : added) {
    SCOPED_TRACE(view->label());
    // Views that kept their listener are due every emit up to the final one.
    if (life.removed_at == SIZE_MAX) life.due_to = emitted - 1;
    check_history(view->scripts(), {life}, "heartbeat");
  }
}

}  // namespace
}  // namespace norve
