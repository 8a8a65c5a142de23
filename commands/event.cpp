/*
 * Implements the "event" command family as a Plugin that dispatches by command name to the
 * application's EventTable, which setup installs. Each handled command reads its named arguments,
 * calls listen, unlisten, emit or emit_to on that table, and resolves the responder. Names it does
 * not handle return false.
 */
#include "commands/event.hpp"

#include <stdexcept>

#include "bridge/events.hpp"
#include "bridge/script_builder.hpp"
#include "runtime/app.hpp"

namespace norve {

namespace {

class EventPlugin : public Plugin {
 public:
  // The page script is built once per plugin instance; page_script returns a copy of it each time.
  EventPlugin() : script_(event_plugin_script()) {}

  std::string name() const override { return "event"; }
  std::string page_script() const override { return script_; }
  void setup(App& app) override { install_event_table(app); }

  bool invoke(Invocation& inv) override {
    const std::string& command = inv.command;
    if (command == "listen") {
      Args args(inv.call.body, command);
      auto event = args.get<EventName>("event");
      auto target = args.get<EventAddress>("target");
      auto handler = args.get<std::uint32_t>("handler");
      // listen needs the calling web view so the table can deliver to it. A missing view throws
      // before anything is registered.
      auto view = inv.app->webview(inv.webview_label);
      if (!view) throw std::runtime_error("webview not found");
      // The new listener id is the reply, and the page later passes it back as eventId to
      // unlisten.
      ListenerId id = table(inv).listen(*view, event.value, target, handler);
      inv.responder.resolve(id);
    } else if (command == "unlisten") {
      Args args(inv.call.body, command);
      auto event = args.get<EventName>("event");
      auto id = args.get<ListenerId>("eventId");
      table(inv).unlisten(event.value, id);
      inv.responder.resolve(nullptr);
    } else if (command == "emit") {
      Args args(inv.call.body, command);
      auto event = args.get<EventName>("event");
      Json payload = payload_of(args);
      table(inv).emit(event.value, payload);
      inv.responder.resolve(nullptr);
    } else if (command == "emit_to") {
      Args args(inv.call.body, command);
      auto target = args.get<EventAddress>("target");
      auto event = args.get<EventName>("event");
      Json payload = payload_of(args);
      table(inv).emit_to(target, event.value, payload);
      inv.responder.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }

 private:
  static EventTable& table(Invocation& inv) {
    auto* table = event_table(*inv.app);
    // Command handling relies on an event table being present on the app; without one every
    // command throws here instead of touching a null table.
    if (!table) throw std::runtime_error("the event family is not registered");
    return *table;
  }

  // The optional payload: any JSON, null when absent.
  static Json payload_of(const Args& args) {
    return args.get_optional<Json>("payload").value_or(Json(nullptr));
  }

  std::string script_;
};

}  // namespace

std::shared_ptr<Plugin> make_event_plugin() {
  return std::make_shared<EventPlugin>();
}

}  // namespace norve
