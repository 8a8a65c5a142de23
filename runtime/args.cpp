/*
 * Turns JSON argument values into typed C++ values and builds every error text on the way.
 * Args::get and get_optional go through require or lookup, which reject a bytes body, and then
 * through raw, which finds the member. The typed readers report wrong shapes through
 * throw_invalid_type and throw_invalid_value, whose text starts from describe_unexpected, and
 * Args::error wraps that detail with the key and the command. The integer readers share
 * read_unsigned and read_signed, which accept both signed and unsigned JSON storage and check the
 * target range.
 */
#include "runtime/args.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "runtime/utf8.hpp"

namespace norve {

namespace {

struct Range {
  char32_t first, last;
};

// Combining marks that extend the preceding character; shown escaped so that
// they do not merge with the quote or a neighbouring escape.
constexpr Range kGraphemeExtend[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},   {0x200C, 0x200C},   {0x20D0, 0x20F0}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

// Characters that do not print: controls, invisible format characters,
// separators other than the space, private use and non-characters.
constexpr Range kNotPrintable[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},    {0x00AD, 0x00AD},   {0x061C, 0x061C},
    {0x180E, 0x180E},   {0x200B, 0x200F},    {0x2028, 0x202E},   {0x2060, 0x206F},
    {0xD800, 0xDFFF},   {0xE000, 0xF8FF},    {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},
    {0xFFFE, 0xFFFF},   {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A}, {0xE0000, 0xE001F},
    {0xE0080, 0xE00FF}, {0xE01F0, 0x10FFFF},
};

template <std::size_t N>
bool in_ranges(const Range (&ranges)[N], char32_t cp) {
  // Linear scan; both ends of each range are inclusive, so {0x200C, 0x200C} matches that one code
  // point.
  for (const auto& r : ranges) {
    if (cp >= r.first && cp <= r.last) return true;
  }
  return false;
}

// A string as a debug literal: quoted, with \0 \t \r \n \\ \" and \u{hex} for
// characters that would not show.
std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = utf8_next(s, i);
    // A `continue` inside this switch goes to the next loop step, so the named escapes skip the
    // range check below; only `default` falls through to it.
    switch (cp) {
      case 0:
        out += "\\0";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (in_ranges(kGraphemeExtend, cp) || in_ranges(kNotPrintable, cp)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      utf8_append(out, cp);
    }
  }
  out += '"';
  return out;
}

// The shortest decimal text that reads back as `d`, never in exponent form,
// with ".0" added to whole numbers: 1.5, 1.0, 100000000000000000000.0.
std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[400];
  // With chars_format::fixed and no precision, to_chars writes the shortest digits that round-trip
  // in plain notation: 1e20 gives 100000000000000000000 and -0.0 gives -0, which become ...0.0 and
  // -0.0 below. std::to_string is used only if to_chars reports an error.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string out = ec == std::errc() ? std::string(buf, end) : std::to_string(d);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace

std::string describe_unexpected(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    // nlohmann stores non-negative parsed integers as unsigned and negative ones as signed, so
    // both cases carry the same label.
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(v.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + debug_quote(v.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::null:
    case Json::value_t::discarded:
    default:
      return "unit value";
  }
}

namespace args_detail {

void throw_invalid_type(const Json& v, std::string_view expected) {
  throw ArgError("invalid type: " + describe_unexpected(v) + ", expected " + std::string(expected));
}

void throw_invalid_value(const Json& v, std::string_view expected) {
  throw ArgError("invalid value: " + describe_unexpected(v) + ", expected " +
                 std::string(expected));
}

std::uint64_t read_unsigned(const Json& v, std::uint64_t max, std::string_view name) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > max) throw_invalid_value(v, name);
    return u;
  }
  if (v.is_number_integer()) {  // stored signed: negative, or built from a signed C++ value
    auto i = v.get<std::int64_t>();
    // Negative values fail before the cast, so -1 never wraps to a huge unsigned number.
    if (i < 0 || static_cast<std::uint64_t>(i) > max) throw_invalid_value(v, name);
    return static_cast<std::uint64_t>(i);
  }
  // Floats, strings and every other shape land here, so 1.0 for a u32 is an invalid type, not an
  // invalid value.
  throw_invalid_type(v, name);
}

std::int64_t read_signed(const Json& v, std::int64_t min, std::int64_t max, std::string_view name) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // max is non-negative for every signed type, so the cast is exact; 200 read as i8 (max 127)
    // fails here.
    if (u > static_cast<std::uint64_t>(max)) throw_invalid_value(v, name);
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < min || i > max) throw_invalid_value(v, name);
    return i;
  }
  throw_invalid_type(v, name);
}

}  // namespace args_detail

double JsonReader<double>::read(const Json& v) {
  if (v.is_number_float()) return v.get<double>();
  // Integers are accepted for f64 and converted; unsigned values above 2^53 may round.
  if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
  args_detail::throw_invalid_type(v, "f64");
}

Args::Args(const CallBody& body, std::string command)
    : body_(&body), command_(std::move(command)) {}

const Json* Args::raw(std::string_view key) const {
  const Json* json = std::get_if<Json>(body_);
  // A bytes body, or a JSON body that is not an object, has no members, so every key counts as
  // absent here.
  if (json == nullptr || !json->is_object()) return nullptr;
  auto it = json->find(std::string(key));
  return it == json->end() ? nullptr : &*it;
}

const Json* Args::lookup(std::string_view key) const {
  // The bytes check comes before raw so that a bytes body reports its own error instead of a
  // missing key.
  if (std::holds_alternative<Bytes>(*body_)) {
    throw error(key, "command " + command_ + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  }
  return raw(key);
}

const Json& Args::require(std::string_view key) const {
  const Json* v = lookup(key);
  if (v == nullptr) {
    throw error(key, "command " + command_ + " missing required key " + std::string(key));
  }
  return *v;
}

ArgError Args::error(std::string_view key, std::string_view detail) const {
  // get and get_optional pass a reader's bare detail here, giving e.g. invalid args `name` for
  // command `greet`: invalid type: integer `5`, expected a string.
  return ArgError("invalid args `" + std::string(key) + "` for command `" + command_ +
                  "`: " + std::string(detail));
}

}  // namespace norve
