#pragma once
// A fake platform with a window system: a real UI thread that runs posted
// tasks in order, windows whose state the test sets, monitors and a cursor.
// Every window read is checked to happen on that UI thread.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_platform.hpp"

namespace norve::testing {

class FakeWindowSystem;

// The state of one fake window; the test sets the fields before a call.
class FakeWindowState : public platform::WindowQueries {
 public:
  explicit FakeWindowState(const FakeWindowSystem& system) : system_(system) {}

  double scale = 1.0;
  platform::PhysicalRect inner, outer;
  bool fullscreen = false, minimized = false, maximized = false, focused = false, decorated = false,
       resizable = false, maximizable = false, minimizable = false, closable = false,
       visible = false, enabled = false, always_on_top = false;
  std::string window_title;
  platform::Theme window_theme = platform::Theme::kLight;
  int maximize_changes = 0;  // calls of set_maximized

  double scale_factor() const override { return read(scale); }
  platform::PhysicalRect inner_bounds() const override { return read(inner); }
  platform::PhysicalRect outer_bounds() const override { return read(outer); }
  bool is_fullscreen() const override { return read(fullscreen); }
  bool is_minimized() const override { return read(minimized); }
  bool is_maximized() const override { return read(maximized); }
  bool is_focused() const override { return read(focused); }
  bool is_decorated() const override { return read(decorated); }
  bool is_resizable() const override { return read(resizable); }
  bool is_maximizable() const override { return read(maximizable); }
  bool is_minimizable() const override { return read(minimizable); }
  bool is_closable() const override { return read(closable); }
  bool is_visible() const override { return read(visible); }
  bool is_enabled() const override { return read(enabled); }
  bool is_always_on_top() const override { return read(always_on_top); }
  std::string title() const override { return read(window_title); }
  platform::Theme theme() const override { return read(window_theme); }
  void set_maximized(bool value) override;

 private:
  template <class T>
  const T& read(const T& field) const {
    note_access();
    return field;
  }
  void note_access() const;
  const FakeWindowSystem& system_;
};

// A web view whose bounds the test sets; nothing while `bounds_value` is empty.
class FakeBoundsWebView : public FakeWebView {
 public:
  explicit FakeBoundsWebView(std::string label);
  std::optional<platform::PhysicalRect> bounds_value;
  std::optional<platform::PhysicalRect> bounds() const override;
  const FakeWindowSystem* system = nullptr;
};

class FakeWindowSystem : public FakePlatform {
 public:
  // How the UI thread treats posted work.
  enum class Mode {
    kRun,     // runs every task in order
    kDrop,    // destroys every task without running it
    kRefuse,  // takes no work at all, as a loop that is shutting down
  };

  FakeWindowSystem();
  ~FakeWindowSystem() override;

  void post(std::function<void()> task) override;
  bool on_ui_thread() const override;
  void run_on_ui(std::function<void()> task) override;
  std::shared_ptr<platform::WindowQueries> find_window(const std::string& label) override;
  std::vector<std::string> window_labels() const override;
  std::vector<platform::Monitor> monitors() const override;
  std::optional<platform::FractionalPosition> cursor_position() const override;

  // Test controls; set before the calls that read them.
  std::shared_ptr<FakeWindowState> add_window(const std::string& label);
  std::vector<platform::Monitor> monitor_list;
  std::optional<platform::FractionalPosition> cursor;
  void set_mode(Mode mode) { mode_.store(mode); }
  // While paused, the UI thread holds its queued tasks.
  void pause();
  void resume();
  // Window-system reads that happened off the UI thread.
  int off_thread_reads() const { return off_thread_reads_.load(); }
  void note_access() const;

 private:
  void loop();

  std::map<std::string, std::shared_ptr<FakeWindowState>> windows_;
  std::atomic<Mode> mode_{Mode::kRun};
  mutable std::atomic<int> off_thread_reads_{0};

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool paused_ = false;
  bool stopping_ = false;
  std::thread ui_;
  std::thread::id ui_id_;
};

}  // namespace norve::testing
