#pragma once
// Everything the core asks of the operating system, in one handle.
#include <memory>
#include <string>

#include "platform/event_loop.hpp"
#include "platform/known_folders.hpp"
#include "platform/random.hpp"
#include "platform/webview.hpp"
#include "platform/window.hpp"

namespace norve::platform {

class Platform : public EventLoop, public KnownFolders {
 public:
  // Registers the handler of a custom URI scheme for every web view. Call
  // before the first web view is created.
  virtual void register_protocol(const std::string& scheme, ProtocolHandler handler) = 0;
  // UI thread only. Throw std::runtime_error with the system's text on failure.
  virtual std::shared_ptr<Window> create_window(const WindowSpec& spec) = 0;
  virtual std::shared_ptr<WebView> create_webview(Window& window, WebViewSpec spec) = 0;
  virtual RandomSource& random() = 0;
};

}  // namespace norve::platform
