/*
 * Turns command replies into scripts that feed a page callback. A small body goes inline into a
 * runCallback call. A larger one is parked in the ChannelDataQueue, and the script makes the page
 * fetch it back through the fetch command, whose handler takes the body out of the queue by the id
 * in a request header. Parking and taking share one mutex, so the queue can be used from several
 * threads; ids come from an atomic counter drawn outside that lock. Channel references in command
 * arguments are parsed here too.
 */
#include "bridge/channel.hpp"

#include "bridge/protocol.hpp"

namespace norve {

namespace {

constexpr std::string_view kRunCallback = "window.__VELTO_INTERNALS__.runCallback(";

// JSON text that goes into a script as it stands; errors carry their value's text.
bool is_direct(const CallReply& body) {
  // A 1023-byte body goes inline and a 1024-byte one is fetched; JSON text goes inline up to and
  // including 8191 bytes.
  if (body.kind() == CallReply::Kind::kBytes) return body.data().size() < kMinFetchedBytes;
  return body.text().size() <= kMaxDirectJson;
}

// The JavaScript expression of a directly delivered body.
std::string direct_value(const CallReply& body) {
  if (body.kind() == CallReply::Kind::kBytes) {
    // Bytes become an array literal wrapped as an ArrayBuffer, e.g. bytes 1 and 2 give new
    // Uint8Array([1,2]).buffer.
    return "new Uint8Array(" + bytes_json(body.data()) + ").buffer";
  }
  return body.text();
}

// The page fetches the parked body, then hands `then_argument` (an expression
// over `response`) to the callback.
std::string fetch_script(std::uint32_t callback, std::uint32_t data_id,
                         std::string_view then_argument) {
  std::string out = "window.__VELTO_INTERNALS__.invoke('";
  out += kFetchCommand;
  out += "', null, { headers: { '";
  out += kChannelIdHeader;
  // With callback 5, data id 7 and argument `response` the result is
  // invoke('plugin:__VELTO_CHANNEL__|fetch', null, { headers: { 'Velto-Channel-Id': '7' }
  // }).then((response) => window.__VELTO_INTERNALS__.runCallback(5,
  // response)).catch(console.error).
  out += "': '" + std::to_string(data_id) + "' } }).then((response) => ";
  out += kRunCallback;
  out += std::to_string(callback) + ", ";
  out += then_argument;
  out += ")).catch(console.error)";
  return out;
}

std::string run_callback(std::uint32_t callback, std::string_view argument) {
  std::string out(kRunCallback);
  out += std::to_string(callback) + ", ";
  out += argument;
  out += ")";
  return out;
}

}  // namespace

std::uint32_t ChannelDataQueue::park(CallReply body) {
  // The id is drawn before the lock is taken, so bodies may enter the map in a different order
  // from their ids.
  std::uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  parked_.insert_or_assign(id, std::move(body));
  return id;
}

std::optional<CallReply> ChannelDataQueue::take(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = parked_.find(id);
  if (it == parked_.end()) return std::nullopt;
  // Erasing the entry means a second take of the same id returns nullopt, which the fetch command
  // reports as "data not found".
  CallReply body = std::move(it->second);
  parked_.erase(it);
  return body;
}

std::string bytes_json(const Bytes& data) {
  std::string out = "[";
  // Each byte takes at most three digits and a comma, and the two brackets are added.
  out.reserve(data.size() * 4 + 2);
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(data[i]);
  }
  out += ']';
  return out;
}

std::string channel_message_script(std::uint32_t callback, std::uint32_t index,
                                   const CallReply& body, ChannelDataQueue& queue) {
  std::string n = std::to_string(index);
  if (is_direct(body)) {
    // For callback 5, index 2 and the JSON text 42 this gives
    // window.__VELTO_INTERNALS__.runCallback(5, { message: 42, index: 2 }).
    return run_callback(callback, "{ message: " + direct_value(body) + ", index: " + n + " }");
  }
  std::uint32_t id = queue.park(body);
  return fetch_script(callback, id, "{ message: response, index: " + n + " }");
}

std::string channel_end_script(std::uint32_t callback, std::uint32_t count) {
  // `count` is the number of messages sent, so the end marker's index is one past the last message
  // index.
  return run_callback(callback, "{ end: true, index: " + std::to_string(count) + " }");
}

std::string reply_channel_script(std::uint32_t callback, const CallReply& body,
                                 ChannelDataQueue& queue) {
  if (is_direct(body)) return run_callback(callback, direct_value(body));
  std::uint32_t id = queue.park(body);
  return fetch_script(callback, id, "response");
}

std::uint32_t parse_channel_ref(const Json& value) {
  std::string text = from_json<std::string>(value);
  std::string_view view(text);
  if (view.starts_with(kChannelPrefix)) {
    // For "__CHANNEL__:12" the text after the prefix parses to 12; a string without the prefix or
    // with bad digits falls through to the throw.
    if (auto id = parse_u32(view.substr(kChannelPrefix.size()))) return *id;
  }
  throw ArgError("invalid channel value `" + text + "`, expected a string in the `" +
                 std::string(kChannelPrefix) + "ID` format");
}

std::uint32_t read_channel_arg(const Args& args, std::string_view key) {
  const Json& value = args.require(key);
  // The get call is made only for its failure: it throws the type error inside the argument
  // wrapper, which parse_channel_ref's own message would not carry.
  if (!value.is_string()) args.get<std::string>(key);  // throws the wrapped type error
  return parse_channel_ref(value);
}

CallReply fetch_channel_data(const CommandCall& call, ChannelDataQueue& queue) {
  auto header = call.headers.get(kChannelIdHeader);
  std::optional<std::uint32_t> id;
  // A header holding non-visible characters is treated like a missing one instead of being parsed.
  if (header && is_visible_header_value(*header)) id = parse_u32(*header);
  if (!id) return CallReply::error("missing channel id header");
  if (auto body = queue.take(*id)) return std::move(*body);
  return CallReply::error("data not found");
}

}  // namespace norve
