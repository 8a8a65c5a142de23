#pragma once
// Everything the core asks of the operating system, in one handle.
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_loop.hpp"
#include "platform/known_folders.hpp"
#include "platform/menu.hpp"
#include "platform/monitors.hpp"
#include "platform/random.hpp"
#include "platform/shell.hpp"
#include "platform/webview.hpp"
#include "platform/window.hpp"
#include "platform/window_queries.hpp"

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
  // Native menus, or nullptr where the platform has none.
  virtual MenuSystem* menus() { return nullptr; }
  // The desktop shell: default handlers, named programs, the file manager.
  virtual Shell& shell() = 0;

  // Runs `task` on the UI thread and waits until it has run (at once when
  // called there). An exception of the task is rethrown to the caller.
  // Throws UiCallError(kUiSendFailed) when the loop takes no more work and
  // UiCallError(kUiReceiveFailed) when the task was dropped without running.
  // Never call it from the UI thread's callbacks while holding a lock that
  // the UI thread may need.
  virtual void run_on_ui(std::function<void()> task);

  // The window system's windows, monitors and cursor. UI thread only. The
  // defaults describe a platform without a window system: no window, no
  // monitor, no cursor.
  // The open window `label`, or nullptr.
  virtual std::shared_ptr<WindowQueries> find_window(const std::string& label) {
    (void)label;
    return nullptr;
  }
  // The labels of the open windows.
  virtual std::vector<std::string> window_labels() const { return {}; }
  // The monitors in the system's enumeration order.
  virtual std::vector<Monitor> monitors() const { return {}; }
  // The cursor in virtual-screen coordinates, or nothing when the system
  // cannot report it.
  virtual std::optional<FractionalPosition> cursor_position() const { return std::nullopt; }
};

inline void Platform::run_on_ui(std::function<void()> task) {
  if (on_ui_thread()) {
    task();
    return;
  }
  // The posted task owns the promise: if the loop destroys it unrun, the
  // promise breaks and the waiting caller learns that no answer will come.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  post([done = std::move(done), task = std::move(task)] {
    try {
      task();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  try {
    finished.get();
  } catch (const std::future_error&) {
    throw UiCallError(kUiReceiveFailed);
  }
}

}  // namespace norve::platform
