#pragma once
// The UI thread's event loop.
#include <functional>

namespace norve::platform {

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Runs the loop on the calling (UI) thread; `on_ready` runs once the loop
  // is up. Returns the code the loop was asked to exit with.
  virtual int run(std::function<void()> on_ready) = 0;
  // Queues `task` to run on the UI thread. Safe from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Asks the loop to end with `code`. Safe from any thread.
  virtual void exit(int code) = 0;
  virtual bool on_ui_thread() const = 0;
};

}  // namespace norve::platform
