/*
 * Ties a page callback to a shared State. Every copy of a ChannelEnd points at that State, and
 * each send reserves an index from its counter and builds its script with the Host's channel data
 * queue. When the last copy lets go of the State, its destructor sends the end marker with the
 * final count.
 */
#include "bridge/channel_end.hpp"

#include "bridge/channel.hpp"
#include "bridge/host.hpp"
#include "runtime/app.hpp"
#include "runtime/plugin.hpp"

namespace norve {

namespace {

// Evaluates `script` in `webview` of `app`; false when either is gone.
bool evaluate(App& app, const std::string& webview, std::string script) {
  auto target = app.webview(webview);
  return target && target->evaluate_script(std::move(script));
}

}  // namespace

ChannelEnd::ChannelEnd(const std::shared_ptr<App>& app, std::string webview, std::uint32_t id)
    : state_(std::make_shared<State>()) {
  state_->app = app;
  state_->webview = std::move(webview);
  state_->id = id;
}

ChannelEnd::State::~State() {
  auto owner = app.lock();
  if (!owner) return;
  // This runs only while the application still exists; the counter then holds the number of
  // indexes handed out.
  evaluate(*owner, webview, channel_end_script(id, counter.load()));
}

bool ChannelEnd::send(const CallReply& body) const {
  // The index is taken before the application and Host are checked, so a send that fails still
  // consumes it.
  std::uint32_t index = state_->counter.fetch_add(1);
  auto app = state_->app.lock();
  if (!app) return false;
  Host* host = app->state<Host>();
  if (!host) return false;
  return evaluate(*app, state_->webview,
                  channel_message_script(state_->id, index, body, host->channel_data()));
}

ChannelEnd read_channel(const Invocation& inv, const Args& args, std::string_view key) {
  return ChannelEnd(inv.app, inv.webview_label, read_channel_arg(args, key));
}

}  // namespace norve
