/*
 * Builds the window command family. Most commands take a target window label from the call, then
 * run a read on the UI thread through answer_from_ui and answer with hand-built JSON text.
 * window_read wraps that pattern and does the window lookup inside the UI-thread read, so an
 * unknown label fails there with kWindowNotFound. bool_read specialises it for flag getters. The
 * exported helpers format positions, sizes and monitors as JSON and pick a monitor by point, by
 * overlap with a window, or as the primary one, using 64-bit edges.
 */
#include "commands/window.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "bridge/script_builder.hpp"
#include "commands/json_number.hpp"
#include "commands/ui_query.hpp"
#include "runtime/args.hpp"

namespace norve {

namespace {

using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalRect;
using platform::WindowQueries;

std::string bool_json(bool value) {
  return value ? "true" : "false";
}

std::string string_json(const std::string& value) {
  // Text from the window system may carry invalid UTF-8; the page gets the
  // replacement character instead of a failed call.
  return Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Edges of a rectangle in 64 bits, so that no sum can overflow.
struct Edges {
  std::int64_t left, top, right, bottom;  // right and bottom exclusive
};

// Widening before adding keeps the sum exact: x = 2147483000 with width 1000 gives right =
// 2147484000, which lies outside the 32-bit range.
Edges edges(const PhysicalRect& r) {
  return {r.position.x, r.position.y, std::int64_t{r.position.x} + r.size.width,
          std::int64_t{r.position.y} + r.size.height};
}

// A width or height of zero or less means the rectangles only touch or lie apart, so the area is
// 0. Example: a = [0,100)x[0,100) and b = [50,200)x[80,300) give w = 100-50 = 50 and h = 100-80 =
// 20, so the area is 1000.
std::int64_t intersection_area(const Edges& a, const Edges& b) {
  std::int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  std::int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The squared distance between two rectangles; 0 when they touch or overlap.
double gap_squared(const Edges& a, const Edges& b) {
  // The largest of 0 and the two differences is the horizontal gap. For example, a.left 300 and
  // b.right 200 give dx = 100, while overlapping x ranges leave dx at 0.
  double dx = static_cast<double>(std::max<std::int64_t>({0, a.left - b.right, b.left - a.right}));
  double dy = static_cast<double>(std::max<std::int64_t>({0, a.top - b.bottom, b.top - a.bottom}));
  // Squaring keeps the order of distances without a square root, which is enough because the value
  // is only compared.
  return dx * dx + dy * dy;
}

// The target of a window-bound command: the named window, or the calling web
// view's window when the label is absent, null or empty.
std::string target_window(const Args& args, const Invocation& inv) {
  std::optional<std::string> label = args.get_optional<std::string>("label");
  return label && !label->empty() ? *label : inv.window_label;
}

// holder is an out-parameter that keeps the found window alive. The caller must keep it in scope
// for as long as the returned reference is used.
WindowQueries& find(platform::Platform& platform, const std::string& label,
                    std::shared_ptr<WindowQueries>& holder) {
  holder = platform.find_window(label);
  if (!holder) throw std::runtime_error(std::string(kWindowNotFound));
  return *holder;
}

using WindowRead = std::function<std::string(platform::Platform&, WindowQueries&)>;

// A command that resolves the target window and answers with `read` of it,
// run on the UI thread.
CommandTable::Handler window_read(WindowRead read) {
  // The label is taken from the call before answer_from_ui. Only the label string and read are
  // copied into the UI-thread closure.
  return [read = std::move(read)](Invocation& inv) {
    Args args(inv.call.body, inv.command);
    std::string label = target_window(args, inv);
    answer_from_ui(inv, [label, read](platform::Platform& platform) {
      std::shared_ptr<WindowQueries> window;
      // window lives until read returns, so the reference that find hands back stays valid for the
      // whole read.
      return read(platform, find(platform, label, window));
    });
  };
}

// query points to a const getter of WindowQueries. It is called on the found window, and its
// result is written as a JSON boolean.
CommandTable::Handler bool_read(bool (WindowQueries::*query)() const) {
  return window_read(
      [query](platform::Platform&, WindowQueries& window) { return bool_json((window.*query)()); });
}

}  // namespace

// Integer coordinates are written with std::to_string, for example {"x":-8,"y":0}.
std::string position_json(platform::PhysicalPosition position) {
  return "{\"x\":" + std::to_string(position.x) + ",\"y\":" + std::to_string(position.y) + "}";
}

std::string fractional_position_json(platform::FractionalPosition position) {
  return "{\"x\":" + json_number(position.x) + ",\"y\":" + json_number(position.y) + "}";
}

std::string size_json(platform::PhysicalSize size) {
  return "{\"width\":" + std::to_string(size.width) + ",\"height\":" + std::to_string(size.height) +
         "}";
}

// Builds the object field by field. The name is null when absent and escaped via string_json
// otherwise. It is followed by the full area's size and position, the work area as a nested
// object, and then scaleFactor.
std::string monitor_json(const platform::Monitor& monitor) {
  std::string out = "{\"name\":";
  out += monitor.name ? string_json(*monitor.name) : "null";
  out += ",\"size\":" + size_json(monitor.area.size);
  out += ",\"position\":" + position_json(monitor.area.position);
  out += ",\"workArea\":{\"position\":" + position_json(monitor.work_area.position) +
         ",\"size\":" + size_json(monitor.work_area.size) + "}";
  out += ",\"scaleFactor\":" + json_number(monitor.scale_factor) + "}";
  return out;
}

// A size above 1 means something follows the bracket, so a comma precedes every monitor but the
// first. An empty list gives [].
std::string monitors_json(const std::vector<platform::Monitor>& monitors) {
  std::string out = "[";
  for (const auto& monitor : monitors) {
    if (out.size() > 1) out += ',';
    out += monitor_json(monitor);
  }
  return out + "]";
}

std::string optional_monitor_json(const platform::Monitor* monitor) {
  return monitor ? monitor_json(*monitor) : "null";
}

// NaN gives 0. Any other value is truncated toward zero and clamped to the int32 range: 12.9 gives
// 12, -3.7 gives -3, and 1e12 gives 2147483647.
std::int32_t pixel_coordinate(double value) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(value)) return 0;
  double whole = std::trunc(value);
  if (whole <= kMin) return kMin;
  if (whole >= kMax) return kMax;
  return static_cast<std::int32_t>(whole);
}

// The first monitor whose area holds the point wins, with left and top edges inclusive and right
// and bottom edges exclusive. A point on the shared edge of two side-by-side monitors therefore
// goes to the right-hand one. Returns nullptr when no area holds the point.
const platform::Monitor* monitor_at(const std::vector<platform::Monitor>& monitors,
                                    platform::PhysicalPosition point) {
  for (const auto& monitor : monitors) {
    Edges e = edges(monitor.area);
    if (point.x >= e.left && point.x < e.right && point.y >= e.top && point.y < e.bottom)
      return &monitor;
  }
  return nullptr;
}

// The largest overlap wins, and on a tie the earlier monitor is kept. When nothing overlaps, the
// second loop takes the nearest monitor, again the first one on a tie. Because every gap is
// finite, this returns nullptr only for an empty list.
const platform::Monitor* monitor_of_window(const std::vector<platform::Monitor>& monitors,
                                           const platform::PhysicalRect& window) {
  const Edges w = edges(window);
  const Monitor* best = nullptr;
  std::int64_t best_area = 0;
  for (const auto& monitor : monitors) {
    std::int64_t area = intersection_area(w, edges(monitor.area));
    if (area > best_area) {
      best = &monitor;
      best_area = area;
    }
  }
  if (best) return best;
  double best_gap = std::numeric_limits<double>::infinity();
  for (const auto& monitor : monitors) {
    double gap = gap_squared(w, edges(monitor.area));
    if (gap < best_gap) {
      best = &monitor;
      best_gap = gap;
    }
  }
  return best;
}

// Falls back to the monitor holding the origin (0,0) when no monitor is flagged primary, and
// returns nullptr if neither exists.
const platform::Monitor* primary_monitor(const std::vector<platform::Monitor>& monitors) {
  for (const auto& monitor : monitors)
    if (monitor.primary) return &monitor;
  return monitor_at(monitors, {0, 0});
}

std::shared_ptr<Plugin> make_window_plugin(std::string_view os_name) {
  auto table = std::make_shared<CommandTable>("window", drag_region_script(os_name));
  using P = platform::Platform&;
  using W = WindowQueries&;

  table->on("scale_factor", window_read([](P, W w) { return json_number(w.scale_factor()); }));
  table->on("inner_position",
            window_read([](P, W w) { return position_json(w.inner_bounds().position); }));
  table->on("outer_position",
            window_read([](P, W w) { return position_json(w.outer_bounds().position); }));
  table->on("inner_size", window_read([](P, W w) { return size_json(w.inner_bounds().size); }));
  table->on("outer_size", window_read([](P, W w) { return size_json(w.outer_bounds().size); }));

  // Each flag command is bool_read around one const getter, registered by name in the loop below.
  const std::pair<const char*, bool (WindowQueries::*)() const> flags[] = {
      {"is_fullscreen", &WindowQueries::is_fullscreen},
      {"is_minimized", &WindowQueries::is_minimized},
      {"is_maximized", &WindowQueries::is_maximized},
      {"is_focused", &WindowQueries::is_focused},
      {"is_decorated", &WindowQueries::is_decorated},
      {"is_resizable", &WindowQueries::is_resizable},
      {"is_maximizable", &WindowQueries::is_maximizable},
      {"is_minimizable", &WindowQueries::is_minimizable},
      {"is_closable", &WindowQueries::is_closable},
      {"is_visible", &WindowQueries::is_visible},
      {"is_enabled", &WindowQueries::is_enabled},
      {"is_always_on_top", &WindowQueries::is_always_on_top},
  };
  for (const auto& [name, query] : flags) table->on(name, bool_read(query));

  table->on("title", window_read([](P, W w) { return string_json(w.title()); }));
  // Any theme other than dark is reported as light.
  table->on("theme", window_read([](P, W w) {
              return std::string(w.theme() == platform::Theme::kDark ? "\"dark\"" : "\"light\"");
            }));

  // The monitor list is kept in a local because monitor_of_window returns a pointer into it, which
  // optional_monitor_json still reads.
  table->on("current_monitor", window_read([](P p, W w) {
              auto monitors = p.monitors();
              return optional_monitor_json(monitor_of_window(monitors, w.outer_bounds()));
            }));
  // The window goes unused, but window_read still looks it up first, so an unknown label fails
  // with kWindowNotFound.
  table->on("primary_monitor", window_read([](P p, W) {
              auto monitors = p.monitors();
              return optional_monitor_json(primary_monitor(monitors));
            }));
  table->on("available_monitors", window_read([](P p, W) { return monitors_json(p.monitors()); }));
  table->on("cursor_position", window_read([](P p, W) {
              auto cursor = p.cursor_position();
              // Thrown as UiCallError, so the answer carries the runtime-error prefix.
              if (!cursor) throw platform::UiCallError(kCursorUnavailable);
              return fractional_position_json(*cursor);
            }));

  // The point is read after the label, x before y, and taken as pixels
  // before the UI thread is asked.
  table->on("monitor_from_point", [](Invocation& inv) {
    Args args(inv.call.body, inv.command);
    std::string label = target_window(args, inv);
    // x is converted before y, and each is truncated and clamped by pixel_coordinate. For example,
    // x = 1919.6 becomes 1919.
    PhysicalPosition point{pixel_coordinate(args.get<double>("x")),
                           pixel_coordinate(args.get<double>("y"))};
    answer_from_ui(inv, [label, point](platform::Platform& platform) {
      std::shared_ptr<WindowQueries> window;
      // The lookup only makes an unknown label fail with kWindowNotFound. The point alone chooses
      // the monitor.
      find(platform, label, window);
      auto monitors = platform.monitors();
      return optional_monitor_json(monitor_at(monitors, point));
    });
  });

  // Reads no arguments. The labels are read on the UI thread and dumped with invalid UTF-8
  // replaced.
  table->on("get_all_windows", [](Invocation& inv) {
    answer_from_ui(inv, [](platform::Platform& platform) {
      return Json(platform.window_labels()).dump(-1, ' ', false, Json::error_handler_t::replace);
    });
  });

  // A double click on a drag region: a resizable window is maximised, or
  // restored when it already is; any other window is left as it is.
  table->on("internal_toggle_maximize", window_read([](P, W w) {
              if (w.is_resizable()) w.set_maximized(!w.is_maximized());
              return std::string("null");
            }));
  return table;
}

}  // namespace norve
