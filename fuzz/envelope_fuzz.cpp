// The message route's envelope: the input is the text a page posts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/envelope.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using norve::fuzz::check;
  const std::string document_url = "http://localhost:1430/index.html";
  auto parsed = norve::parse_envelope(norve::fuzz::as_text(data, size), document_url);

  if (auto* failure = std::get_if<std::string>(&parsed)) {
    check(failure->starts_with("JSON error: "), "an envelope failure is a JSON error", *failure);
    check(norve::fuzz::is_utf8(*failure), "the failure text is valid UTF-8", *failure);
    // The failure is shown in the page as one console.error statement.
    std::string script = norve::console_error_script(*failure);
    check(norve::fuzz::is_one_line(script), "the console script is one line", script);
    return 0;
  }

  const norve::Envelope& envelope = std::get<norve::Envelope>(parsed);
  const norve::CommandCall& call = envelope.call;
  check(call.caller_url == document_url, "the caller is the sending document");
  check(norve::fuzz::is_utf8(call.command), "the command is valid UTF-8", call.command);
  check(norve::fuzz::is_utf8(call.invoke_key), "the invoke key is valid UTF-8", call.invoke_key);
  for (const auto& [name, value] : call.headers.entries()) {
    check(norve::fuzz::is_utf8(name) && norve::fuzz::is_utf8(value),
          "header names and values are valid UTF-8", name);
  }
  // The payload goes back to the page in replies and events: it must dump.
  std::get<norve::Json>(call.body).dump();
  return 0;
}
