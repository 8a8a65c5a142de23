/*
 * Reads GDK's monitors and pointer and converts both from GDK's application pixels to device
 * pixels, using each monitor's integer scale factor. Both functions return nothing when there is
 * no default display.
 */
#include "platform/gtk/gtk_monitors.hpp"

#include <gtk/gtk.h>

#include <algorithm>

namespace norve::gtk {

namespace {

// Scales a rectangle and clamps negative sizes to 0. At scale 2, {10, 20, 800, 600} becomes
// position (20, 40) and size 1600x1200.
platform::PhysicalRect physical(const GdkRectangle& r, int scale) {
  return {{r.x * scale, r.y * scale},
          {static_cast<std::uint32_t>(std::max(0, r.width) * scale),
           static_cast<std::uint32_t>(std::max(0, r.height) * scale)}};
}

}  // namespace

std::vector<platform::Monitor> gdk_monitors() {
  std::vector<platform::Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  // nullptr when no monitor is marked primary, and then no entry is reported as primary.
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    // At least 1, so a reported 0 leaves the values unscaled.
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle area{}, work{};
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    platform::Monitor m;
    // On X11 the model is the output's name ("DP-1", "screen").
    if (const char* model = gdk_monitor_get_model(monitor)) m.name = model;
    m.area = physical(area, scale);
    m.work_area = physical(work, scale);
    m.scale_factor = scale;
    m.primary = monitor == primary;
    out.push_back(std::move(m));
  }
  return out;
}

std::optional<platform::FractionalPosition> gdk_cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  GdkScreen* screen = nullptr;
  double x = 0, y = 0;
  gdk_device_get_position_double(pointer, &screen, &x, &y);
  // With no screen, the position is treated as unknown.
  if (!screen) return std::nullopt;
  // GDK reports application pixels; the monitor under the pointer knows how
  // many device pixels each one is.
  int scale = 1;
  // A pointer at (100.5, 40) on a scale-2 monitor gives (201, 80). Off every monitor, the scale
  // stays 1.
  if (GdkMonitor* monitor =
          gdk_display_get_monitor_at_point(display, static_cast<int>(x), static_cast<int>(y)))
    scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return platform::FractionalPosition{x * scale, y * scale};
}

}  // namespace norve::gtk
