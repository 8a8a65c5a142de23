// Channel references ("__CHANNEL__:<u32>") and the fetch command's id
// header. The input is read three ways: as page JSON (any value may arrive
// where a channel is expected), as the text of a JSON string, and as the
// value of the "Velto-Channel-Id" header.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/channel.hpp"
#include "fuzz_check.hpp"

namespace {

using norve::Json;
using norve::fuzz::check;

// What a reference should read as, worked out independently: the prefix,
// one optional "+", then decimal digits whose value fits in 32 bits.
std::optional<std::uint32_t> expected_id(std::string_view text) {
  if (!text.starts_with(norve::kChannelPrefix)) return std::nullopt;
  text.remove_prefix(norve::kChannelPrefix.size());
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

void check_reference(const Json& value) {
  std::optional<std::uint32_t> expected;
  if (value.is_string()) expected = expected_id(value.get_ref<const std::string&>());
  try {
    std::uint32_t id = norve::parse_channel_ref(value);
    check(expected == id, "a reference reads as its id", value.dump());
  } catch (const norve::ArgError& e) {
    check(!expected, "every well-formed reference is read", value.dump());
    check(norve::fuzz::is_utf8(e.what()), "reference errors are valid UTF-8", e.what());
  }

  // The same value as a command argument.
  const norve::CallBody body = Json{{"channel", value}};
  const norve::Args args(body, "fuzz");
  try {
    std::uint32_t id = norve::read_channel_arg(args, "channel");
    check(expected == id, "an argument reads as the reference's id", value.dump());
  } catch (const norve::ArgError& e) {
    check(!expected, "every well-formed argument is read", value.dump());
    check(norve::fuzz::is_utf8(e.what()), "argument errors are valid UTF-8", e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = norve::fuzz::as_text(data, size);
  if (auto json = norve::fuzz::page_json(text)) check_reference(*json);
  check_reference(Json(norve::utf8_lossy(text)));

  // The fetch command with the input as its id header: one body is parked
  // under id 0, so "0" (and "+0") take it and everything else is refused.
  norve::ChannelDataQueue queue;
  queue.park(norve::CallReply::json_text("[1,2,3]"));
  norve::CommandCall call;
  call.command = std::string(norve::kFetchCommand);
  call.headers.add(std::string(norve::kChannelIdHeader), std::string(text));
  norve::CallReply reply = norve::fetch_channel_data(call, queue);
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  bool is_zero = !digits.empty() && digits.find_first_not_of('0') == std::string_view::npos;
  check(reply.ok() == is_zero, "only id 0 finds the parked body", text);
  return 0;
}
