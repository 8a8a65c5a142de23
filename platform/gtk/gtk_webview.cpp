/*
 * Runs scripts in, and reads the address of, a WebKit view, checking `alive_` so neither touches a
 * view already marked destroyed.
 */
#include "platform/gtk/gtk_webview.hpp"

#include "platform/gtk/gtk_ui.hpp"

namespace norve::gtk {

bool GtkWebViewImpl::evaluate_script(std::string script) {
  if (!alive_.load()) return false;
  // The task keeps the view object alive and checks `alive_` again, because the view may be
  // destroyed between queuing and running. Results and errors are discarded.
  auto run = [self = shared_from_this(), script = std::move(script)] {
    if (!self->alive_.load()) return;
    webkit_web_view_evaluate_javascript(self->view_, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  };
  invoke_on_ui(std::move(run));
  return true;
}

std::string GtkWebViewImpl::url() const {
  if (!alive_.load()) return {};
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

}  // namespace norve::gtk
