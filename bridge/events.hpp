#pragma once
// Events: named, fire-and-forget messages with a JSON payload. The host keeps
// the page listeners of every web view in one table and, for each emit,
// evaluates a delivery script in every web view that has listeners of the
// event, naming the ids that receive it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/webview.hpp"
#include "runtime/args.hpp"
#include "runtime/json.hpp"

namespace norve {

class App;

// Page listener ids: one counter per run, from 0, shared by all web views.
using ListenerId = std::uint32_t;

// The detail of the argument error for a bad event name.
inline constexpr std::string_view kEventNameMessage =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Names of the built-in events.
namespace builtin_event {
inline constexpr std::string_view kResize = "velto://resize";
inline constexpr std::string_view kMove = "velto://move";
inline constexpr std::string_view kCloseRequested = "velto://close-requested";
inline constexpr std::string_view kDestroyed = "velto://destroyed";
inline constexpr std::string_view kFocus = "velto://focus";
inline constexpr std::string_view kBlur = "velto://blur";
inline constexpr std::string_view kScaleChange = "velto://scale-change";
inline constexpr std::string_view kThemeChanged = "velto://theme-changed";
inline constexpr std::string_view kDragEnter = "velto://drag-enter";
inline constexpr std::string_view kDragOver = "velto://drag-over";
inline constexpr std::string_view kDragDrop = "velto://drag-drop";
inline constexpr std::string_view kDragLeave = "velto://drag-leave";
inline constexpr std::string_view kWindowCreated = "velto://window-created";
inline constexpr std::string_view kWebviewCreated = "velto://webview-created";
}  // namespace builtin_event

// Every character is a Unicode letter or number, or one of - / : _. The empty
// name passes.
bool is_valid_event_name(std::string_view name);

// An event name read from a command argument: a JSON string that passes the
// name rule.
struct EventName {
  std::string value;
};

template <>
struct JsonReader<EventName> {
  static EventName read(const Json& v);
};

// The receiver of an emit, or the target a page listener registered with.
struct EventAddress {
  enum class Kind { kAny, kAnyLabel, kApp, kWindow, kWebview, kWebviewWindow };
  Kind kind = Kind::kAny;
  std::string label;  // empty for Any and App

  static EventAddress any() { return {Kind::kAny, {}}; }
  static EventAddress app() { return {Kind::kApp, {}}; }
  static EventAddress any_label(std::string l) { return {Kind::kAnyLabel, std::move(l)}; }
  static EventAddress window(std::string l) { return {Kind::kWindow, std::move(l)}; }
  static EventAddress webview(std::string l) { return {Kind::kWebview, std::move(l)}; }
  static EventAddress webview_window(std::string l) { return {Kind::kWebviewWindow, std::move(l)}; }

  // {"kind":K} or {"kind":K,"label":L}, "kind" first.
  Json to_json() const;
  friend bool operator==(const EventAddress&, const EventAddress&) = default;
};

// "Any", "AnyLabel", "App", "Window", "Webview", "WebviewWindow".
std::string_view kind_name(EventAddress::Kind kind);

// Reads {"kind":..., "label":...}; an unknown kind fails with "unknown variant
// `X`, expected one of `Any`, ...", a missing member with "missing field `x`".
template <>
struct JsonReader<EventAddress> {
  static EventAddress read(const Json& v);
};

// Which page listeners (by the target they registered with) receive an emit.
using ListenerFilter = std::function<bool(const EventAddress& listener)>;

// An emit to `target`: listeners with target Any always; otherwise the pair
// (emit target, listener target) must be one of AnyLabel/{AnyLabel, Window,
// Webview, WebviewWindow}, Window/{AnyLabel, Window}, Webview/{AnyLabel,
// Webview}, WebviewWindow/{AnyLabel, WebviewWindow} with equal labels, or
// App/App. An emit to Any reaches everyone.
bool emit_target_matches(const EventAddress& target, const EventAddress& listener);
// A built-in event of window `label`: Any, or Window / WebviewWindow `label`.
bool window_event_matches(std::string_view label, const EventAddress& listener);
// A built-in event of web view `label`: Any, or Webview / WebviewWindow `label`.
bool webview_event_matches(std::string_view label, const EventAddress& listener);

// The script that records one listener in the page registry. `event` must
// pass the name rule (it is written between single quotes as it is).
std::string listener_registration_script(std::string_view event, ListenerId id,
                                         const EventAddress& target, std::uint32_t handler);
// The script that hands one event to the page's delivery function.
std::string event_delivery_script(std::string_view event, std::string_view payload_json,
                                  const std::vector<ListenerId>& ids);

// The host table of page listeners: web view label -> event name -> the
// listeners (id, target). One lock guards it and is held while a delivery
// collects ids and hands its scripts to the web views.
class EventTable {
 public:
  using WebViewLookup = std::function<std::shared_ptr<platform::WebView>(const std::string&)>;
  // A listener inside the host, called with the payload.
  using HostListener = std::function<void(const Json& payload)>;

  // `lookup` finds a web view by label (web views that are gone give null).
  explicit EventTable(WebViewLookup lookup);

  // Draws the next id, evaluates the registration script in `webview` and
  // then records the listener. Throws std::runtime_error when the script
  // cannot be evaluated: nothing is recorded and the id stays used up.
  ListenerId listen(platform::WebView& webview, const std::string& event,
                    const EventAddress& target, std::uint32_t handler);
  // Removes the listener `id` of `event` from every web view; unknown ids are
  // no error.
  void unlisten(const std::string& event, ListenerId id);
  // A listener inside the application (reached by emits to all, Any and App).
  void listen_host(std::string event, HostListener listener);

  // The emits. Each checks the name (std::invalid_argument "only
  // alphanumeric, '-', '/', ':', '_' permitted for event names: {name}") and
  // serialises the payload before any delivery; a delivery script that cannot
  // be evaluated stops the emit there with std::runtime_error.
  void emit(std::string_view event, const Json& payload);  // to every listener
  void emit_to(const EventAddress& target, std::string_view event, const Json& payload);
  void emit_to_window(std::string_view window, std::string_view event, const Json& payload);
  void emit_to_webview(std::string_view webview, std::string_view event, const Json& payload);
  // Delivers to the page listeners that pass `filter` (every web view with a
  // listener of the event gets a script, possibly with no ids), then, when
  // `host_listeners` is set, calls the host listeners of the event.
  void emit_filtered(std::string_view event, const Json& payload, const ListenerFilter& filter,
                     bool host_listeners);

  // Whether some web view has a listener of `event` that passes `filter`.
  bool listens(std::string_view event, const ListenerFilter& filter) const;
  // Whether a page listens to close requests of window `label` with a Window
  // or WebviewWindow target: such a listener holds the window open.
  bool holds_close(std::string_view window) const;

 private:
  using Listeners = std::map<ListenerId, EventAddress>;  // ids are unique
  using ByEvent = std::map<std::string, Listeners, std::less<>>;

  WebViewLookup lookup_;
  std::atomic<ListenerId> next_id_{0};
  mutable std::mutex mutex_;
  std::map<std::string, ByEvent, std::less<>> webviews_;
  std::multimap<std::string, HostListener, std::less<>> host_listeners_;
};

// The application's table (installed by the event family), or null.
EventTable* event_table(App& app);
// Creates the table of `app` (looking web views up through the application)
// unless it has one; returns it.
EventTable& install_event_table(App& app);
// Emits `event` to every listener through the application's table. Throws
// std::runtime_error when the application has no table or the emit fails.
void emit_event(App& app, std::string_view event, const Json& payload);

}  // namespace norve
