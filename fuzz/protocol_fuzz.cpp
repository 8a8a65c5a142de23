// The call protocol's request parser. The input reads like a raw request so
// that seeds can be written by hand:
//   <method> <uri>\n
//   <name>: <value>\n        (any number of header lines)
//   \n
//   <body>                    (the remaining bytes, as they are)
// A header line without ':' is a header with an empty value; "\r" and other
// bytes stay in names and values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/media_type.hpp"
#include "bridge/protocol.hpp"
#include "fuzz_check.hpp"

namespace {

using norve::fuzz::check;

norve::platform::ProtocolRequest read_request(std::string_view text) {
  norve::platform::ProtocolRequest request;
  auto line = [&text]() {
    auto nl = text.find('\n');
    std::string_view out = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    return out;
  };
  std::string_view first = line();
  auto space = first.find(' ');
  request.method = std::string(first.substr(0, space));
  if (space != std::string_view::npos) request.uri = std::string(first.substr(space + 1));
  while (!text.empty()) {
    std::string_view header = line();
    if (header.empty()) break;
    auto colon = header.find(':');
    std::string_view value;
    if (colon != std::string_view::npos) {
      value = header.substr(colon + 1);
      if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    }
    request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
  }
  request.body.assign(text.begin(), text.end());
  return request;
}

bool is_visible_ascii(std::string_view text) {
  return norve::is_visible_header_value(text);
}

// A media type read back from its own text is the same media type.
void check_media_type_round_trip(std::string_view value) {
  auto media = norve::MediaType::parse(value);
  if (!media) return;
  std::string text = media->to_string();
  auto again = norve::MediaType::parse(text);
  check(again.has_value(), "a media type's text parses", text);
  check(again->type == media->type && again->subtype == media->subtype &&
            again->params == media->params,
        "a media type's text reads back as the same media type", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto request = read_request(norve::fuzz::as_text(data, size));
  for (const auto& [name, value] : request.headers) check_media_type_round_trip(value);

  auto parsed = norve::parse_call_request(request);
  if (auto* failure = std::get_if<std::string>(&parsed)) {
    check(!failure->empty(), "a refused request says why");
    check(norve::fuzz::is_one_line(*failure), "the failure text is one line", *failure);
    check(norve::fuzz::is_utf8(*failure), "the failure text is valid UTF-8", *failure);
    norve::text_error(*failure);
    return 0;
  }

  const norve::CommandCall& call = std::get<norve::CommandCall>(parsed);
  check(norve::fuzz::is_utf8(call.command), "the command is valid UTF-8", call.command);
  check(is_visible_ascii(call.invoke_key), "the invoke key is visible ASCII", call.invoke_key);
  check(is_visible_ascii(call.caller_url), "the caller URL is visible ASCII", call.caller_url);
  if (const auto* bytes = std::get_if<norve::Bytes>(&call.body)) {
    check(*bytes == request.body, "a bytes body is the request body as it came");
    norve::encode_reply(norve::CallReply::bytes(*bytes));
  } else {
    // Bodies that parsed as JSON can be sent back as a reply.
    norve::encode_reply(norve::CallReply::json(std::get<norve::Json>(call.body)));
  }
  return 0;
}
