/*
 * Keeps host objects alive under random 32-bit ids, grouped into one HandleTable per web view
 * label, one per window label and one for the application. HandleTables::of finds or creates the
 * set stored as app state. webview and window create tables lazily under the map mutex, while a
 * table's entries are reached only through a Locked view that holds that table's own mutex. close
 * searches the web view, window and application tables in that order.
 */
#include "commands/handles.hpp"

#include <array>
#include <cstring>

#include "runtime/app.hpp"
#include "runtime/plugin.hpp"

namespace norve {

std::string bad_handle_message(std::uint32_t rid) {
  return "The resource id " + std::to_string(rid) + " is invalid.";
}

std::uint32_t HandleTable::draw() {
  std::array<std::uint8_t, 4> bytes{};
  random_->fill(bytes);
  std::uint32_t value = 0;
  // The four random bytes are copied into the integer in the machine's byte order, so any value,
  // zero included, can come out.
  std::memcpy(&value, bytes.data(), bytes.size());
  return value;
}

std::uint32_t HandleTable::Locked::insert(HandleKind kind, std::shared_ptr<void> object) {
  std::uint32_t rid = table_->draw();
  while (table_->entries_.contains(rid)) rid = table_->draw();
  table_->entries_.emplace(rid, Entry{kind, std::move(object)});
  return rid;
}

std::shared_ptr<void> HandleTable::Locked::find(std::uint32_t rid, HandleKind kind) const {
  const Entry* e = entry(rid);
  if (e == nullptr || e->kind != kind) return nullptr;
  return e->object;
}

const HandleTable::Entry* HandleTable::Locked::entry(std::uint32_t rid) const {
  auto it = table_->entries_.find(rid);
  return it == table_->entries_.end() ? nullptr : &it->second;
}

std::optional<HandleTable::Entry> HandleTable::Locked::remove(std::uint32_t rid) {
  auto it = table_->entries_.find(rid);
  if (it == table_->entries_.end()) return std::nullopt;
  Entry entry = std::move(it->second);
  table_->entries_.erase(it);
  return entry;
}

namespace {

HandleTable& table_in(std::map<std::string, std::unique_ptr<HandleTable>>& tables,
                      const std::string& label, platform::RandomSource& random) {
  // operator[] adds an empty slot for a new label, which is filled at once. The table's address
  // stays fixed because the map owns it through unique_ptr, so returned references survive later
  // insertions.
  auto& slot = tables[label];
  if (!slot) slot = std::make_unique<HandleTable>(random);
  return *slot;
}

}  // namespace

HandleTable& HandleTables::webview(const std::string& label) {
  std::lock_guard lock(mutex_);
  return table_in(webviews_, label, random_);
}

HandleTable& HandleTables::window(const std::string& label) {
  std::lock_guard lock(mutex_);
  return table_in(windows_, label, random_);
}

void HandleTables::drop_webview(const std::string& label) {
  // gone is declared before the guard, so it is destroyed after the guard: the dropped table and
  // its objects are freed once the map mutex is released.
  std::unique_ptr<HandleTable> gone;
  std::lock_guard lock(mutex_);
  if (auto it = webviews_.find(label); it != webviews_.end()) {
    gone = std::move(it->second);
    webviews_.erase(it);
  }
}

void HandleTables::drop_window(const std::string& label) {
  std::unique_ptr<HandleTable> gone;
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) {
    gone = std::move(it->second);
    windows_.erase(it);
  }
}

bool HandleTables::close(std::uint32_t rid, const std::string& webview_label,
                         const std::string& window_label) {
  // Each removal happens under its table's lock alone; the released object
  // ends here, after the lock is let go.
  if (auto entry = webview(webview_label).remove(rid)) return true;
  if (auto entry = window(window_label).remove(rid)) return true;
  if (auto entry = app().remove(rid)) return true;
  return false;
}

HandleTables& HandleTables::of(App& app) {
  // Created once; App::state is itself locked, the check-and-create below is
  // guarded so that two first users agree on one set of tables.
  static std::mutex create_mutex;
  std::lock_guard lock(create_mutex);
  // A second caller finds the tables the first one stored, so every user gets the same set.
  if (auto* tables = app.state<HandleTables>()) return *tables;
  auto tables = std::make_shared<HandleTables>(app.platform().random());
  app.manage(tables);
  return *tables;
}

HandleTable& webview_table(const Invocation& inv) {
  return HandleTables::of(*inv.app).webview(inv.webview_label);
}

}  // namespace norve
