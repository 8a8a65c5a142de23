#pragma once
// One parsed page call and its outcome.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/json.hpp"

namespace norve {

using Bytes = std::vector<std::uint8_t>;

// Request headers in arrival order. Names compare case-insensitively.
class Headers {
 public:
  Headers() = default;
  explicit Headers(std::vector<std::pair<std::string, std::string>> entries)
      : entries_(std::move(entries)) {}

  void add(std::string name, std::string value) {
    entries_.emplace_back(std::move(name), std::move(value));
  }
  // The first value of the header, if any.
  std::optional<std::string_view> get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// A call's arguments: a JSON value, or the raw bytes of an octet-stream body.
using CallBody = std::variant<Json, Bytes>;

struct CommandCall {
  std::string command;  // the CommandKey
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string caller_url;  // Origin header or the sending document's address
  CallBody body = Json::object();
  Headers headers;
  std::string invoke_key;
};

// The outcome of one call: ok with JSON text or raw bytes, or an error value.
class CallReply {
 public:
  enum class Kind { kJson, kBytes, kError };

  static CallReply json_text(std::string text) { return CallReply(Kind::kJson, std::move(text)); }
  static CallReply json(const Json& value) { return json_text(value.dump()); }
  static CallReply bytes(Bytes data) {
    CallReply r(Kind::kBytes, {});
    r.bytes_ = std::move(data);
    return r;
  }
  // An error whose value is the JSON string `message`.
  static CallReply error(std::string_view message) {
    return CallReply(Kind::kError, Json(std::string(message)).dump());
  }
  static CallReply error_value(const Json& value) { return CallReply(Kind::kError, value.dump()); }

  Kind kind() const { return kind_; }
  bool ok() const { return kind_ != Kind::kError; }
  // JSON text of the ok value (kJson) or of the error value (kError).
  const std::string& text() const { return text_; }
  const Bytes& data() const { return bytes_; }

 private:
  CallReply(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  Bytes bytes_;
};

}  // namespace norve
