#pragma once
// The window family's reads of a GTK window and of a web view widget, in
// physical pixels. UI thread only.
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/window_queries.hpp"

namespace norve::gtk {

class GtkWindowQueries : public platform::WindowQueries {
 public:
  // `window` must stay alive while this object is used (one UI-thread task).
  explicit GtkWindowQueries(GtkWindow* window) : window_(window) {}

  double scale_factor() const override;
  platform::PhysicalRect inner_bounds() const override;
  platform::PhysicalRect outer_bounds() const override;
  bool is_fullscreen() const override;
  bool is_minimized() const override;
  bool is_maximized() const override;
  bool is_focused() const override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  bool is_maximizable() const override;
  bool is_minimizable() const override;
  bool is_closable() const override;
  bool is_visible() const override;
  bool is_enabled() const override;
  bool is_always_on_top() const override;
  std::string title() const override;
  platform::Theme theme() const override;
  void set_maximized(bool maximized) override;

 private:
  GdkWindowState state() const;
  int scale() const;
  GtkWindow* window_;
};

// The widget's position relative to its top-level window's client area and
// its allocated size, in physical pixels.
platform::PhysicalRect widget_bounds(GtkWidget* widget);

}  // namespace norve::gtk
