#pragma once
// The "window" command family: the page reads the state of its windows, the
// monitors and the cursor, and toggles maximise from a drag region.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/monitors.hpp"
#include "runtime/plugin.hpp"

namespace norve {

inline constexpr std::string_view kWindowNotFound = "window not found";
// The runtime message when the window system cannot report the cursor.
inline constexpr std::string_view kCursorUnavailable = "failed to get cursor position";

// JSON texts of the family's shapes, compact, keys in the order the page
// expects: {"x","y"} with integers, {"x","y"} with floats, {"width","height"},
// and {"name","size","position","workArea":{"position","size"},"scaleFactor"}.
std::string position_json(platform::PhysicalPosition position);
std::string fractional_position_json(platform::FractionalPosition position);
std::string size_json(platform::PhysicalSize size);
std::string monitor_json(const platform::Monitor& monitor);
// An array of monitor_json texts; null for a missing monitor in the others.
std::string monitors_json(const std::vector<platform::Monitor>& monitors);
std::string optional_monitor_json(const platform::Monitor* monitor);

// A page coordinate as a pixel: the fraction dropped (toward zero), values
// beyond the 32-bit range clamped to its bounds.
std::int32_t pixel_coordinate(double value);
// The first monitor whose area contains `point`, or nullptr; never the
// nearest one.
const platform::Monitor* monitor_at(const std::vector<platform::Monitor>& monitors,
                                    platform::PhysicalPosition point);
// The monitor with the largest intersection with `window`; when the window
// meets none, the nearest one (ties: the first). nullptr without monitors.
const platform::Monitor* monitor_of_window(const std::vector<platform::Monitor>& monitors,
                                           const platform::PhysicalRect& window);
// The monitor the system marks primary; without a mark, the one that holds
// the virtual-screen origin. nullptr when there is neither.
const platform::Monitor* primary_monitor(const std::vector<platform::Monitor>& monitors);

// The family "window" with its 26 readable commands. Every command except
// get_all_windows reads the optional `label` and acts on the window of that
// label, or on the calling web view's window when the label is absent, null
// or empty; it answers from a worker thread once the UI thread has read the
// value. Its page script is the drag-region script for `os_name`.
std::shared_ptr<Plugin> make_window_plugin(std::string_view os_name = "linux");

}  // namespace norve
