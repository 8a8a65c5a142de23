/*
 * Parses the JSON text that a page posts in place of a protocol call into an Envelope. The text is
 * parsed first, the required members are then read in a fixed order, and the options are checked
 * last. Any absent or ill-shaped member raises an EnvelopeError, which parse_envelope catches and
 * returns as "JSON error: ..." text, so the first failing member decides the message.
 */
#include "bridge/envelope.hpp"

#include "bridge/json_text.hpp"
#include "runtime/args.hpp"

namespace norve {

namespace {

// A member that is absent or has the wrong shape; caught below and turned
// into the envelope's failure text.
struct EnvelopeError {
  std::string message;
};

const Json& member(const Json& object, const char* name) {
  auto it = object.find(name);
  // For example, an envelope without "callback" yields "JSON error: missing field `callback`".
  if (it == object.end()) throw EnvelopeError{std::string("missing field `") + name + "`"};
  return *it;
}

template <class T>
T read(const Json& value, std::string_view field) {
  try {
    return from_json<T>(value);
  } catch (const ArgError& e) {
    // The field path is put in front of the reader's text, e.g. "field `error`: " followed by the
    // type error.
    throw EnvelopeError{"field `" + std::string(field) + "`: " + e.what()};
  }
}

Headers read_headers(const Json& value) {
  Headers headers;
  // A null headers member counts the same as an absent one.
  if (value.is_null()) return headers;
  if (!value.is_object()) {
    throw EnvelopeError{"field `options.headers`: invalid type: " + describe_unexpected(value) +
                        ", expected a map"};
  }
  for (const auto& [name, item] : value.items()) {
    // Each value must be a string; the path names the header, as in options.headers.Accept.
    headers.add(name, read<std::string>(item, "options.headers." + name));
  }
  return headers;
}

}  // namespace

std::variant<Envelope, std::string> parse_envelope(std::string_view text,
                                                   std::string document_url) {
  auto parsed = parse_json_text(text);
  if (auto* failure = std::get_if<std::string>(&parsed)) return "JSON error: " + *failure;
  const Json& root = std::get<Json>(parsed);

  try {
    if (!root.is_object()) {
      throw EnvelopeError{"invalid type: " + describe_unexpected(root) + ", expected a map"};
    }
    Envelope out;
    out.call.command = read<std::string>(member(root, "cmd"), "cmd");
    out.call.callback = read<std::uint32_t>(member(root, "callback"), "callback");
    out.call.error = read<std::uint32_t>(member(root, "error"), "error");
    // The payload is taken as it stands and may be any JSON value.
    out.call.body = member(root, "payload");
    out.call.invoke_key =
        read<std::string>(member(root, "__VELTO_INVOKE_KEY__"), "__VELTO_INVOKE_KEY__");
    out.call.caller_url = std::move(document_url);

    auto options = root.find("options");
    if (options != root.end() && !options->is_null()) {
      if (!options->is_object()) {
        throw EnvelopeError{"field `options`: invalid type: " + describe_unexpected(*options) +
                            ", expected a map"};
      }
      if (auto headers = options->find("headers"); headers != options->end()) {
        out.call.headers = read_headers(*headers);
      }
      if (auto blocked = options->find("customProtocolIpcBlocked"); blocked != options->end()) {
        out.custom_protocol_blocked =
            read<std::optional<bool>>(*blocked, "options.customProtocolIpcBlocked").value_or(false);
      }
    }
    return out;
  } catch (const EnvelopeError& e) {
    return "JSON error: " + e.message;
  }
}

std::string console_error_script(std::string_view message) {
  // The replace handler keeps an ill-formed message from failing the dump.
  return "console.error(" +
         Json(std::string(message)).dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

}  // namespace norve
