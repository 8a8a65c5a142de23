/*
 * FakeWindowSystem runs a real UI thread, started by its constructor and joined by its destructor.
 * The thread takes posted tasks from a locked queue and runs them one at a time in posting order,
 * holding them back while paused. The mode decides at posting time whether work is queued, dropped
 * or refused. Reads of window state, monitors, the cursor and web view bounds go through
 * note_access, which counts every read made from any other thread.
 */
#include "support/fake_window_system.hpp"

namespace norve::testing {

void FakeWindowState::set_maximized(bool value) {
  note_access();
  maximized = value;
  ++maximize_changes;
}

void FakeWindowState::note_access() const {
  system_.note_access();
}

FakeBoundsWebView::FakeBoundsWebView(std::string label)
    : FakeWebView([&] {
        platform::WebViewSpec spec;
        spec.label = std::move(label);
        return spec;
      }()) {}

std::optional<platform::PhysicalRect> FakeBoundsWebView::bounds() const {
  if (system) system->note_access();
  return bounds_value;
}

FakeWindowSystem::FakeWindowSystem() {
  ui_ = std::thread([this] { loop(); });
  std::unique_lock lock(mutex_);
  // Waits until loop has stored its thread id, so on_ui_thread answers correctly from the first
  // post on.
  wake_.wait(lock, [this] { return ui_id_ != std::thread::id(); });
}

FakeWindowSystem::~FakeWindowSystem() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Clearing the pause lets a paused loop drain its queue and return, so join cannot hang.
    paused_ = false;
  }
  wake_.notify_all();
  ui_.join();
}

void FakeWindowSystem::loop() {
  std::unique_lock lock(mutex_);
  ui_id_ = std::this_thread::get_id();
  wake_.notify_all();
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (!paused_ && !queue_.empty()); });
    // The wait ends only when stopping or when a task can run, so an empty queue here means
    // stopping; tasks still queued at shutdown are run first.
    if (queue_.empty() || paused_) return;  // stopping with nothing left to run
    auto task = std::move(queue_.front());
    queue_.pop_front();
    // The mutex is released while the task runs, so the task or a test thread can post, pause or
    // resume without deadlocking.
    lock.unlock();
    task();
    // The task and what it captured are destroyed before the lock is taken again.
    task = nullptr;
    lock.lock();
  }
}

void FakeWindowSystem::post(std::function<void()> task) {
  if (mode_.load() == Mode::kDrop) return;  // `task` is destroyed unrun
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_all();
}

bool FakeWindowSystem::on_ui_thread() const {
  return std::this_thread::get_id() == ui_id_;
}

void FakeWindowSystem::run_on_ui(std::function<void()> task) {
  if (mode_.load() == Mode::kRefuse) throw platform::UiCallError(platform::kUiSendFailed);
  Platform::run_on_ui(std::move(task));
}

std::shared_ptr<platform::WindowQueries> FakeWindowSystem::find_window(const std::string& label) {
  note_access();
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::string> FakeWindowSystem::window_labels() const {
  note_access();
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

std::vector<platform::Monitor> FakeWindowSystem::monitors() const {
  note_access();
  return monitor_list;
}

std::optional<platform::FractionalPosition> FakeWindowSystem::cursor_position() const {
  note_access();
  return cursor;
}

std::shared_ptr<FakeWindowState> FakeWindowSystem::add_window(const std::string& label) {
  auto window = std::make_shared<FakeWindowState>(*this);
  windows_[label] = window;
  return window;
}

void FakeWindowSystem::pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void FakeWindowSystem::resume() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  wake_.notify_all();
}

void FakeWindowSystem::note_access() const {
  if (!on_ui_thread()) ++off_thread_reads_;
}

}  // namespace norve::testing
