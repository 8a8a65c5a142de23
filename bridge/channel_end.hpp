#pragma once
// The host end of a channel: the page callback it feeds, the web view that
// holds that callback, and the message counter that every copy shares. The
// end marker goes to the page when the last copy is released.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/args.hpp"
#include "runtime/call.hpp"
#include "runtime/json.hpp"

namespace norve {

class App;
struct Invocation;

class ChannelEnd {
 public:
  // Binds callback `id` in the web view labelled `webview` of `app`. The end
  // does not keep the application alive: once it is gone, sends fail and the
  // end marker is skipped.
  ChannelEnd(const std::shared_ptr<App>& app, std::string webview, std::uint32_t id);

  std::uint32_t id() const { return state_->id; }
  const std::string& webview() const { return state_->webview; }
  // Messages sent so far through any copy.
  std::uint32_t sent() const { return state_->counter.load(); }

  // Delivers one message (JSON text or bytes; an error reply's text goes as
  // JSON). Safe from any thread. Returns false when the web view cannot
  // evaluate scripts any more; the message index is used up either way.
  bool send(const CallReply& body) const;
  bool send_json(const Json& value) const { return send(CallReply::json(value)); }

 private:
  struct State {
    std::weak_ptr<App> app;
    std::string webview;
    std::uint32_t id = 0;
    std::atomic<std::uint32_t> counter{0};
    ~State();
  };
  std::shared_ptr<State> state_;
};

// Reads argument `key` of the call as a channel bound to the calling web view.
// Failures are those of read_channel_arg.
ChannelEnd read_channel(const Invocation& inv, const Args& args, std::string_view key);

}  // namespace norve
