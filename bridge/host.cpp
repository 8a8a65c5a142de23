/*
 * Connects the platform's web views to the command handlers. install registers the "ipc" scheme,
 * and create_window builds each window and web view with the bridge scripts and a message
 * callback. Both routes, serve_protocol for ipc requests and serve_message for posted strings,
 * parse a call, check its invoke key and pass it to dispatch. dispatch asks the gate, builds an
 * Invocation and hands it to a plugin or to the app's handler, and every outcome reaches the page
 * through the Responder that the route built. Protocol requests with a wrong key are held
 * unanswered in a bounded deque.
 */
#include "bridge/host.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "bridge/builtin_events.hpp"
#include "bridge/envelope.hpp"
#include "bridge/protocol.hpp"
#include "bridge/reply.hpp"
#include "bridge/script_builder.hpp"
#include "runtime/invoke_key.hpp"
#include "runtime/utf8.hpp"

namespace norve {

namespace {

// Bound on the held responders of wrong-key requests; once a push makes 257, the oldest is
// dropped.
constexpr size_t kMaxUnanswered = 256;
// Commands of the form "plugin:<name>|<command>" are routed to the named plugin instead of the
// app's handler.
constexpr std::string_view kPluginPrefix = "plugin:";

// Copies the window settings field by field and adds the shared default icon; the event sink is
// set by the caller, because it needs the app and the label.
platform::WindowSpec window_spec(const WindowSettings& s, const platform::Rgba& icon) {
  platform::WindowSpec spec;
  spec.label = s.label;
  spec.title = s.title;
  spec.width = s.width;
  spec.height = s.height;
  spec.x = s.x;
  spec.y = s.y;
  spec.min_width = s.min_width;
  spec.min_height = s.min_height;
  spec.max_width = s.max_width;
  spec.max_height = s.max_height;
  spec.center = s.center;
  spec.resizable = s.resizable;
  spec.decorations = s.decorations;
  spec.visible = s.visible;
  spec.focus = s.focus;
  spec.maximized = s.maximized;
  spec.fullscreen = s.fullscreen;
  spec.always_on_top = s.always_on_top;
  spec.skip_taskbar = s.skip_taskbar;
  spec.icon = icon;
  return spec;
}

// The CommandCall fields a reply needs, without the body.
CommandCall reply_address(const CommandCall& call) {
  CommandCall out;
  out.command = call.command;
  out.callback = call.callback;
  out.error = call.error;
  return out;
}

}  // namespace

// gate_ is built from context_ and options_, so it relies on those members being declared before
// it in the class. The transport script is built once and shared by every window.
Host::Host(App& app, AppContext context, HostOptions options)
    : app_(app),
      context_(std::move(context)),
      options_(std::move(options)),
      gate_(context_.permissions, options_.origin),
      channel_data_(std::make_shared<ChannelDataQueue>()),
      transport_script_(build_transport_script(app.invoke_key(), options_.os_name)) {}

void Host::install() {
  // The handler captures this, so the Host must outlive the platform's protocol registration.
  app_.platform().register_protocol(
      "ipc", [this](const std::string& webview, platform::ProtocolRequest request,
                    platform::ProtocolResponder respond) {
        serve_protocol(webview, std::move(request), std::move(respond));
      });
}

void Host::create_configured_windows() {
  for (const auto& window : context_.settings.windows) {
    // Windows whose create flag is unset are skipped.
    if (window.create) create_window(window);
  }
}

void Host::create_window(const WindowSettings& settings) {
  auto& platform = app_.platform();
  auto window_settings = window_spec(settings, context_.default_window_icon);
  window_settings.events = window_event_sink(app_, settings.label);
  auto window = platform.create_window(window_settings);
  // The window-created event fires before its web view exists.
  announce_window_created(app_, settings.label);

  BridgeConfig config;
  config.window_label = settings.label;
  config.webview_label = settings.label;
  config.os_name = options_.os_name;
  config.use_https_scheme = settings.use_https_scheme;
  config.freeze_prototype = context_.settings.freeze_prototype;
  config.global_page_api = context_.settings.global_page_api;
  // Plugin scripts keep the order of plugins().all(), and a plugin with an empty page script adds
  // nothing.
  for (const auto& plugin : app_.plugins().all()) {
    std::string script = plugin->page_script();
    if (!script.empty()) config.plugin_scripts.push_back(std::move(script));
  }
  config.page_api_scripts = context_.page_api_scripts;

  platform::WebViewSpec spec;
  spec.label = settings.label;
  if (settings.url.kind == WindowUrl::Kind::kExternal) {
    spec.url = settings.url.value;
  } else {
    spec.url = "velto://localhost/" + settings.url.value;
  }
  // The post-message script is injected before all bridge scripts.
  spec.scripts.push_back(ipc_post_message_script());
  for (auto& script : build_bridge_scripts(config, transport_script_))
    spec.scripts.push_back(std::move(script.text));
  // Without an explicit directory, the local data folder plus the app identifier is used; if the
  // platform knows no such folder, this throws.
  if (settings.data_directory) {
    spec.data_directory = *settings.data_directory;
  } else {
    auto local = platform.known_folder(platform::KnownFolder::kLocalData);
    if (!local) throw std::runtime_error("unknown path");
    spec.data_directory = *local + "/" + context_.settings.identifier;
  }
  spec.browser_args = settings.additional_browser_args;
  spec.user_agent = settings.user_agent;
  const char* automation = std::getenv("VELTO_WEBVIEW_AUTOMATION");
  // Automation is on only when the variable is exactly "true".
  spec.automation = automation && std::string_view(automation) == "true";
  // A per-window devtools setting overrides the host-wide option.
  spec.devtools = settings.devtools.value_or(options_.devtools);
  spec.drag_drop = settings.drag_drop_enabled;
  if (settings.drag_drop_enabled) spec.drop_events = drop_event_sink(app_, settings.label);
  spec.zoom_hotkeys = settings.zoom_hotkeys_enabled;
  spec.incognito = settings.incognito;
  // The label is copied so the message callback does not refer to settings.
  std::string label = settings.label;
  spec.on_message = [this, label](const std::string& message, const std::string& url) {
    serve_message(label, message, url);
  };
  auto webview = platform.create_webview(*window, std::move(spec));
  // After this, app_.webview(label) finds the view, which both routes require before they serve a
  // call.
  app_.add_webview(std::move(webview), settings.label);
  announce_webview_created(app_, settings.label);
}

void Host::serve_protocol(const std::string& webview, platform::ProtocolRequest request,
                          platform::ProtocolResponder respond) {
  // Preflight requests are answered before any other check.
  if (request.method == "OPTIONS") return respond(options_response());
  if (request.method != "POST") return respond(method_not_allowed());
  if (webview.empty() || !app_.webview(webview))
    return respond(text_error("failed to acquire webview reference"));

  auto parsed = parse_call_request(request);
  if (auto* failure = std::get_if<std::string>(&parsed)) return respond(text_error(*failure));
  auto& call = std::get<CommandCall>(parsed);
  // A wrong key gets no reply at all: the responder is held rather than called, after logging.
  if (!invoke_key_equals(call.invoke_key, app_.invoke_key())) {
    std::fprintf(stderr, "refused a call of %s from web view %s: wrong invoke key\n",
                 log_text(call.command).c_str(), log_text(webview).c_str());
    hold_unanswered(std::move(respond));
    return;
  }
  // Errors as well as results go through encode_reply, so a rejected call still answers 200 with
  // Velto-Response set to "error".
  Responder responder([respond](CallReply reply) { respond(encode_reply(reply)); }, call.command);
  dispatch(std::move(call), webview, std::move(responder));
}

void Host::serve_message(const std::string& webview, const std::string& message,
                         const std::string& document_url) {
  auto target = app_.webview(webview);
  // Messages naming an unknown web view are dropped without any reply.
  if (!target) return;
  auto parsed = parse_envelope(message, document_url);
  if (auto* failure = std::get_if<std::string>(&parsed)) {
    // A malformed envelope is reported in the page's console only; no callback is answered.
    target->evaluate_script(console_error_script(*failure));
    return;
  }
  auto& envelope = std::get<Envelope>(parsed);
  if (!invoke_key_equals(envelope.call.invoke_key, app_.invoke_key())) {
    std::fprintf(stderr, "refused a message call of %s from web view %s: wrong invoke key\n",
                 log_text(envelope.call.command).c_str(), log_text(webview).c_str());
    return;
  }
  // The reply holds only a weak pointer, so a pending call does not keep the web view alive; a
  // reply arriving after the view is gone is discarded.
  std::weak_ptr<platform::WebView> weak = target;
  auto address = reply_address(envelope.call);
  bool blocked = envelope.custom_protocol_blocked;
  // The lambda keeps its own shared reference to the channel data queue that it passes to the
  // reply script.
  auto queue = channel_data_;
  Responder responder(
      [weak, address, blocked, queue](CallReply reply) {
        auto view = weak.lock();
        if (!view) return;
        view->evaluate_script(fallback_reply_script(address, blocked, reply, *queue));
      },
      envelope.call.command);
  dispatch(std::move(envelope.call), webview, std::move(responder));
}

void Host::dispatch(CommandCall call, const std::string& webview, Responder responder) {
  std::string window = app_.window_of(webview);
  GateDecision decision = gate_.authorize(call.command, window, webview, call.caller_url);
  // The refusal goes back through the route's own responder, so each route words it in its own
  // reply format.
  if (!decision.allowed) {
    responder.reject(decision.refusal);
    return;
  }

  Invocation inv;
  // shared_from_this requires that the App is owned by a shared_ptr.
  inv.app = app_.shared_from_this();
  inv.window_label = std::move(window);
  inv.webview_label = webview;
  inv.grants = std::move(decision.grants);
  inv.responder = std::move(responder);
  inv.call = std::move(call);
  // key refers into inv.call, which is not moved again below, so it stays valid for the prefix
  // check.
  const std::string& key = inv.call.command;

  try {
    // E.g. "plugin:fs|read|x": rest is "fs|read|x", the plugin is "fs" and the command "read",
    // with text after a second "|" dropped. Without any "|", the command is empty.
    if (key.starts_with(kPluginPrefix)) {
      std::string_view rest = std::string_view(inv.call.command).substr(kPluginPrefix.size());
      auto bar = rest.find('|');
      std::string plugin_name(rest.substr(0, bar));
      std::string_view command;
      if (bar != std::string_view::npos) {
        command = rest.substr(bar + 1);
        command = command.substr(0, command.find('|'));
      }
      inv.command = std::string(command);
      Plugin* plugin = app_.plugins().find(plugin_name);
      if (!plugin) {
        inv.responder.reject("plugin " + plugin_name + " not found");
        return;
      }
      // A false return means the plugin has no such command.
      if (!plugin->invoke(inv)) inv.responder.reject("Command " + inv.command + " not found");
    } else {
      inv.command = inv.call.command;
      // The app handler likewise returns false for an unknown command.
      if (!app_.handler()(inv)) inv.responder.reject("Command " + inv.call.command + " not found");
    }
  } catch (const std::exception& e) {
    // Argument readers throw their (already worded) message.
    inv.responder.reject(e.what());
  }
}

void Host::hold_unanswered(platform::ProtocolResponder respond) {
  // Declared outside the lock scope, so the evicted responder is destroyed only after the mutex is
  // released.
  platform::ProtocolResponder oldest;
  {
    std::lock_guard lock(unanswered_mutex_);
    unanswered_.push_back(std::move(respond));
    if (unanswered_.size() <= kMaxUnanswered) return;
    oldest = std::move(unanswered_.front());
    unanswered_.pop_front();
  }
  // Releasing the oldest lets the platform close it without a reply body.
}

}  // namespace norve
