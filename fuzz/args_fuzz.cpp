// The shared argument reader. The input is a call body: JSON text when it
// parses (through the page JSON parser), otherwise raw bytes. Each member
// of the body, and a key that is absent, is read as every argument type the
// reader supports, required and optional; the outcome is compared with what
// the type accepts.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fuzz_check.hpp"
#include "runtime/args.hpp"

namespace {

using norve::Json;
using norve::fuzz::check;

// Whether a JSON value has the shape T reads.
template <class T>
struct Accepts;

template <>
struct Accepts<std::string> {
  static bool of(const Json& v) { return v.is_string(); }
};
template <>
struct Accepts<norve::BorrowedStr> {
  static bool of(const Json& v) { return v.is_string(); }
};
template <>
struct Accepts<bool> {
  static bool of(const Json& v) { return v.is_boolean(); }
};
template <std::integral T>
struct Accepts<T> {
  static bool of(const Json& v) {
    if (v.is_number_unsigned()) {
      return std::cmp_less_equal(v.get<std::uint64_t>(), std::numeric_limits<T>::max());
    }
    if (v.is_number_integer()) {
      auto i = v.get<std::int64_t>();
      return std::in_range<T>(i);
    }
    return false;
  }
};
template <>
struct Accepts<double> {
  static bool of(const Json& v) { return v.is_number(); }
};
template <>
struct Accepts<Json> {
  static bool of(const Json&) { return true; }
};
template <class T>
struct Accepts<std::optional<T>> {
  static bool of(const Json& v) { return v.is_null() || Accepts<T>::of(v); }
};
template <class T>
struct Accepts<std::vector<T>> {
  static bool of(const Json& v) {
    if (!v.is_array()) return false;
    for (const auto& item : v)
      if (!Accepts<T>::of(item)) return false;
    return true;
  }
};

// A value that was read equals the JSON it came from, where that is cheap to
// say.
template <class T>
void check_value(const T& out, const Json& v) {
  if constexpr (std::same_as<T, std::string>) {
    check(out == v.get_ref<const std::string&>(), "a string reads as itself");
  } else if constexpr (std::same_as<T, bool>) {
    check(out == v.get<bool>(), "a boolean reads as itself");
  } else if constexpr (std::integral<T>) {
    bool same = v.is_number_unsigned() ? std::cmp_equal(out, v.get<std::uint64_t>())
                                       : std::cmp_equal(out, v.get<std::int64_t>());
    check(same, "an integer reads as itself", v.dump());
  } else if constexpr (std::same_as<T, Json>) {
    check(out == v, "a JSON value reads as itself");
  }
}

struct Probe {
  const norve::Args& args;
  const std::string& key;
  std::string prefix;  // every argument error starts with it

  void refused(const norve::ArgError& e) const {
    std::string_view what = e.what();
    check(what.starts_with(prefix), "argument errors carry the wrapper", what);
    check(norve::fuzz::is_utf8(what), "argument errors are valid UTF-8", what);
  }

  template <class T>
  void run() const {
    const bool bytes = std::holds_alternative<norve::Bytes>(args.body());
    const Json* v = args.raw(key);
    check(!bytes || v == nullptr, "a bytes body has no members");

    const bool accepted = !bytes && v != nullptr && Accepts<T>::of(*v);
    try {
      T out = args.get<T>(key);
      check(accepted, "get reads only values of the right shape", key);
      check_value(out, *v);
    } catch (const norve::ArgError& e) {
      check(!accepted, "get reads every value of the right shape", e.what());
      refused(e);
    }

    const bool optional_accepted = !bytes && (v == nullptr || v->is_null() || Accepts<T>::of(*v));
    try {
      std::optional<T> out = args.get_optional<T>(key);
      check(optional_accepted, "get_optional reads only absent, null or well-shaped values", key);
      check(out.has_value() == (v != nullptr && !v->is_null()),
            "get_optional gives nothing exactly for absent and null values", key);
      if (out) check_value(*out, *v);
    } catch (const norve::ArgError& e) {
      check(!optional_accepted, "get_optional reads absent, null and well-shaped values", e.what());
      refused(e);
    }
  }

  template <class... T>
  void run_all() const {
    (run<T>(), ...);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = norve::fuzz::as_text(data, size);
  norve::CallBody body;
  if (auto json = norve::fuzz::page_json(text)) {
    body = std::move(*json);
  } else {
    body = norve::Bytes(data, data + size);
  }
  const norve::Args args(body, "fuzz");

  // An absent key and the first few members (every read throws and catches
  // often, so more members would mostly slow the run down).
  std::vector<std::string> keys = {"missing"};
  if (const Json* json = std::get_if<Json>(&body); json != nullptr && json->is_object()) {
    for (const auto& [key, value] : json->items()) {
      if (keys.size() > 4) break;
      keys.push_back(key);
    }
  }

  for (const std::string& key : keys) {
    Probe probe{args, key, "invalid args `" + key + "` for command `fuzz`: "};
    probe.run_all<std::string, norve::BorrowedStr, bool, std::uint8_t, std::uint16_t, std::uint32_t,
                  std::uint64_t, std::int8_t, std::int16_t, std::int32_t, std::int64_t, double,
                  Json, std::optional<std::string>, std::optional<std::uint32_t>,
                  std::optional<std::vector<bool>>, std::vector<std::uint8_t>,
                  std::vector<std::string>, std::vector<double>,
                  std::vector<std::optional<std::int64_t>>, std::vector<std::vector<std::int32_t>>,
                  std::vector<Json>>();
  }
  return 0;
}
