/*
 * Reports the web view's rectangle within its window by reading the widget's allocation, or
 * nothing after mark_destroyed.
 */
#include "platform/gtk/gtk_webview.hpp"
#include "platform/gtk/gtk_window_queries.hpp"

namespace norve::gtk {

std::optional<platform::PhysicalRect> GtkWebViewImpl::bounds() const {
  if (!alive()) return std::nullopt;
  return widget_bounds(GTK_WIDGET(view()));
}

}  // namespace norve::gtk
