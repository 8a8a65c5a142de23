#pragma once
// Command families and the registry that dispatches calls to them.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/call.hpp"
#include "runtime/grant.hpp"
#include "runtime/responder.hpp"

namespace norve {

class App;

// One call on its way to a command, after the gate let it through.
struct Invocation {
  std::shared_ptr<App> app;
  CommandCall call;
  std::string command;  // the name within the family (after "|"), or the whole key
  std::string window_label;
  std::string webview_label;
  std::vector<CommandGrant> grants;
  Responder responder;
};

// A command family such as "window" or "opener".
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Page script run in every document (wrapped in a function), or empty.
  virtual std::string page_script() const { return {}; }
  // Called once when the application is built.
  virtual void setup(App&) {}
  // Takes the invocation and answers it (now or later, through its
  // responder), or returns false without touching it when the family does
  // not know `inv.command`.
  virtual bool invoke(Invocation& inv) = 0;
};

// A family answered from a table of handlers keyed by exact command name.
class CommandTable : public Plugin {
 public:
  using Handler = std::function<void(Invocation&)>;
  explicit CommandTable(std::string name, std::string script = {})
      : name_(std::move(name)), script_(std::move(script)) {}
  CommandTable& on(std::string command, Handler handler) {
    handlers_[std::move(command)] = std::move(handler);
    return *this;
  }
  std::string name() const override { return name_; }
  std::string page_script() const override { return script_; }
  bool invoke(Invocation& inv) override {
    auto it = handlers_.find(inv.command);
    if (it == handlers_.end()) return false;
    it->second(inv);
    return true;
  }

 private:
  std::string name_;
  std::string script_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

// The application's own (un-prefixed) commands.
using CommandHandler = std::function<bool(Invocation&)>;

// Registered families in registration order.
class PluginRegistry {
 public:
  void add(std::shared_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }
  Plugin* find(std::string_view name) const {
    for (const auto& p : plugins_)
      if (p->name() == name) return p.get();
    return nullptr;
  }
  const std::vector<std::shared_ptr<Plugin>>& all() const { return plugins_; }

 private:
  std::vector<std::shared_ptr<Plugin>> plugins_;
};

}  // namespace norve
