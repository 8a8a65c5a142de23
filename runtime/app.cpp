/*
 * Assembles the App from an AppBuilder and keeps its web views. The constructor moves the
 * builder's plugins and copies its handler, hook and invoke key. Each web view is stored with its
 * window label under one mutex, and lookups scan by label. answer_on_worker moves the responder
 * into a shared holder so the pool's task stays copyable.
 */
#include "runtime/app.hpp"

#include <algorithm>

#include "runtime/invoke_key.hpp"

namespace norve {

// The invoke key is drawn before the default hook and handler are installed.
AppBuilder::AppBuilder(platform::RandomSource& random) : invoke_key_(make_invoke_key(random)) {
  // Without an installed hook the start-up hook does nothing and succeeds.
  hook_ = [](const std::shared_ptr<App>&) { return std::string(); };
  // Without an installed handler no application command is taken.
  handler_ = [](Invocation&) { return false; };
}

// The builder's plugin registry is moved from; the worker pool is built last in declaration order.
App::App(platform::Platform& platform, AppBuilder&& builder, unsigned workers)
    : platform_(platform),
      invoke_key_(builder.invoke_key()),
      plugins_(std::move(builder.plugins())),
      handler_(builder.handler()),
      hook_(builder.hook()),
      workers_(workers) {}

App::~App() = default;

void App::add_webview(std::shared_ptr<platform::WebView> webview, std::string window_label) {
  std::lock_guard lock(webviews_mutex_);
  webviews_.push_back({std::move(webview), std::move(window_label)});
}

std::shared_ptr<platform::WebView> App::webview(const std::string& label) const {
  std::lock_guard lock(webviews_mutex_);
  // The first entry with the label wins; add_webview does not refuse a duplicate.
  for (const auto& entry : webviews_)
    if (entry.webview->label() == label) return entry.webview;
  return nullptr;
}

std::string App::window_of(const std::string& webview_label) const {
  std::lock_guard lock(webviews_mutex_);
  for (const auto& entry : webviews_)
    if (entry.webview->label() == webview_label) return entry.window_label;
  return {};
}

std::vector<std::shared_ptr<platform::WebView>> App::webviews() const {
  std::lock_guard lock(webviews_mutex_);
  std::vector<std::shared_ptr<platform::WebView>> out;
  out.reserve(webviews_.size());
  // The list is copied under the lock, so callers can iterate it without holding the mutex.
  for (const auto& entry : webviews_) out.push_back(entry.webview);
  return out;
}

void answer_on_worker(Invocation& inv, std::function<void(App&, Responder&)> task) {
  // A raw pointer is captured rather than a shared one, so the task never holds the application's
  // last reference.
  App* app = inv.app.get();
  // The pool's tasks are copyable, the responder is not.
  auto responder = std::make_shared<Responder>(std::move(inv.responder));
  app->workers().post([app, responder, task = std::move(task)] { task(*app, *responder); });
}

}  // namespace norve
