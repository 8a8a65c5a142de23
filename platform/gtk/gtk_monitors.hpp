#pragma once
// Monitors and the pointer from GDK, in physical pixels. UI thread only.
#include <optional>
#include <vector>

#include "platform/monitors.hpp"

namespace norve::gtk {

std::vector<platform::Monitor> gdk_monitors();
std::optional<platform::FractionalPosition> gdk_cursor_position();

}  // namespace norve::gtk
