/*
 * Test doubles for the platform layer. FakeRandom hands out queued bytes and then a counting
 * sequence, and FakeWebView records evaluated scripts along with a settable URL and liveness flag.
 * FakePlatform creates and keeps these fakes, stores protocol handlers and folder paths, and runs
 * the ready callback at once. FakeRandom and FakeWebView lock a mutex on every access;
 * FakePlatform does not lock.
 */
#include "support/fake_platform.hpp"

namespace norve::testing {

// Queued bytes are used first, in push order; once they run out, next_ supplies each remaining
// byte and increments, so the sequence continues across calls.
void FakeRandom::fill(std::span<std::uint8_t> out) {
  std::lock_guard lock(mutex_);
  for (auto& byte : out) {
    if (!queued_.empty()) {
      byte = queued_.front();
      queued_.pop_front();
    } else {
      byte = next_++;
    }
  }
}

void FakeRandom::push(std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  queued_.insert(queued_.end(), bytes.begin(), bytes.end());
}

// A webview marked dead returns false and does not record the script.
bool FakeWebView::evaluate_script(std::string script) {
  std::lock_guard lock(mutex_);
  if (!alive_) return false;
  evaluated_.push_back(std::move(script));
  return true;
}

// Until set_url stores a non-empty value, the URL is the one from the creation spec; setting it
// back to empty restores that fallback.
std::string FakeWebView::url() const {
  std::lock_guard lock(mutex_);
  return url_.empty() ? spec_.url : url_;
}

// Returns a copy taken under the lock, so callers can inspect it while other threads keep adding
// scripts.
std::vector<std::string> FakeWebView::scripts() const {
  std::lock_guard lock(mutex_);
  return evaluated_;
}

std::size_t FakeWebView::script_count() const {
  std::lock_guard lock(mutex_);
  return evaluated_.size();
}

void FakeWebView::clear_scripts() {
  std::lock_guard lock(mutex_);
  evaluated_.clear();
}

void FakeWebView::set_url(std::string url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
}

void FakeWebView::set_alive(bool alive) {
  std::lock_guard lock(mutex_);
  alive_ = alive;
}

// on_ready runs synchronously before run returns; the exit code is 0 unless one was set.
int FakePlatform::run(std::function<void()> on_ready) {
  on_ready();
  return exit_code_.value_or(0);
}

void FakePlatform::register_protocol(const std::string& scheme, platform::ProtocolHandler handler) {
  // Registering a scheme again replaces the earlier handler.
  protocols_[scheme] = std::move(handler);
}

std::shared_ptr<platform::Window> FakePlatform::create_window(const platform::WindowSpec& spec) {
  auto window = std::make_shared<FakeWindow>(spec);
  windows_.push_back(window);
  return window;
}

std::shared_ptr<platform::WebView> FakePlatform::create_webview(platform::Window&,
                                                                platform::WebViewSpec spec) {
  auto webview = std::make_shared<FakeWebView>(std::move(spec));
  webviews_.push_back(webview);
  return webview;
}

// An explicitly set folder returns that value, which may be nullopt to simulate a missing folder;
// otherwise the path is "/fake/" plus the enum's integer value, such as "/fake/3".
std::optional<std::string> FakePlatform::known_folder(platform::KnownFolder folder) const {
  auto it = folders_.find(folder);
  if (it != folders_.end()) return it->second;
  return "/fake/" + std::to_string(static_cast<int>(folder));
}

void FakePlatform::set_folder(platform::KnownFolder folder, std::optional<std::string> path) {
  folders_[folder] = std::move(path);
}

// An unregistered scheme yields a default-constructed handler.
platform::ProtocolHandler FakePlatform::protocol(const std::string& scheme) const {
  auto it = protocols_.find(scheme);
  return it == protocols_.end() ? platform::ProtocolHandler() : it->second;
}

// Searches in creation order and returns the first webview with that label, or nullptr when none
// has it.
std::shared_ptr<FakeWebView> FakePlatform::fake_webview(const std::string& label) const {
  for (const auto& w : webviews_)
    if (w->label() == label) return w;
  return nullptr;
}

}  // namespace norve::testing
