/*
 * Checks event names, converts listener targets to and from JSON, decides which page listeners an
 * emit reaches, and builds the page scripts that register listeners and deliver events. EventTable
 * records each page listener under its web view label and event name once the registration script
 * has run. An emit first validates the name and serialises the payload; then, under the table's
 * lock, it sends each web view one delivery script naming the ids its filter accepts, and
 * afterwards it calls the host listeners. The application holds the table as managed state,
 * installed once and found by type.
 */
#include "bridge/events.hpp"

#include <charconv>

#include <stdexcept>

#include "bridge/script_builder.hpp"
#include "bridge/unicode_alnum.hpp"
#include "runtime/app.hpp"
#include "runtime/utf8.hpp"

namespace norve {

namespace {

using Kind = EventAddress::Kind;

// The reader tries kinds in this order; a Kind left out of this list could not be read.
constexpr Kind kAllKinds[] = {Kind::kAny,    Kind::kAnyLabel, Kind::kApp,
                              Kind::kWindow, Kind::kWebview,  Kind::kWebviewWindow};

bool has_label(Kind kind) {
  // Any and App carry no label: to_json omits it and the reader does not ask for it.
  return kind != Kind::kAny && kind != Kind::kApp;
}

// The name check of host-side emits.
void check_host_name(std::string_view event) {
  if (!is_valid_event_name(event)) {
    throw std::invalid_argument(
        "only alphanumeric, '-', '/', ':', '_' permitted for event names: " + std::string(event));
  }
}

// The payload as JSON text, or std::runtime_error when it cannot be written
// (a string that is not UTF-8).
std::string payload_text(const Json& payload) {
  try {
    // dump throws on a string that is not valid UTF-8, and the rethrow turns that into the emit's
    // runtime_error.
    return payload.dump();
  } catch (const Json::exception& e) {
    throw std::runtime_error(std::string("failed to serialize the event payload: ") + e.what());
  }
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    // An ill-formed byte decodes as U+FFFD, a symbol, and so fails.
    char32_t cp = utf8_next(name, i);
    // utf8_next has already moved i past the code point, so continue goes on to the next one.
    if (cp == '-' || cp == '/' || cp == ':' || cp == '_') continue;
    if (!is_unicode_alphanumeric(cp)) return false;
  }
  return true;
}

EventName JsonReader<EventName>::read(const Json& v) {
  std::string name = JsonReader<std::string>::read(v);
  // A bad name from a command argument gives this argument error, whereas host emits throw
  // std::invalid_argument.
  if (!is_valid_event_name(name)) throw ArgError(std::string(kEventNameMessage));
  return EventName{std::move(name)};
}

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::kAny:
      return "Any";
    case Kind::kAnyLabel:
      return "AnyLabel";
    case Kind::kApp:
      return "App";
    case Kind::kWindow:
      return "Window";
    case Kind::kWebview:
      return "Webview";
    case Kind::kWebviewWindow:
      return "WebviewWindow";
  }
  // Reached only when `kind` holds a value outside the listed enumerators.
  return "Any";
}

Json EventAddress::to_json() const {
  Json out = Json::object();
  out["kind"] = std::string(kind_name(kind));
  if (has_label(kind)) out["label"] = label;
  return out;
}

EventAddress JsonReader<EventAddress>::read(const Json& v) {
  if (!v.is_object()) {
    args_detail::throw_invalid_type(v, "internally tagged enum EventAddress");
  }
  auto kind_it = v.find("kind");
  if (kind_it == v.end()) throw ArgError("missing field `kind`");
  if (!kind_it->is_string()) args_detail::throw_invalid_type(*kind_it, "variant identifier");
  const auto& kind_text = kind_it->get_ref<const std::string&>();
  for (Kind kind : kAllKinds) {
    if (kind_name(kind) != kind_text) continue;
    // A label sent with Any or App is ignored.
    EventAddress out{kind, {}};
    if (has_label(kind)) {
      auto label_it = v.find("label");
      if (label_it == v.end()) throw ArgError("missing field `label`");
      out.label = JsonReader<std::string>::read(*label_it);
    }
    return out;
  }
  throw ArgError("unknown variant `" + kind_text +
                 "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
                 "`WebviewWindow`");
}

bool emit_target_matches(const EventAddress& target, const EventAddress& listener) {
  if (target.kind == Kind::kAny || listener.kind == Kind::kAny) return true;
  if (target.kind == Kind::kApp) return listener.kind == Kind::kApp;
  // Past the Any and App cases both targets carry labels, and different labels do not match. E.g.
  // an emit to Window "main" reaches listeners AnyLabel "main" and Window "main", but not
  // WebviewWindow "main" or Window "other".
  if (listener.kind == Kind::kApp || target.label != listener.label) return false;
  switch (target.kind) {
    case Kind::kAnyLabel:
      return true;  // AnyLabel, Window, Webview, WebviewWindow
    case Kind::kWindow:
    case Kind::kWebview:
    case Kind::kWebviewWindow:
      return listener.kind == Kind::kAnyLabel || listener.kind == target.kind;
    default:
      return false;
  }
}

bool window_event_matches(std::string_view label, const EventAddress& listener) {
  // Unlike emit_target_matches, built-in window events do not reach AnyLabel or App listeners.
  if (listener.kind == Kind::kAny) return true;
  return (listener.kind == Kind::kWindow || listener.kind == Kind::kWebviewWindow) &&
         listener.label == label;
}

bool webview_event_matches(std::string_view label, const EventAddress& listener) {
  if (listener.kind == Kind::kAny) return true;
  return (listener.kind == Kind::kWebview || listener.kind == Kind::kWebviewWindow) &&
         listener.label == label;
}

std::string listener_registration_script(std::string_view event, ListenerId id,
                                         const EventAddress& target, std::uint32_t handler) {
  const std::string registry = "window['" + std::string(kListenersObject) + "']";
  const std::string entry = registry + "['" + std::string(event) + "']";
  std::string js = "(function () {\n";
  js += "  if (" + registry + " === void 0) {\n";
  // A property defined this way is neither writable nor configurable, so the registry object stays
  // in place once it has been created.
  js += "    Object.defineProperty(window, '" + std::string(kListenersObject) +
        "', { value: Object.create(null) });\n  }\n";
  js += "  if (" + entry + " === void 0) {\n";
  js += "    Object.defineProperty(" + registry + ", '" + std::string(event) +
        "', { value: Object.create(null) });\n  }\n";
  // Each listener entry, unlike the registry and per-event objects, is configurable, so the page
  // can delete it.
  js += "  Object.defineProperty(" + entry + ", '" + std::to_string(id) + "', {\n";
  js += "    value: { target: " + target.to_json().dump() +
        ", handlerId: " + std::to_string(handler) + " }, configurable: true });\n";
  js += "})()";
  return js;
}

std::string event_delivery_script(std::string_view event, std::string_view payload_json,
                                  const std::vector<ListenerId>& ids) {
  std::string js;
  // A rough size: the fixed text plus the event and payload, and up to ten digits and a comma per
  // id.
  js.reserve(96 + event.size() + payload_json.size() + ids.size() * 11);
  js += "(function () { const fn = window['";
  js += kListenersFunction;
  js += "']; fn && fn({event: '";
  js += event;
  js += "', payload: ";
  js += payload_json;
  js += "}, [";
  // Written straight into the script: a JSON array of the ids.
  char digits[16];
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) js += ',';
    // A 32-bit id has at most ten digits, so the sixteen-byte buffer is enough.
    auto end = std::to_chars(digits, digits + sizeof digits, ids[i]).ptr;
    js.append(digits, end);
  }
  js += "]) })()";
  return js;
}

EventTable::EventTable(WebViewLookup lookup) : lookup_(std::move(lookup)) {}

ListenerId EventTable::listen(platform::WebView& webview, const std::string& event,
                              const EventAddress& target, std::uint32_t handler) {
  ListenerId id = next_id_.fetch_add(1);
  // The page's registry entry exists before the host can deliver to it.
  if (!webview.evaluate_script(listener_registration_script(event, id, target, handler))) {
    throw std::runtime_error("failed to evaluate a script in web view `" + webview.label() +
                             "`: it can no longer run scripts");
  }
  std::lock_guard lock(mutex_);
  webviews_[webview.label()][event].emplace(id, target);
  return id;
}

void EventTable::unlisten(const std::string& event, ListenerId id) {
  std::lock_guard lock(mutex_);
  for (auto& [label, events] : webviews_) {
    auto it = events.find(event);
    if (it == events.end()) continue;
    it->second.erase(id);
    // Empty event maps are dropped, so that web view gets no more delivery scripts for the event;
    // the label entry itself remains.
    if (it->second.empty()) events.erase(it);
  }
}

void EventTable::listen_host(std::string event, HostListener listener) {
  std::lock_guard lock(mutex_);
  // The multimap keeps every listener added under a name, duplicates included, in the order they
  // were added.
  host_listeners_.emplace(std::move(event), std::move(listener));
}

void EventTable::emit(std::string_view event, const Json& payload) {
  emit_filtered(
      event, payload, [](const EventAddress&) { return true; }, true);
}

void EventTable::emit_to(const EventAddress& target, std::string_view event, const Json& payload) {
  // Host listeners hear emits to Any or App; labelled targets reach only pages.
  bool host = target.kind == Kind::kAny || target.kind == Kind::kApp;
  emit_filtered(
      event, payload,
      [&target](const EventAddress& listener) { return emit_target_matches(target, listener); },
      host);
}

void EventTable::emit_to_window(std::string_view window, std::string_view event,
                                const Json& payload) {
  // Built-in window and web view events skip host listeners.
  emit_filtered(
      event, payload,
      [window](const EventAddress& listener) { return window_event_matches(window, listener); },
      false);
}

void EventTable::emit_to_webview(std::string_view webview, std::string_view event,
                                 const Json& payload) {
  emit_filtered(
      event, payload,
      [webview](const EventAddress& listener) { return webview_event_matches(webview, listener); },
      false);
}

void EventTable::emit_filtered(std::string_view event, const Json& payload,
                               const ListenerFilter& filter, bool host_listeners) {
  check_host_name(event);
  // Both checks run before the lock is taken, so a bad name or payload delivers nothing to anyone.
  const std::string payload_json = payload_text(payload);

  std::vector<HostListener> host;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [label, events] : webviews_) {
      auto it = events.find(event);
      if (it == events.end() || it->second.empty()) continue;
      auto view = lookup_(label);
      if (!view) continue;  // the web view is gone: nobody to deliver to
      std::vector<ListenerId> ids;
      ids.reserve(it->second.size());
      for (const auto& [id, target] : it->second)
        if (filter(target)) ids.push_back(id);
      // A web view with listeners of the event gets a script even when the filter leaves no ids. A
      // failure throws inside the loop, so web views later in label order get nothing and the host
      // listeners are not called.
      if (!view->evaluate_script(event_delivery_script(event, payload_json, ids))) {
        throw std::runtime_error("failed to evaluate a script in web view `" + label +
                                 "`: it can no longer run scripts");
      }
    }
    if (host_listeners) {
      auto [first, last] = host_listeners_.equal_range(event);
      // The listeners are copied here so the calls below run on this copy after the lock is
      // released.
      for (auto it = first; it != last; ++it) host.push_back(it->second);
    }
  }
  // Outside the lock: a host listener may emit or listen itself.
  for (const auto& listener : host) listener(payload);
}

bool EventTable::listens(std::string_view event, const ListenerFilter& filter) const {
  std::lock_guard lock(mutex_);
  for (const auto& [label, events] : webviews_) {
    auto it = events.find(event);
    if (it == events.end()) continue;
    for (const auto& [id, target] : it->second)
      if (filter(target)) return true;
  }
  return false;
}

bool EventTable::holds_close(std::string_view window) const {
  // Only Window and WebviewWindow targets with this label count; an Any listener still receives
  // the event but does not hold the window open.
  return listens(builtin_event::kCloseRequested, [window](const EventAddress& listener) {
    return (listener.kind == Kind::kWindow || listener.kind == Kind::kWebviewWindow) &&
           listener.label == window;
  });
}

EventTable* event_table(App& app) {
  return app.state<EventTable>();
}

EventTable& install_event_table(App& app) {
  // Repeated calls return the same table.
  if (auto* existing = app.state<EventTable>()) return *existing;
  // The application owns the table, so the table never outlives it.
  App* owner = &app;
  // The lookup asks the application for the web view by label on each emit, so web views created
  // later are found.
  auto table = std::make_shared<EventTable>(
      [owner](const std::string& label) { return owner->webview(label); });
  app.manage(table);
  return *table;
}

void emit_event(App& app, std::string_view event, const Json& payload) {
  auto* table = event_table(app);
  // Without an installed table nothing is emitted, and the failure reaches the caller.
  if (!table) throw std::runtime_error("the event family is not registered");
  table->emit(event, payload);
}

}  // namespace norve
