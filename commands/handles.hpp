#pragma once
// Handle tables: host objects that outlive a call (images, menus, menu items),
// held for the page under random unsigned 32-bit ids. One table per web view,
// one per window and one for the application, each under its own lock.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/random.hpp"
#include "runtime/call.hpp"

namespace norve {

class App;
struct Invocation;

enum class HandleKind { kImage, kMenu, kSubmenu, kMenuItem, kCheck, kIcon, kPredefined };

// "The resource id {rid} is invalid."
std::string bad_handle_message(std::uint32_t rid);

class HandleTable {
 public:
  struct Entry {
    HandleKind kind;
    std::shared_ptr<void> object;
  };

  explicit HandleTable(platform::RandomSource& random) : random_(&random) {}

  // Access to the table while its lock is held; taken through lock().
  class Locked {
   public:
    // Draws ids from the random source until one is free (0 included), then
    // inserts `object` under it.
    std::uint32_t insert(HandleKind kind, std::shared_ptr<void> object);
    // The object under `rid` if it is of `kind`, else nullptr.
    std::shared_ptr<void> find(std::uint32_t rid, HandleKind kind) const;
    template <class T>
    std::shared_ptr<T> find_as(std::uint32_t rid, HandleKind kind) const {
      return std::static_pointer_cast<T>(find(rid, kind));
    }
    // The entry under `rid` whatever its kind, or nullptr.
    const Entry* entry(std::uint32_t rid) const;
    // Takes the entry out, or nothing when `rid` is absent.
    std::optional<Entry> remove(std::uint32_t rid);
    std::size_t size() const { return table_->entries_.size(); }

   private:
    friend class HandleTable;
    explicit Locked(HandleTable& table) : table_(&table), guard_(table.mutex_) {}
    HandleTable* table_;
    std::unique_lock<std::mutex> guard_;
  };

  Locked lock() { return Locked(*this); }

  // One-operation helpers, each under one hold of the lock.
  std::uint32_t insert(HandleKind kind, std::shared_ptr<void> object) {
    return lock().insert(kind, std::move(object));
  }
  template <class T>
  std::shared_ptr<T> find_as(std::uint32_t rid, HandleKind kind) {
    return lock().find_as<T>(rid, kind);
  }
  std::optional<Entry> remove(std::uint32_t rid) { return lock().remove(rid); }

 private:
  std::uint32_t draw();

  platform::RandomSource* random_;
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, Entry> entries_;
};

// Every table of one application, created on first use.
class HandleTables {
 public:
  explicit HandleTables(platform::RandomSource& random) : random_(random) {}

  HandleTable& webview(const std::string& label);
  HandleTable& window(const std::string& label);
  HandleTable& app() { return app_table_; }
  // Drops a table with everything in it (its web view or window went away).
  void drop_webview(const std::string& label);
  void drop_window(const std::string& label);

  // Removes `rid` from the web view's table, else the window's, else the
  // application's, taking one table's lock at a time. Returns whether it was
  // found; the object is released after every lock is let go.
  bool close(std::uint32_t rid, const std::string& webview, const std::string& window);

  // The tables of `app`, created with the application's random source on
  // first use.
  static HandleTables& of(App& app);

 private:
  platform::RandomSource& random_;
  std::mutex mutex_;  // guards the two maps, not the tables' contents
  std::map<std::string, std::unique_ptr<HandleTable>> webviews_;
  std::map<std::string, std::unique_ptr<HandleTable>> windows_;
  HandleTable app_table_{random_};
};

// The calling web view's table.
HandleTable& webview_table(const Invocation& inv);

}  // namespace norve
