#pragma once
// The running bridge: creates the configured windows with their scripts,
// serves the two call routes, checks the invoke key, asks the gate and
// dispatches to the command families.
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/channel.hpp"
#include "permissions/gate.hpp"
#include "runtime/app.hpp"
#include "runtime/context.hpp"

namespace norve {

struct HostOptions {
  OriginConfig origin;
  std::string os_name = "linux";
  std::string path_separator = "/";
  std::string path_delimiter = ":";
  bool devtools = false;  // the engine's inspector (development build)
};

class Host {
 public:
  Host(App& app, AppContext context, HostOptions options);

  // The host of a built application (it is kept as the application's state).
  static Host& of(App& app) { return *app.state<Host>(); }

  // Registers the ipc protocol with the platform. Call before any web view exists.
  void install();
  // Creates every window of the settings whose `create` is set, with its web
  // view. UI thread. Throws std::runtime_error with the platform's text.
  void create_configured_windows();

  // The protocol route: one request to the ipc scheme.
  void serve_protocol(const std::string& webview, platform::ProtocolRequest request,
                      platform::ProtocolResponder respond);
  // The fallback route: one string posted by a page.
  void serve_message(const std::string& webview, const std::string& message,
                     const std::string& document_url);
  // Gate and dispatch of one parsed call from `webview`. The routes check
  // the invoke key before they get here (each answers a bad key its own way).
  void dispatch(CommandCall call, const std::string& webview, Responder responder);

  const AppContext& context() const { return context_; }
  const Gate& gate() const { return gate_; }
  ChannelDataQueue& channel_data() { return *channel_data_; }

 private:
  void create_window(const WindowSettings& settings);
  void hold_unanswered(platform::ProtocolResponder respond);

  App& app_;
  AppContext context_;
  HostOptions options_;
  Gate gate_;
  std::shared_ptr<ChannelDataQueue> channel_data_;
  std::string transport_script_;

  // Requests that carried a wrong invoke key are never answered; they are
  // held (up to a bound) so that the engine does not answer them for us.
  std::mutex unanswered_mutex_;
  std::deque<platform::ProtocolResponder> unanswered_;
};

}  // namespace norve
