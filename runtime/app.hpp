#pragma once
// The application: the builder that assembles it and the shared handle that
// every command, thread and web view uses afterwards.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/platform.hpp"
#include "runtime/plugin.hpp"
#include "runtime/worker_pool.hpp"

namespace norve {

class App;

// Runs once with the running application, after the configured windows exist.
// Returns an error text, or an empty string for success.
using SetupHook = std::function<std::string(const std::shared_ptr<App>&)>;

class AppBuilder {
 public:
  // Draws the run's invoke key from `random`.
  explicit AppBuilder(platform::RandomSource& random);

  AppBuilder& setup(SetupHook hook) {
    hook_ = std::move(hook);
    return *this;
  }
  AppBuilder& plugin(std::shared_ptr<Plugin> plugin) {
    plugins_.add(std::move(plugin));
    return *this;
  }
  AppBuilder& invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
  }

  const std::string& invoke_key() const { return invoke_key_; }
  const SetupHook& hook() const { return hook_; }
  PluginRegistry& plugins() { return plugins_; }
  const CommandHandler& handler() const { return handler_; }

 private:
  std::string invoke_key_;
  SetupHook hook_;
  PluginRegistry plugins_;
  CommandHandler handler_;
};

// The thread-safe application handle.
class App : public std::enable_shared_from_this<App> {
 public:
  App(platform::Platform& platform, AppBuilder&& builder, unsigned workers = 2);
  ~App();

  platform::Platform& platform() { return platform_; }
  const std::string& invoke_key() const { return invoke_key_; }
  const PluginRegistry& plugins() const { return plugins_; }
  const CommandHandler& handler() const { return handler_; }
  const SetupHook& setup_hook() const { return hook_; }
  WorkerPool& workers() { return workers_; }

  // Web views by label.
  void add_webview(std::shared_ptr<platform::WebView> webview, std::string window_label);
  std::shared_ptr<platform::WebView> webview(const std::string& label) const;
  // The label of the window that hosts the web view, or empty.
  std::string window_of(const std::string& webview_label) const;
  std::vector<std::shared_ptr<platform::WebView>> webviews() const;

  // Shared state owned by the application, one object per type.
  template <class T>
  void manage(std::shared_ptr<T> state) {
    std::lock_guard lock(state_mutex_);
    state_[typeid(T)] = std::static_pointer_cast<void>(std::move(state));
  }
  template <class T>
  T* state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(typeid(T));
    return it == state_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Asks the event loop to end the process with `code`.
  void exit(int code) { platform_.exit(code); }

 private:
  platform::Platform& platform_;
  std::string invoke_key_;
  PluginRegistry plugins_;
  CommandHandler handler_;
  SetupHook hook_;

  mutable std::mutex webviews_mutex_;
  struct WebViewEntry {
    std::shared_ptr<platform::WebView> webview;
    std::string window_label;
  };
  std::vector<WebViewEntry> webviews_;

  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> state_;

  WorkerPool workers_;  // last: joined first, while the rest still exists
};

// Takes the invocation's responder and runs `task` with it on the worker
// pool. The task is handed a plain reference to the application: the pool is
// its last member and finishes its tasks while the rest still exists, and a
// task must never hold the application's last reference (the application
// would then end on its own worker, which cannot join itself).
void answer_on_worker(Invocation& inv, std::function<void(App&, Responder&)> task);

}  // namespace norve
