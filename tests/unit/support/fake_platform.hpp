/*
 * FakePlatform implements the platform interface without a real thread or window: post runs each
 * task inline, so on_ui_thread can answer true for every caller, and exit only records its code.
 * It owns a FakeRandom and a FakeShell and hands out the same objects through the platform
 * accessors and through the test controls, so the code under test and the test share them. Vectors
 * of shared web view and window pointers, plus maps of protocol handlers and folder paths, hold
 * the state that the test controls read back.
 */
#pragma once
// A platform without a window system, for unit tests: tasks posted to the
// "UI thread" run at once on the caller's thread, windows and web views are
// records, and evaluated scripts are kept for inspection.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/fake_shell.hpp"

namespace norve::testing {

// Random bytes from a scripted queue, then a counter.
class FakeRandom : public platform::RandomSource {
 public:
  void fill(std::span<std::uint8_t> out) override;
  void push(std::vector<std::uint8_t> bytes);

 private:
  std::mutex mutex_;
  std::deque<std::uint8_t> queued_;
  std::uint8_t next_ = 1;
};

class FakeWindow : public platform::Window {
 public:
  explicit FakeWindow(platform::WindowSpec spec) : spec_(std::move(spec)) {}
  const std::string& label() const override { return spec_.label; }
  const platform::WindowSpec& spec() const { return spec_; }

 private:
  platform::WindowSpec spec_;
};

class FakeWebView : public platform::WebView {
 public:
  explicit FakeWebView(platform::WebViewSpec spec) : spec_(std::move(spec)) {}
  const std::string& label() const override { return spec_.label; }
  bool evaluate_script(std::string script) override;
  std::string url() const override;

  const platform::WebViewSpec& spec() const { return spec_; }
  std::vector<std::string> scripts() const;
  std::size_t script_count() const;
  void clear_scripts();
  void set_url(std::string url);
  // While false, evaluate_script fails as for a web view that is gone.
  void set_alive(bool alive);

 private:
  platform::WebViewSpec spec_;
  // Mutable so that the const readers scripts, script_count and url can lock it as well.
  mutable std::mutex mutex_;
  std::vector<std::string> evaluated_;
  std::string url_;
  bool alive_ = true;
};

class FakePlatform : public platform::Platform {
 public:
  int run(std::function<void()> on_ready) override;
  // Runs the task before returning, so posted work happens in call order on the caller's thread,
  // and a task that posts another runs it nested inside itself.
  void post(std::function<void()> task) override { task(); }
  // Records the code instead of ending anything; a later call overwrites an earlier one.
  void exit(int code) override { exit_code_ = code; }
  bool on_ui_thread() const override { return true; }

  void register_protocol(const std::string& scheme, platform::ProtocolHandler handler) override;
  std::shared_ptr<platform::Window> create_window(const platform::WindowSpec& spec) override;
  std::shared_ptr<platform::WebView> create_webview(platform::Window& window,
                                                    platform::WebViewSpec spec) override;
  platform::RandomSource& random() override { return random_; }
  platform::Shell& shell() override { return shell_; }
  std::optional<std::string> known_folder(platform::KnownFolder folder) const override;

  // Test controls.
  FakeRandom& fake_random() { return random_; }
  FakeShell& fake_shell() { return shell_; }
  void set_folder(platform::KnownFolder folder, std::optional<std::string> path);
  platform::ProtocolHandler protocol(const std::string& scheme) const;
  std::shared_ptr<FakeWebView> fake_webview(const std::string& label) const;
  std::optional<int> exit_code() const { return exit_code_; }

 private:
  FakeRandom random_;
  FakeShell shell_;
  std::map<std::string, platform::ProtocolHandler> protocols_;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::vector<std::shared_ptr<FakeWebView>> webviews_;
  // The mapped value is itself optional, so set_folder can store a folder with no path as well as
  // one with a path.
  std::map<platform::KnownFolder, std::optional<std::string>> folders_;
  std::optional<int> exit_code_;
};

}  // namespace norve::testing
