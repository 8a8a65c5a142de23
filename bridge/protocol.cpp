/*
 * Turns an ipc POST into a CommandCall and builds every response of the protocol route.
 * parse_call_request reads the path, content type and headers in a fixed order and returns the
 * first failure as text, which the host sends back through text_error. All response builders pass
 * through with_cors, so each carries the same CORS headers and exposes Velto-Response.
 */
#include "bridge/protocol.hpp"

#include "bridge/json_text.hpp"
#include "bridge/media_type.hpp"
#include "runtime/url.hpp"

namespace norve {

namespace {

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kTextPlain = "text/plain";

// The path of an absolute URI: from the first "/" after the authority up to
// the query or fragment. "ipc://localhost/a%7Cb?x" gives "/a%7Cb".
std::string_view uri_path(std::string_view uri) {
  std::size_t start = 0;
  if (auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    start = uri.find('/', scheme_end + 3);
    if (start == std::string_view::npos) return {};
  }
  std::string_view rest = uri.substr(start);
  return rest.substr(0, rest.find_first_of("?#"));
}

// Reads a required header value that must be tab and visible ASCII.
// `missing` and `not_string` are the failure texts.
std::variant<std::string_view, std::string> visible_header(const Headers& headers,
                                                           std::string_view name,
                                                           std::string_view missing,
                                                           std::string_view not_string) {
  auto value = headers.get(name);
  if (!value) return std::string(missing);
  if (!is_visible_header_value(*value)) return std::string(not_string);
  return *value;
}

platform::ProtocolResponse with_cors(platform::ProtocolResponse response) {
  // Exposing Velto-Response lets the page script read whether a reply is ok or an error.
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", std::string(kHeaderResponse));
  return response;
}

Bytes to_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace

bool is_visible_header_value(std::string_view value) {
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    // Tab passes; other control bytes, DEL and every byte of 128 or more fail.
    if (c != '\t' && (u < 32 || u > 126)) return false;
  }
  return true;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // A lone "+" becomes empty and is refused; leading zeros are accepted.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The value is held in 64 bits and checked after each digit, so "4294967296" fails at its last
    // digit.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::variant<CommandCall, std::string> parse_call_request(
    const platform::ProtocolRequest& request) {
  CommandCall call;
  call.headers = Headers(request.headers);

  // 1. The command: the path without its leading "/", percent-decoded.
  std::string_view path = uri_path(request.uri);
  // E.g. "/plugin:fs%7Cread" gives the command "plugin:fs|read".
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  call.command = percent_decode_lossy(path);

  // 2. The content type. Absent or unreadable values mean raw bytes.
  std::string content_type(kOctetStream);
  std::optional<MediaType> media;
  // A Content-Type value that is not visible ASCII counts as absent, i.e. raw bytes, while a
  // readable value that fails to parse is an error.
  if (auto value = call.headers.get("Content-Type"); value && is_visible_header_value(*value)) {
    media = MediaType::parse(*value);
    if (!media) return std::string("unknown content type");
    // Parameters such as charset do not affect which body reader is chosen.
    content_type = media->essence();
  }

  // 3. The invoke key; its value is checked later by the caller.
  auto key = visible_header(call.headers, kHeaderInvokeKey, "missing Velto-Invoke-Key header",
                            "Velto invoke key header value must be a string");
  if (auto* failure = std::get_if<std::string>(&key)) return std::move(*failure);
  // Copied out, since the view points into the request headers.
  call.invoke_key = std::string(std::get<std::string_view>(key));

  // 4. The caller: the Origin the engine put on the request.
  auto origin = visible_header(call.headers, "Origin", "missing Origin header",
                               "Origin header value must be a string");
  if (auto* failure = std::get_if<std::string>(&origin)) return std::move(*failure);
  // The Origin must parse as a URL, but the text is stored exactly as sent.
  if (!Url::parse(std::get<std::string_view>(origin))) {
    return std::string("Origin header is not a valid URL");
  }
  call.caller_url = std::string(std::get<std::string_view>(origin));

  // 5. and 6. The two callback ids.
  auto callback = visible_header(call.headers, kHeaderCallback, "missing Velto-Callback header",
                                 "Velto callback header value must be a string");
  if (auto* failure = std::get_if<std::string>(&callback)) return std::move(*failure);
  auto callback_id = parse_u32(std::get<std::string_view>(callback));
  if (!callback_id) return std::string("Velto callback header value must be a numeric string");
  call.callback = *callback_id;

  auto error = visible_header(call.headers, kHeaderError, "missing Velto-Error header",
                              "Velto error header value must be a string");
  if (auto* failure = std::get_if<std::string>(&error)) return std::move(*failure);
  auto error_id = parse_u32(std::get<std::string_view>(error));
  if (!error_id) return std::string("Velto error header value must be a numeric string");
  call.error = *error_id;

  // 7. The body by content type.
  if (content_type == kOctetStream) {
    call.body = request.body;
  } else if (content_type == kJson) {
    if (request.body.empty()) {
      // An empty JSON body becomes an empty object rather than a parse error.
      call.body = Json::object();
    } else {
      // The body bytes are read as characters without a copy.
      std::string_view text(reinterpret_cast<const char*>(request.body.data()),
                            request.body.size());
      auto parsed = parse_json_text(text);
      if (auto* failure = std::get_if<std::string>(&parsed)) return std::move(*failure);
      call.body = std::move(std::get<Json>(parsed));
    }
  } else {
    // media is set here, because content_type differs from the octet-stream default only after a
    // successful parse.
    return "content type " + media->to_string() + " is not implemented";
  }
  return call;
}

platform::ProtocolResponse options_response() {
  platform::ProtocolResponse response;
  response.status = 200;
  // The preflight allows any request header, which the custom Velto headers need.
  response.headers.emplace_back("Access-Control-Allow-Headers", "*");
  return with_cors(std::move(response));
}

platform::ProtocolResponse method_not_allowed() {
  platform::ProtocolResponse response;
  response.status = 405;
  response.headers.emplace_back("Content-Type", std::string(kTextPlain));
  response.body = to_bytes("only POST and OPTIONS are allowed");
  return with_cors(std::move(response));
}

platform::ProtocolResponse text_error(std::string_view text) {
  platform::ProtocolResponse response;
  response.status = 500;
  response.headers.emplace_back("Content-Type", std::string(kTextPlain));
  response.body = to_bytes(text);
  return with_cors(std::move(response));
}

platform::ProtocolResponse encode_reply(const CallReply& reply) {
  platform::ProtocolResponse response;
  response.status = 200;
  // Every kind answers with status 200; the page tells ok from error only by Velto-Response.
  switch (reply.kind()) {
    case CallReply::Kind::kJson:
      response.headers.emplace_back("Content-Type", std::string(kJson));
      response.headers.emplace_back(std::string(kHeaderResponse), "ok");
      response.body = to_bytes(reply.text());
      break;
    case CallReply::Kind::kBytes:
      response.headers.emplace_back("Content-Type", std::string(kOctetStream));
      response.headers.emplace_back(std::string(kHeaderResponse), "ok");
      response.body = reply.data();
      break;
    case CallReply::Kind::kError:
      response.headers.emplace_back("Content-Type", std::string(kJson));
      response.headers.emplace_back(std::string(kHeaderResponse), "error");
      response.body = to_bytes(reply.text());
      break;
  }
  return with_cors(std::move(response));
}

}  // namespace norve
