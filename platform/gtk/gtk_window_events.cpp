/*
 * Turns GTK signals on a top-level window and on a web view widget into the platform's window and
 * file-drop callbacks. Each connect function allocates one state object, ties its lifetime to the
 * widget with g_object_set_data_full, and passes it as user data to every handler. The window
 * handlers cache the last size, position, scale and theme and report only changes, in physical
 * pixels (logical value times the integer scale factor). File drags run as a small state machine:
 * the first motion requests the URI list and reports enter when it arrives, later motions report
 * over, and drag-drop requests the list again and reports drop. A drag-leave is deferred to an
 * idle, so the leave GTK sends just before a drop is not reported.
 */
#include "platform/gtk/gtk_window_events.hpp"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace norve::gtk {

namespace {

// ------------------------------------------------------------ window

struct WindowState {
  platform::WindowEvents events;
  // Kept so on_destroy can disconnect the theme handlers from this settings object.
  GtkSettings* settings = nullptr;
  // INT_MIN and -1 match no position or size a real window reports, so the first configure event
  // reports both.
  int x = INT_MIN, y = INT_MIN;  // last reported position (logical)
  int width = -1, height = -1;   // last reported size (logical)
  // The integer scale factor last seen; seeded by connect_window_events and compared in on_scale.
  int scale = 0;
  // The theme last reported, "dark" or "light", so on_theme reports only real changes.
  std::string theme;
};

// Returns "dark" when the application prefers the dark variant or the theme name ends in "-dark"
// or ":dark", ignoring ASCII case; "Adwaita-dark" gives dark and "Adwaita" gives light.
std::string current_theme(GtkSettings* settings) {
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  bool dark = prefer_dark;
  if (name) {
    // Dark variants are named "<theme>-dark" or "<theme>:dark".
    std::string text(name);
    // The name has been copied into text, so freeing it here leaves text valid.
    g_free(name);
    auto ends_with = [&text](std::string_view suffix) {
      return text.size() >= suffix.size() &&
             g_ascii_strcasecmp(text.c_str() + text.size() - suffix.size(),
                                std::string(suffix).c_str()) == 0;
    };
    dark = dark || ends_with("-dark") || ends_with(":dark");
  }
  return dark ? "dark" : "light";
}

// Configure events also come when neither size nor position changed, so each part is compared with
// the last report. A window of 800x600 logical pixels at scale 2 is reported resized to 1600x1200.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  int scale = gtk_widget_get_scale_factor(widget);
  if (event->width != state->width || event->height != state->height) {
    state->width = event->width;
    state->height = event->height;
    if (state->events.resized) {
      state->events.resized(static_cast<std::uint32_t>(event->width * scale),
                            static_cast<std::uint32_t>(event->height * scale));
    }
  }
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  if (x != state->x || y != state->y) {
    state->x = x;
    state->y = y;
    if (state->events.moved) {
      state->events.moved(static_cast<std::int32_t>(x * scale),
                          static_cast<std::int32_t>(y * scale));
    }
  }
  // FALSE lets other handlers and GTK's default handling see the event too.
  return FALSE;
}

// One handler serves both focus-in and focus-out; the event's in field tells which.
gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (state->events.focused) state->events.focused(event->in != 0);
  return FALSE;
}

void on_scale(GObject* object, GParamSpec*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  GtkWidget* widget = GTK_WIDGET(object);
  int scale = gtk_widget_get_scale_factor(widget);
  // The notify can fire without a change, so an unchanged factor reports nothing.
  if (scale == state->scale) return;
  state->scale = scale;
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  // The new factor is reported with the window's logical size multiplied by it.
  if (state->events.scale_changed) {
    state->events.scale_changed(scale, static_cast<std::uint32_t>(width * scale),
                                static_cast<std::uint32_t>(height * scale));
  }
}

// Fires for either settings property; recomputes the combined theme and reports it only when it
// differs from the stored one.
void on_theme(GObject*, GParamSpec*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  std::string theme = current_theme(state->settings);
  if (theme == state->theme) return;
  state->theme = theme;
  if (state->events.theme_changed) state->events.theme_changed(theme);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // With no close_requested callback, FALSE lets GTK close the window; otherwise a true answer
  // closes it and false keeps it.
  if (!state->events.close_requested) return FALSE;
  // TRUE keeps the window; FALSE lets GTK destroy it.
  return state->events.close_requested() ? FALSE : TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // The settings object outlives the window: stop telling this window.
  if (state->settings) {
    // The state is freed with the window's data, so a later settings notify must not reach it.
    g_signal_handlers_disconnect_by_data(state->settings, state);
    state->settings = nullptr;
  }
  if (state->events.destroyed) state->events.destroyed();
}

// ------------------------------------------------------------ file drops

constexpr const char* kUriList = "text/uri-list";
constexpr const char* kDropKey = "norve-drop-events";

struct DropState {
  platform::DropEvents events;
  bool entered = false;   // enter was reported for the current drag
  bool dropping = false;  // drag-drop came, its data is on the way
  // Set by drag-leave and cleared by motion or drop; the idle reports leave only while it is still
  // set.
  bool leave_pending = false;
  // When zero, received data was asked for by the engine and is passed on untouched.
  int requests = 0;     // data requests of ours not yet answered
  double x = 0, y = 0;  // last motion position (logical)
};

// True when the drag lists text/uri-list among its targets; drags without it are left to the web
// engine.
bool offers_uri_list(GdkDragContext* context) {
  GdkAtom uri_list = gdk_atom_intern_static_string(kUriList);
  for (GList* l = gdk_drag_context_list_targets(context); l; l = l->next) {
    if (GDK_POINTER_TO_ATOM(l->data) == uri_list) return true;
  }
  return false;
}

void request_uris(GtkWidget* widget, GdkDragContext* context, guint time, DropState* state) {
  // Each call is matched by one drag-data-received, which decrements the count.
  ++state->requests;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList), time);
}

// The local paths of the file URIs in the selection; other URIs are left out.
std::vector<std::string> paths_of(GtkSelectionData* selection) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (!uris) return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    // Returns null for URIs without a local path, such as http ones, which are then skipped.
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

// Ends a drag; requests is left alone because an answer may still be due.
void reset(DropState* state) {
  state->entered = false;
  state->dropping = false;
  state->leave_pending = false;
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                        gpointer data) {
  auto* state = static_cast<DropState*>(data);
  // The engine's own drag is left to its handlers, which get FALSE back.
  if (!offers_uri_list(context)) return FALSE;  // the engine's own drag
  // COPY tells the source a drop here will be taken.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  // Motion after a leave means the pointer came back, so the pending leave is cancelled.
  state->leave_pending = false;
  state->x = x;
  state->y = y;
  if (!state->entered) {
    // Enter is reported with the paths, once they arrive.
    state->entered = true;
    request_uris(widget, context, time, state);
  } else if (state->requests == 0 && state->events.over) {
    double scale = gtk_widget_get_scale_factor(widget);
    state->events.over(x * scale, y * scale);
  }
  // TRUE claims the motion so the engine does not act on it.
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                      gpointer data) {
  auto* state = static_cast<DropState*>(data);
  if (!offers_uri_list(context)) return FALSE;
  // Makes the next data answer report drop instead of enter, and keeps a pending leave idle from
  // firing.
  state->dropping = true;
  state->leave_pending = false;
  state->x = x;
  state->y = y;
  request_uris(widget, context, time, state);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* state = static_cast<DropState*>(data);
  if (state->requests == 0) return;  // not asked for by us: the engine's
  --state->requests;
  // Keeps the engine's own handler from seeing the file list, so the page does not navigate to the
  // file.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  double scale = gtk_widget_get_scale_factor(widget);
  auto paths = paths_of(selection);
  if (state->dropping) {
    // Tells the source the drop succeeded and nothing is to be deleted; reset runs before the
    // callback so a leave idle finds nothing to report.
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset(state);
    if (state->events.drop) state->events.drop(paths, x * scale, y * scale);
  } else if (state->entered && state->events.enter) {
    // Uses the position stored by the motion that asked; a motion at (10, 20) at scale 2 gives
    // enter at (20, 40).
    state->events.enter(paths, state->x * scale, state->y * scale);
  }
}

void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto* state = static_cast<DropState*>(data);
  // A leave without an enter belongs to a drag this code never took.
  if (!state->entered) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends drag-leave right before drag-drop too: report the leave only
  // when no drop follows in this turn of the loop.
  state->leave_pending = true;
  // The idle holds the widget, and finds the state through it, so a web view
  // destroyed meanwhile is no danger.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer widget) -> gboolean {
        // The state is looked up again by key and is null once the widget's data is gone.
        auto* state = static_cast<DropState*>(g_object_get_data(G_OBJECT(widget), kDropKey));
        if (state && state->leave_pending && !state->dropping) {
          reset(state);
          if (state->events.leave) state->events.leave();
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(widget), g_object_unref);
}

}  // namespace

void connect_window_events(GtkWidget* window, platform::WindowEvents events) {
  auto* state = new WindowState;
  state->events = std::move(events);
  // The state is deleted when the window's data is freed, so every handler below shares its
  // lifetime.
  g_object_set_data_full(G_OBJECT(window), "norve-window-events", state,
                         [](gpointer data) { delete static_cast<WindowState*>(data); });
  // Seeding scale and theme makes the first notifications report only real changes.
  state->scale = gtk_widget_get_scale_factor(window);
  state->settings = gtk_widget_get_settings(window);
  state->theme = current_theme(state->settings);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), state);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), state);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), state);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale), state);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), state);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), state);
  // The settings object is shared beyond this window, hence the disconnect in on_destroy.
  g_signal_connect(state->settings, "notify::gtk-application-prefer-dark-theme",
                   G_CALLBACK(on_theme), state);
  g_signal_connect(state->settings, "notify::gtk-theme-name", G_CALLBACK(on_theme), state);
}

void connect_drop_events(WebKitWebView* view, platform::DropEvents events) {
  // With no callback there is nothing to report, so the engine keeps every drag.
  if (!events.enter && !events.over && !events.drop && !events.leave) return;
  auto* state = new DropState;
  state->events = std::move(events);
  GtkWidget* widget = GTK_WIDGET(view);
  g_object_set_data_full(G_OBJECT(widget), kDropKey, state,
                         [](gpointer data) { delete static_cast<DropState*>(data); });
  g_signal_connect(widget, "drag-motion", G_CALLBACK(on_drag_motion), state);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drag_drop), state);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_drag_data_received), state);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(on_drag_leave), state);
}

}  // namespace norve::gtk
