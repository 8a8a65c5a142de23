#pragma once
// The argument reader that every command shares. A command reads each named
// argument from the call's JSON object body; every failure becomes an ArgError
// whose text is the one the page receives:
//   invalid args `{key}` for command `{command}`: {detail}
// with {detail} "command {command} missing required key {key}", "command
// {command} expected a value for key {key} but the IPC call used a bytes
// payload", or the JSON reader's description of the wrong shape, such as
// "invalid type: integer `5`, expected a string".
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/call.hpp"
#include "runtime/json.hpp"

namespace norve {

// An argument failure. what() is the complete message for the page.
class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A string argument whose expectation reads "a borrowed string" rather than
// "a string" in type errors (greet's name is read this way).
struct BorrowedStr {
  std::string value;
};

// Describes a JSON value that had the wrong shape: "boolean `true`", "integer
// `-3`", "floating point `1.5`", "unit value", "sequence", "map",
// "string \"x\"".
std::string describe_unexpected(const Json& v);

namespace args_detail {
// "invalid type: {unexpected}, expected {expected}"
[[noreturn]] void throw_invalid_type(const Json& v, std::string_view expected);
// "invalid value: integer `{v}`, expected {expected}"
[[noreturn]] void throw_invalid_value(const Json& v, std::string_view expected);
// Reads an integer within [min, max] or throws; `name` is e.g. "u32".
std::uint64_t read_unsigned(const Json& v, std::uint64_t max, std::string_view name);
std::int64_t read_signed(const Json& v, std::int64_t min, std::int64_t max, std::string_view name);

template <class T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}
}  // namespace args_detail

// How a JSON value is read as T. Specialised for every supported type.
template <class T>
struct JsonReader;

// Reads `v` as T, or throws ArgError with the bare detail (no wrapper).
template <class T>
T from_json(const Json& v) {
  return JsonReader<T>::read(v);
}

template <>
struct JsonReader<std::string> {
  static std::string read(const Json& v) {
    if (!v.is_string()) args_detail::throw_invalid_type(v, "a string");
    return v.get<std::string>();
  }
};

template <>
struct JsonReader<BorrowedStr> {
  static BorrowedStr read(const Json& v) {
    if (!v.is_string()) args_detail::throw_invalid_type(v, "a borrowed string");
    return BorrowedStr{v.get<std::string>()};
  }
};

template <>
struct JsonReader<bool> {
  static bool read(const Json& v) {
    if (!v.is_boolean()) args_detail::throw_invalid_type(v, "a boolean");
    return v.get<bool>();
  }
};

template <class T>
requires(std::integral<T> && !std::same_as<T, bool> &&
         !std::same_as<T, char>) struct JsonReader<T> {
  static T read(const Json& v) {
    constexpr auto name = args_detail::integer_name<T>();
    if constexpr (std::is_signed_v<T>) {
      return static_cast<T>(args_detail::read_signed(v, std::numeric_limits<T>::min(),
                                                     std::numeric_limits<T>::max(), name));
    } else {
      return static_cast<T>(args_detail::read_unsigned(v, std::numeric_limits<T>::max(), name));
    }
  }
};

template <>
struct JsonReader<double> {
  static double read(const Json& v);
};

template <>
struct JsonReader<Json> {
  static Json read(const Json& v) { return v; }
};

// null reads as nothing; anything else as T.
template <class T>
struct JsonReader<std::optional<T>> {
  static std::optional<T> read(const Json& v) {
    if (v.is_null()) return std::nullopt;
    return JsonReader<T>::read(v);
  }
};

template <class T>
struct JsonReader<std::vector<T>> {
  static std::vector<T> read(const Json& v) {
    if (!v.is_array()) args_detail::throw_invalid_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) out.push_back(JsonReader<T>::read(item));
    return out;
  }
};

// Reads the named arguments of one call. Holds a reference to `body`, which
// must outlive the reader.
class Args {
 public:
  // `command` is the bare command name used in messages ("greet", "listen").
  Args(const CallBody& body, std::string command);

  // A required argument: absent keys, bytes bodies and wrong shapes throw.
  template <class T>
  T get(std::string_view key) const {
    const Json& v = require(key);
    try {
      return from_json<T>(v);
    } catch (const ArgError& e) {
      throw error(key, e.what());
    }
  }

  // An optional argument: absent or null gives nothing; a bytes body and a
  // wrong shape still throw.
  template <class T>
  std::optional<T> get_optional(std::string_view key) const {
    const Json* v = lookup(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    try {
      return from_json<T>(*v);
    } catch (const ArgError& e) {
      throw error(key, e.what());
    }
  }

  // The member's value; nullptr when it is absent or the body is bytes.
  const Json* raw(std::string_view key) const;

  // The required member's value, with the missing-key and bytes-payload errors.
  const Json& require(std::string_view key) const;

  // The wrapped error for `key` with `detail`, for readers built on top of
  // this one.
  ArgError error(std::string_view key, std::string_view detail) const;

  const std::string& command() const { return command_; }
  const CallBody& body() const { return *body_; }

 private:
  // The member's value or nullptr when absent; throws for a bytes body.
  const Json* lookup(std::string_view key) const;

  const CallBody* body_;
  std::string command_;
};

}  // namespace norve
