/*
 * Builds the script text the host evaluates in the page to answer a call on the message route.
 * fallback_reply_script picks the delivery by reply kind: object, array and byte replies may go
 * through reply_channel_script, and everything else becomes a runCallback script from
 * callback_script, whose argument comes from callback_argument.
 */
#include "bridge/reply.hpp"

namespace norve {

namespace {

bool is_object_or_array(std::string_view json_text) {
  return !json_text.empty() && (json_text.front() == '{' || json_text.front() == '[');
}

}  // namespace

namespace reply_detail {

std::string callback_argument(std::string_view json_text, std::size_t max_embedding) {
  // Texts up to kMinJsonParseLength characters, and texts that are not objects or arrays (strings,
  // numbers, empty text), stay a plain literal; a text of exactly that length stays literal too.
  if (json_text.size() <= kMinJsonParseLength || !is_object_or_array(json_text)) {
    return std::string(json_text);
  }
  // Every backslash and single quote is escaped so that the text survives
  // the single-quoted string literal unchanged.
  std::string escaped;
  escaped.reserve(json_text.size() + json_text.size() / 8);
  for (char c : json_text) {
    if (c == '\\' || c == '\'') escaped += '\\';
    escaped += c;
    // The limit is checked as the escaped text grows, so an oversized text is given up early and
    // returned unescaped as a literal.
    if (escaped.size() > max_embedding) return std::string(json_text);
  }
  return "JSON.parse('" + escaped + "')";
}

}  // namespace reply_detail

std::string callback_script(std::uint32_t id, std::string_view json_text) {
  return "window.__VELTO_INTERNALS__.runCallback(" + std::to_string(id) + ", " +
         reply_detail::callback_argument(json_text, kMaxJsonParseEmbedding) + ")";
}

std::string fallback_reply_script(const CommandCall& call, bool custom_protocol_blocked,
                                  const CallReply& reply, ChannelDataQueue& queue) {
  // The fetch command itself, and a page blocked from the custom protocol, never get a channel.
  const bool channel_capable = call.command != kFetchCommand && !custom_protocol_blocked;
  switch (reply.kind()) {
    case CallReply::Kind::kJson:
      if (channel_capable && is_object_or_array(reply.text())) {
        return reply_channel_script(call.callback, reply, queue);
      }
      return callback_script(call.callback, reply.text());
    case CallReply::Kind::kBytes:
      if (channel_capable) return reply_channel_script(call.callback, reply, queue);
      return callback_script(call.callback, bytes_json(reply.data()));
    case CallReply::Kind::kError:
    default:
      return callback_script(call.error, reply.text());
  }
}

}  // namespace norve
