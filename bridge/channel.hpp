#pragma once
// Channels: ordered streams of messages from a command to one page callback.
// Small messages are delivered as a script; large ones are parked in the
// channel data queue and fetched by the page with one protocol call.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/args.hpp"
#include "runtime/call.hpp"

namespace norve {

// Parked message bodies, one queue per application. Ids count up from 0.
class ChannelDataQueue {
 public:
  // Parks `body` (JSON text or bytes) and returns its data id.
  std::uint32_t park(CallReply body);
  // Removes and returns the body parked under `id`; a body is taken once.
  std::optional<CallReply> take(std::uint32_t id);

 private:
  std::atomic<std::uint32_t> next_id_{0};
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, CallReply> parked_;
};

inline constexpr std::string_view kFetchCommand = "plugin:__VELTO_CHANNEL__|fetch";
inline constexpr std::string_view kChannelIdHeader = "Velto-Channel-Id";
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Direct delivery limits: JSON texts up to this many bytes, byte bodies
// shorter than the other; anything larger is parked and fetched.
inline constexpr std::size_t kMaxDirectJson = 8191;
inline constexpr std::size_t kMinFetchedBytes = 1024;

// The script that delivers message `index` of the channel whose page callback
// is `callback`. Large bodies are parked in `queue`.
std::string channel_message_script(std::uint32_t callback, std::uint32_t index,
                                   const CallReply& body, ChannelDataQueue& queue);
// The end marker after `count` messages.
std::string channel_end_script(std::uint32_t callback, std::uint32_t count);
// A one-message reply channel: the same delivery without index or end marker.
std::string reply_channel_script(std::uint32_t callback, const CallReply& body,
                                 ChannelDataQueue& queue);

// Reads a channel reference "__CHANNEL__:<u32>" (a leading "+" allowed).
// Throws ArgError with "invalid type: ..., expected a string" for a value that
// is not a string, and with "invalid channel value `{value}`, expected a
// string in the `__CHANNEL__:ID` format" for a malformed string; neither text
// carries the argument wrapper.
std::uint32_t parse_channel_ref(const Json& value);
// Reads argument `key` as a channel reference: missing keys, bytes bodies and
// non-strings fail in the argument wrapper, malformed strings with the bare
// malformed-channel message.
std::uint32_t read_channel_arg(const Args& args, std::string_view key);

// The fetch command: replies with the body parked under the id in the
// request header "Velto-Channel-Id", or fails with "missing channel id
// header" or "data not found".
CallReply fetch_channel_data(const CommandCall& call, ChannelDataQueue& queue);

// The JSON array of `data`'s byte values: "[1,2,3]".
std::string bytes_json(const Bytes& data);

}  // namespace norve
