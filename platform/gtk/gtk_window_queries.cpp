/*
 * Answers a GTK window's state queries for the platform layer, converting GTK's logical
 * coordinates into physical pixels by multiplying by the widget's integer scale factor, clamped to
 * at least 1. Flags come from GdkWindow state bits where GTK has no direct getter, and the theme
 * from the widget's GtkSettings. widget_bounds places a child widget within its top-level window,
 * which the web view's bounds() uses.
 */
#include "platform/gtk/gtk_window_queries.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace norve::gtk {

namespace {

// Negative lengths become 0 before scaling: -5 at scale 2 gives 0, and 300 gives 600.
std::uint32_t physical_length(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(0, logical) * scale);
}

platform::PhysicalRect physical_rect(int x, int y, int width, int height, int scale) {
  // Positions are scaled without clamping, so an origin left of or above the screen stays
  // negative.
  return {{x * scale, y * scale}, {physical_length(width, scale), physical_length(height, scale)}};
}

// A case-insensitive substring test, so "Adwaita-dark" and "Dark-Theme" both count as dark; a null
// name counts as light.
bool contains_dark(const char* name) {
  if (!name) return false;
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("dark") != std::string::npos;
}

}  // namespace

int GtkWindowQueries::scale() const {
  // Clamped to 1 so a factor of 0 never scales sizes to zero.
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

GdkWindowState GtkWindowQueries::state() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // An unrealized window has no GdkWindow, so every state bit reads as clear.
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

double GtkWindowQueries::scale_factor() const {
  return scale();
}

platform::PhysicalRect GtkWindowQueries::inner_bounds() const {
  // The client area: the window's own surface on screen (the frame, if any,
  // belongs to the window manager), at the size GTK gives the content.
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  int x = 0, y = 0;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // Before realization there is no screen origin to read, so the position GTK will request stands
  // in.
  if (gdk && gtk_widget_get_realized(GTK_WIDGET(window_))) {
    gdk_window_get_origin(gdk, &x, &y);
  } else {
    gtk_window_get_position(window_, &x, &y);
  }
  return physical_rect(x, y, width, height, scale());
}

platform::PhysicalRect GtkWindowQueries::outer_bounds() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk && gtk_widget_get_realized(GTK_WIDGET(window_))) {
    GdkRectangle frame{};
    // The frame extents include the window manager's decorations, so this can be larger than
    // inner_bounds.
    gdk_window_get_frame_extents(gdk, &frame);
    return physical_rect(frame.x, frame.y, frame.width, frame.height, scale());
  }
  // Not on screen yet: the position and size GTK will ask for.
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window_, &x, &y);
  gtk_window_get_size(window_, &width, &height);
  return physical_rect(x, y, width, height, scale());
}

bool GtkWindowQueries::is_fullscreen() const {
  return state() & GDK_WINDOW_STATE_FULLSCREEN;
}
bool GtkWindowQueries::is_minimized() const {
  return state() & GDK_WINDOW_STATE_ICONIFIED;
}
bool GtkWindowQueries::is_maximized() const {
  return gtk_window_is_maximized(window_);
}
bool GtkWindowQueries::is_focused() const {
  return gtk_window_has_toplevel_focus(window_);
}
bool GtkWindowQueries::is_decorated() const {
  return gtk_window_get_decorated(window_);
}
bool GtkWindowQueries::is_resizable() const {
  return gtk_window_get_resizable(window_);
}

// GTK has no switches for the maximise and minimise buttons: the window
// manager offers them on ordinary windows, maximise only when resizable.
bool GtkWindowQueries::is_maximizable() const {
  return is_resizable() && gtk_window_get_type_hint(window_) == GDK_WINDOW_TYPE_HINT_NORMAL;
}
bool GtkWindowQueries::is_minimizable() const {
  return gtk_window_get_type_hint(window_) == GDK_WINDOW_TYPE_HINT_NORMAL;
}

bool GtkWindowQueries::is_closable() const {
  return gtk_window_get_deletable(window_);
}
bool GtkWindowQueries::is_visible() const {
  return gtk_widget_get_visible(GTK_WIDGET(window_));
}
bool GtkWindowQueries::is_enabled() const {
  return gtk_widget_is_sensitive(GTK_WIDGET(window_));
}
bool GtkWindowQueries::is_always_on_top() const {
  return state() & GDK_WINDOW_STATE_ABOVE;
}

std::string GtkWindowQueries::title() const {
  const char* title = gtk_window_get_title(window_);
  // A window without a title gives an empty string.
  return title ? title : "";
}

platform::Theme GtkWindowQueries::theme() const {
  // Dark when the application asks GTK for the dark variant or the theme
  // itself is a dark one ("Adwaita-dark", "Yaru-dark", ...).
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window_));
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  // The free comes after contains_dark has read the name; g_free accepts null.
  bool dark = prefer_dark || contains_dark(name);
  g_free(name);
  return dark ? platform::Theme::kDark : platform::Theme::kLight;
}

void GtkWindowQueries::set_maximized(bool maximized) {
  if (maximized) {
    gtk_window_maximize(window_);
  } else {
    gtk_window_unmaximize(window_);
  }
}

platform::PhysicalRect widget_bounds(GtkWidget* widget) {
  // The widget's own scale, clamped as scale() clamps it.
  int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  GtkAllocation allocation{};
  gtk_widget_get_allocation(widget, &allocation);
  int x = 0, y = 0;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  // A widget that is its own top-level, or not yet inside a top-level window, is placed at (0, 0).
  if (top != widget && gtk_widget_is_toplevel(top))
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
  return physical_rect(x, y, allocation.width, allocation.height, scale);
}

}  // namespace norve::gtk
