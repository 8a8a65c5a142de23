#pragma once
// Running work on the GTK (UI) thread.
#include <functional>
#include <future>
#include <optional>
#include <type_traits>

namespace norve::gtk {

// Queues `task` on the UI thread's main context; runs it at once when called
// on the UI thread.
void invoke_on_ui(std::function<void()> task);

bool on_ui_thread();

// Runs `fn` on the UI thread and waits for its result. Never call it from the
// UI thread's own callbacks with a lock held that the UI thread may need.
template <class F>
auto call_on_ui(F fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_ui_thread()) return fn();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  invoke_on_ui([promise, fn = std::move(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        promise->set_value();
      } else {
        promise->set_value(fn());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return future.get();
}

}  // namespace norve::gtk
