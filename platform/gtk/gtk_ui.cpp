/*
 * Moves work onto the thread that owns GLib's default main context. Each task is boxed on the
 * heap, run once there, then freed by the destroy notifier.
 */
#include "platform/gtk/gtk_ui.hpp"

#include <glib.h>

namespace norve::gtk {

void invoke_on_ui(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool on_ui_thread() {
  // True when the calling thread has acquired the default main context, as it has inside
  // `gtk_main`.
  return g_main_context_is_owner(g_main_context_default());
}

}  // namespace norve::gtk
