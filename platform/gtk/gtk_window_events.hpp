#pragma once
// A window's own events and the file drops on a web view, from GTK signals.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/webview.hpp"
#include "platform/window.hpp"

namespace norve::gtk {

// Connects the top-level `window`'s configure, focus, scale-factor, theme,
// delete and destroy signals to `events`. UI thread.
void connect_window_events(GtkWidget* window, platform::WindowEvents events);

// Takes drags of files (text/uri-list) onto `view` for `events`, so the page
// does not navigate to a dropped file; other drags stay the engine's. Does
// nothing when no member of `events` is set. UI thread.
void connect_drop_events(WebKitWebView* view, platform::DropEvents events);

}  // namespace norve::gtk
