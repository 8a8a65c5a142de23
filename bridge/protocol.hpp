#pragma once
// The host side of the call protocol `ipc`: a page POSTs one call to
// "ipc://localhost/<percent-encoded command>" with its callback ids and the
// invoke key in headers, and receives the reply as the response.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/webview.hpp"
#include "runtime/call.hpp"

namespace norve {

inline constexpr std::string_view kHeaderCallback = "Velto-Callback";
inline constexpr std::string_view kHeaderError = "Velto-Error";
inline constexpr std::string_view kHeaderInvokeKey = "Velto-Invoke-Key";
inline constexpr std::string_view kHeaderResponse = "Velto-Response";

// The answer when the web view that issued a request is gone.
inline constexpr std::string_view kWebviewGone = "failed to acquire webview reference";

// Parses a POST to the protocol into a CommandCall, or returns the failure
// text. The checks run in this order and the first failure wins: command (the
// percent-decoded path without its leading "/"), content type, invoke key,
// Origin, Velto-Callback, Velto-Error, body.
std::variant<CommandCall, std::string> parse_call_request(const platform::ProtocolRequest& request);

// The answer to OPTIONS: 200 with "Access-Control-Allow-Headers: *".
platform::ProtocolResponse options_response();
// 405 with "only POST and OPTIONS are allowed".
platform::ProtocolResponse method_not_allowed();
// 500 with `text` as text/plain.
platform::ProtocolResponse text_error(std::string_view text);
// 200 with the reply: JSON text or bytes for ok, the error's JSON text for an
// error, and "Velto-Response" saying which.
platform::ProtocolResponse encode_reply(const CallReply& reply);

// Every response above also carries "Access-Control-Allow-Origin: *" and
// "Access-Control-Expose-Headers: Velto-Response".

// Whether a header value holds only tab and visible ASCII (32..126).
bool is_visible_header_value(std::string_view value);
// Reads an unsigned 32-bit decimal number; one leading "+" is allowed.
std::optional<std::uint32_t> parse_u32(std::string_view text);

}  // namespace norve
