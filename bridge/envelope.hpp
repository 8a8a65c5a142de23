#pragma once
// The message route: a page that cannot use the call protocol posts each call
// as the JSON text of an envelope
//   {"cmd", "callback", "error", "payload", "options", "__VELTO_INVOKE_KEY__"}
// where options may carry "headers" (an object of strings) and
// "customProtocolIpcBlocked" (whether the page has given up on the protocol).
#include <string>
#include <string_view>
#include <variant>

#include "runtime/call.hpp"

namespace norve {

struct Envelope {
  CommandCall call;
  bool custom_protocol_blocked = false;
};

// Parses an envelope posted by the document at `document_url`, which becomes
// the call's caller URL. The failure text reads "JSON error: {message}".
// "cmd", "callback", "error", "payload" and "__VELTO_INVOKE_KEY__" are
// required; "options" and its members may be absent or null.
std::variant<Envelope, std::string> parse_envelope(std::string_view text, std::string document_url);

// "console.error({message as a JSON string})": how an envelope failure is shown.
std::string console_error_script(std::string_view message);

}  // namespace norve
