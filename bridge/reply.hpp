#pragma once
// Replies on the message route: the host answers a call by evaluating a
// script in the page that runs the call's callback.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/channel.hpp"
#include "runtime/call.hpp"

namespace norve {

// Object and array texts longer than this are handed to JSON.parse, which
// the engine reads faster than an equally long literal.
inline constexpr std::size_t kMinJsonParseLength = 10240;
// The longest escaped text that JSON.parse embedding may produce; beyond it
// the engine could not hold the string, and the text stays a literal.
inline constexpr std::size_t kMaxJsonParseEmbedding = 1073741821;

// "window.__VELTO_INTERNALS__.runCallback({id}, {argument})" where the
// argument is `json_text`, or JSON.parse('...') of it for long objects and
// arrays.
std::string callback_script(std::uint32_t id, std::string_view json_text);

// The script that delivers `reply` to the call on the message route. Object,
// array and byte replies go through a reply channel unless the call is the
// fetch command or the page has given up on the protocol; other ok replies run
// the success callback (bytes as a JSON array of numbers), errors the error
// callback.
std::string fallback_reply_script(const CommandCall& call, bool custom_protocol_blocked,
                                  const CallReply& reply, ChannelDataQueue& queue);

namespace reply_detail {
// The callback argument for `json_text` with an adjustable embedding limit.
std::string callback_argument(std::string_view json_text, std::size_t max_embedding);
}  // namespace reply_detail

}  // namespace norve
