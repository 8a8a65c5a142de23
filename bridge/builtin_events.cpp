/*
 * Turns window-system callbacks into bridge events. window_event_sink and drop_event_sink build
 * callback sets that capture a raw App pointer and the window label. Each callback looks up the
 * event table at call time, does nothing when none is installed, and swallows emit errors. Close
 * requests go through handle_close_request, whose return value tells the platform whether the
 * window may close. The announce functions broadcast the creation of a window or web view to every
 * listener.
 */
#include "bridge/builtin_events.hpp"

#include <exception>

#include "bridge/events.hpp"
#include "runtime/app.hpp"

namespace norve {

namespace {

// Emits a built-in event of window `label`, dropping any failure: the window
// system's callbacks have no caller to report to.
void to_window(App* app, const std::string& label, std::string_view event, const Json& payload) {
  // The table is looked up on each event, so events raised before it is installed are dropped.
  auto* table = event_table(*app);
  if (!table) return;
  try {
    table->emit_to_window(label, event, payload);
  } catch (const std::exception&) {
  }
}

void to_all(App& app, std::string_view event, const Json& payload) {
  auto* table = event_table(app);
  if (!table) return;
  try {
    table->emit(event, payload);
  } catch (const std::exception&) {
  }
}

// Width 1050 and height 680 give {"width":1050,"height":680}.
Json size_json(std::uint32_t width, std::uint32_t height) {
  return Json{{"width", width}, {"height", height}};
}

Json drop_json(const std::vector<std::string>& paths, double x, double y) {
  return Json{{"paths", paths}, {"position", Json{{"x", x}, {"y", y}}}};
}

}  // namespace

platform::WindowEvents window_event_sink(App& app, const std::string& label) {
  // The application owns the host that owns the windows, so it outlives them.
  App* a = &app;
  platform::WindowEvents events;
  events.resized = [a, label](std::uint32_t width, std::uint32_t height) {
    to_window(a, label, builtin_event::kResize, size_json(width, height));
  };
  events.moved = [a, label](std::int32_t x, std::int32_t y) {
    to_window(a, label, builtin_event::kMove, Json{{"x", x}, {"y", y}});
  };
  events.focused = [a, label](bool focused) {
    // Focus and blur carry a null payload; only the event name differs.
    to_window(a, label, focused ? builtin_event::kFocus : builtin_event::kBlur, nullptr);
  };
  events.scale_changed = [a, label](double scale, std::uint32_t width, std::uint32_t height) {
    to_window(a, label, builtin_event::kScaleChange,
              Json{{"scaleFactor", scale}, {"size", size_json(width, height)}});
  };
  events.theme_changed = [a, label](const std::string& theme) {
    to_window(a, label, builtin_event::kThemeChanged, theme);
  };
  events.close_requested = [a, label] {
    auto* table = event_table(*a);
    // Without an event table nothing can hold the close, so the window is allowed to close.
    return table ? handle_close_request(*table, label) : true;
  };
  events.destroyed = [a, label] { to_window(a, label, builtin_event::kDestroyed, nullptr); };
  return events;
}

platform::DropEvents drop_event_sink(App& app, const std::string& window_label) {
  App* a = &app;
  std::string label = window_label;
  platform::DropEvents events;
  events.enter = [a, label](const std::vector<std::string>& paths, double x, double y) {
    to_window(a, label, builtin_event::kDragEnter, drop_json(paths, x, y));
  };
  events.over = [a, label](double x, double y) {
    to_window(a, label, builtin_event::kDragOver, Json{{"position", Json{{"x", x}, {"y", y}}}});
  };
  events.drop = [a, label](const std::vector<std::string>& paths, double x, double y) {
    to_window(a, label, builtin_event::kDragDrop, drop_json(paths, x, y));
  };
  events.leave = [a, label] { to_window(a, label, builtin_event::kDragLeave, nullptr); };
  return events;
}

// Returns true to let the window close and false to keep it open; the close-requested event is
// sent in either case.
bool handle_close_request(EventTable& table, const std::string& window) {
  // Decide first: the emit must not change whether the window stays.
  bool hold = table.holds_close(window);
  try {
    table.emit_to_window(window, builtin_event::kCloseRequested, nullptr);
  } catch (const std::exception&) {
  }
  // A listener that starts or stops holding during the emit only affects the next close request.
  return !hold;
}

// Goes to every listener rather than only the new window's, with the payload {"label": label}.
void announce_window_created(App& app, const std::string& label) {
  to_all(app, builtin_event::kWindowCreated, Json{{"label", label}});
}

void announce_webview_created(App& app, const std::string& label) {
  to_all(app, builtin_event::kWebviewCreated, Json{{"label", label}});
}

}  // namespace norve
