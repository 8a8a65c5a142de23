/*
 * Reads a window's settings from a JSON object and parses semantic versions.
 * window_settings_from_json walks the object's members in order and looks each key up in a table,
 * built once from kFields, that maps every spelling (camelCase, kebab-case and, for one setting,
 * snake_case) to a setter; that setter reads and stores the value, and unknown keys are skipped.
 * Each setter calls a read_* function that checks the JSON shape and throws std::invalid_argument
 * through fail, whose text ends with the offending key. Messages stay on one line because strings
 * are shown through escaped_excerpt. SemVer::parse splits off the build part, then the
 * pre-release, then the three numbers.
 */
#include "runtime/settings.hpp"

#include <charconv>
#include <cstddef>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "runtime/url.hpp"

namespace norve {

namespace {

// ---------------------------------------------------------------------------
// Error texts. Every message is one line: values are shown JSON-escaped and
// long strings are cut, so no input can break the line or flood the log.

constexpr std::size_t kExcerptBytes = 64;

// The JSON-escaped body (without quotes) of at most kExcerptBytes of `text`,
// cut at a character boundary, with "..." when cut.
std::string escaped_excerpt(const std::string& text) {
  std::string cut = text;
  bool shortened = false;
  // Example: a 70-byte string is cut to 64 bytes, or fewer if byte 64 is a continuation byte, and
  // gets "..." appended.
  if (cut.size() > kExcerptBytes) {
    std::size_t end = kExcerptBytes;
    // Step back over UTF-8 continuation bytes so no character is split.
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut.resize(end);
    shortened = true;
  }
  // error_handler_t::replace substitutes invalid UTF-8 instead of throwing from dump; the outer
  // quotes that dump adds are removed on the next line.
  std::string quoted = Json(cut).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string body = quoted.substr(1, quoted.size() - 2);
  if (shortened) body += "...";
  return body;
}

// What a value is, for "invalid type" and "invalid value" texts.
std::string describe(const Json& v) {
  // Numbers print through dump, so 5 gives "integer 5" and 1.5 gives "floating point 1.5".
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return v.get<bool>() ? "boolean true" : "boolean false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer " + v.dump();
    case Json::value_t::number_float:
      return "floating point " + v.dump();
    case Json::value_t::string:
      return "string \"" + escaped_excerpt(v.get_ref<const std::string&>()) + "\"";
    case Json::value_t::array:
      return "a sequence";
    case Json::value_t::object:
      return "a map";
    case Json::value_t::binary:
      return "bytes";
    case Json::value_t::discarded:
      break;
  }
  return "a discarded value";
}

[[noreturn]] void fail(std::string_view key, const std::string& what) {
  // Every error ends with the key as written, e.g. "invalid type: null, expected a boolean for key
  // `center`".
  throw std::invalid_argument(what + " for key `" + std::string(key) + "`");
}

[[noreturn]] void invalid_type(std::string_view key, const Json& v, std::string_view expected) {
  fail(key, "invalid type: " + describe(v) + ", expected " + std::string(expected));
}

[[noreturn]] void invalid_value(std::string_view key, const Json& v, std::string_view expected) {
  fail(key, "invalid value: " + describe(v) + ", expected " + std::string(expected));
}

// ---------------------------------------------------------------------------
// Readers of one value. `key` is the key as written in the object.

bool read_bool(std::string_view key, const Json& v) {
  if (!v.is_boolean()) invalid_type(key, v, "a boolean");
  return v.get<bool>();
}

double read_f64(std::string_view key, const Json& v) {
  // Any JSON number passes, integers included; get<double> converts them.
  if (!v.is_number()) invalid_type(key, v, "f64");
  return v.get<double>();
}

std::string read_string(std::string_view key, const Json& v) {
  if (!v.is_string()) invalid_type(key, v, "a string");
  return v.get<std::string>();
}

// An unsigned integer no greater than `max`; `name` is its type ("u8", "u32").
std::uint64_t read_unsigned(std::string_view key, const Json& v, std::uint64_t max,
                            std::string_view name) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    // E.g. 256 read as u8 fails with "invalid value: integer 256, expected u8".
    if (n > max) invalid_value(key, v, name);
    return n;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // The sign check runs before the cast, so -1 cannot wrap to a large unsigned value.
    if (n < 0 || static_cast<std::uint64_t>(n) > max) invalid_value(key, v, name);
    return static_cast<std::uint64_t>(n);
  }
  // Floats such as 1.0 are not integers in the JSON value, so they fail as an invalid type.
  invalid_type(key, v, name);
}

std::uint32_t read_u32(std::string_view key, const Json& v) {
  return static_cast<std::uint32_t>(
      read_unsigned(key, v, std::numeric_limits<std::uint32_t>::max(), "u32"));
}

std::uint8_t read_u8(std::string_view key, const Json& v) {
  return static_cast<std::uint8_t>(read_unsigned(key, v, 255, "u8"));
}

// A member of a nested object that must be present.
const Json& field(std::string_view key, const Json& object, const char* name) {
  // Only the nested object's member is looked up; `key` names the outer setting in the message.
  auto it = object.find(name);
  if (it == object.end()) fail(key, std::string("missing field `") + name + "`");
  return *it;
}

template <class E, std::size_t N>
E read_variant(std::string_view key, const Json& v,
               const std::pair<std::string_view, E> (&variants)[N]) {
  if (!v.is_string()) invalid_type(key, v, "a string variant");
  const auto& text = v.get_ref<const std::string&>();
  // Matching is exact and case-sensitive, so "Dark" does not match "dark".
  for (const auto& [name, value] : variants)
    if (text == name) return value;
  // The error lists every accepted spelling, e.g. unknown variant `Dark`, expected one of `light`,
  // `dark`.
  std::string expected;
  for (const auto& [name, value] : variants) {
    if (!expected.empty()) expected += ", ";
    expected += "`" + std::string(name) + "`";
  }
  fail(key, "unknown variant `" + escaped_excerpt(text) + "`, expected one of " + expected);
}

// An absolute URL, or nothing. A URL never holds raw spaces or control
// characters (the parser would keep them, and a NUL would cut the text short).
std::optional<Url> parse_absolute_url(const std::string& text) {
  // Any byte at or below the space, or DEL, makes the text count as not absolute before the parser
  // sees it.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  return Url::parse(text);
}

WindowUrl read_url(std::string_view key, const Json& v) {
  std::string text = read_string(key, v);
  // Text that parses as absolute is stored in the parser's form; anything else, such as
  // "index.html", is kept as written as an app path.
  if (auto url = parse_absolute_url(text)) return {WindowUrl::Kind::kExternal, url->text()};
  return {WindowUrl::Kind::kApp, std::move(text)};
}

std::string read_absolute_url(std::string_view key, const Json& v) {
  std::string text = read_string(key, v);
  // Unlike read_url, this returns the original text rather than the parser's form; the parse only
  // decides whether the text is accepted.
  if (!parse_absolute_url(text)) invalid_value(key, v, "an absolute URL");
  return text;
}

PreventOverflow read_prevent_overflow(std::string_view key, const Json& v) {
  // Either a plain boolean or a {width, height} object of u32 values; a number or a string is an
  // invalid type.
  if (v.is_boolean()) return v.get<bool>();
  if (!v.is_object()) invalid_type(key, v, "a boolean or a margin {width, height}");
  return OverflowMargin{read_u32(key, field(key, v, "width")),
                        read_u32(key, field(key, v, "height"))};
}

Theme read_theme(std::string_view key, const Json& v) {
  static constexpr std::pair<std::string_view, Theme> kVariants[] = {{"light", Theme::kLight},
                                                                     {"dark", Theme::kDark}};
  return read_variant(key, v, kVariants);
}

TitleBarStyle read_title_bar_style(std::string_view key, const Json& v) {
  static constexpr std::pair<std::string_view, TitleBarStyle> kVariants[] = {
      {"Visible", TitleBarStyle::kVisible},
      {"Transparent", TitleBarStyle::kTransparent},
      {"Overlay", TitleBarStyle::kOverlay}};
  return read_variant(key, v, kVariants);
}

BackgroundThrottling read_background_throttling(std::string_view key, const Json& v) {
  static constexpr std::pair<std::string_view, BackgroundThrottling> kVariants[] = {
      {"disabled", BackgroundThrottling::kDisabled},
      {"suspend", BackgroundThrottling::kSuspend},
      {"throttle", BackgroundThrottling::kThrottle}};
  return read_variant(key, v, kVariants);
}

ScrollBarStyle read_scroll_bar_style(std::string_view key, const Json& v) {
  static constexpr std::pair<std::string_view, ScrollBarStyle> kVariants[] = {
      {"default", ScrollBarStyle::kDefault}, {"fluentOverlay", ScrollBarStyle::kFluentOverlay}};
  return read_variant(key, v, kVariants);
}

Position read_position(std::string_view key, const Json& v) {
  if (!v.is_object()) invalid_type(key, v, "a position {x, y}");
  return Position{read_f64(key, field(key, v, "x")), read_f64(key, field(key, v, "y"))};
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Color read_color(std::string_view key, const Json& v) {
  if (v.is_string()) {
    const auto& text = v.get_ref<const std::string&>();
    // Only "#" plus 6 or 8 hex digits of either case pass; "#fff" is rejected.
    bool ok = (text.size() == 7 || text.size() == 9) && text[0] == '#';
    for (std::size_t i = 1; ok && i < text.size(); ++i) ok = hex_digit(text[i]) >= 0;
    if (!ok) invalid_value(key, v, "a colour \"#rrggbb\" or \"#rrggbbaa\"");
    auto byte = [&](std::size_t at) {
      // Two digits per channel: "#ff8000" gives 255, 128, 0, and alpha is 255 when the last pair
      // is absent.
      return static_cast<std::uint8_t>(hex_digit(text[at]) * 16 + hex_digit(text[at + 1]));
    };
    return Color{byte(1), byte(3), byte(5), text.size() == 9 ? byte(7) : std::uint8_t{255}};
  }
  if (v.is_array()) {
    // Arrays give 3 or 4 u8 channels; [1, 2, 3] has alpha 255.
    if (v.size() != 3 && v.size() != 4)
      fail(key, "invalid length " + std::to_string(v.size()) + ", expected 3 or 4 bytes");
    return Color{read_u8(key, v[0]), read_u8(key, v[1]), read_u8(key, v[2]),
                 v.size() == 4 ? read_u8(key, v[3]) : std::uint8_t{255}};
  }
  if (v.is_object()) {
    // Red, green and blue are required members; only alpha may be absent.
    auto alpha = v.find("alpha");
    return Color{read_u8(key, field(key, v, "red")), read_u8(key, field(key, v, "green")),
                 read_u8(key, field(key, v, "blue")),
                 alpha == v.end() ? std::uint8_t{255} : read_u8(key, *alpha)};
  }
  invalid_type(key, v, "a colour");
}

DataStoreIdentifier read_data_store_identifier(std::string_view key, const Json& v) {
  if (!v.is_array()) invalid_type(key, v, "an array of 16 bytes");
  // The length is checked before reading, so v[i] below never indexes past the array.
  if (v.size() != 16)
    fail(key, "invalid length " + std::to_string(v.size()) + ", expected an array of 16 bytes");
  DataStoreIdentifier id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = read_u8(key, v[i]);
  return id;
}

// Stores the value without any check; windowEffects uses it.
Json read_any(std::string_view, const Json& v) {
  return v;
}

// ---------------------------------------------------------------------------
// The key table.

using Setter = void (*)(WindowSettings&, std::string_view key, const Json& value);

template <auto Member, auto Read>
void set(WindowSettings& s, std::string_view key, const Json& v) {
  // Read runs before the assignment, so when it throws the member keeps its previous value.
  s.*Member = Read(key, v);
}

// Optional settings: null clears them.
template <auto Member, auto Read>
void set_optional(WindowSettings& s, std::string_view key, const Json& v) {
  // Null clears the setting to nothing; plain set has no such branch, so a null there fails in its
  // reader as an invalid type.
  if (v.is_null()) {
    s.*Member = std::nullopt;
  } else {
    s.*Member = Read(key, v);
  }
}

struct Field {
  // Missing initialisers leave the later views empty, and setters() skips empty names.
  std::string_view names[3];  // the key, then its aliases; unused slots are empty
  Setter setter;
};

using S = WindowSettings;

// The 57 settings in their fixed order.
constexpr Field kFields[] = {
    {{"label"}, set<&S::label, read_string>},
    {{"create"}, set<&S::create, read_bool>},
    {{"url"}, set<&S::url, read_url>},
    {{"userAgent", "user-agent"}, set_optional<&S::user_agent, read_string>},
    {{"dragDropEnabled", "drag-drop-enabled"}, set<&S::drag_drop_enabled, read_bool>},
    {{"center"}, set<&S::center, read_bool>},
    {{"x"}, set_optional<&S::x, read_f64>},
    {{"y"}, set_optional<&S::y, read_f64>},
    {{"width"}, set<&S::width, read_f64>},
    {{"height"}, set<&S::height, read_f64>},
    {{"minWidth", "min-width"}, set_optional<&S::min_width, read_f64>},
    {{"minHeight", "min-height"}, set_optional<&S::min_height, read_f64>},
    {{"maxWidth", "max-width"}, set_optional<&S::max_width, read_f64>},
    {{"maxHeight", "max-height"}, set_optional<&S::max_height, read_f64>},
    {{"preventOverflow", "prevent-overflow"},
     set_optional<&S::prevent_overflow, read_prevent_overflow>},
    {{"resizable"}, set<&S::resizable, read_bool>},
    {{"maximizable"}, set<&S::maximizable, read_bool>},
    {{"minimizable"}, set<&S::minimizable, read_bool>},
    {{"closable"}, set<&S::closable, read_bool>},
    {{"title"}, set<&S::title, read_string>},
    {{"fullscreen"}, set<&S::fullscreen, read_bool>},
    {{"focus"}, set<&S::focus, read_bool>},
    {{"focusable"}, set<&S::focusable, read_bool>},
    {{"transparent"}, set<&S::transparent, read_bool>},
    {{"maximized"}, set<&S::maximized, read_bool>},
    {{"visible"}, set<&S::visible, read_bool>},
    {{"decorations"}, set<&S::decorations, read_bool>},
    {{"alwaysOnBottom", "always-on-bottom"}, set<&S::always_on_bottom, read_bool>},
    {{"alwaysOnTop", "always-on-top"}, set<&S::always_on_top, read_bool>},
    {{"visibleOnAllWorkspaces", "visible-on-all-workspaces"},
     set<&S::visible_on_all_workspaces, read_bool>},
    {{"contentProtected", "content-protected"}, set<&S::content_protected, read_bool>},
    {{"skipTaskbar", "skip-taskbar"}, set<&S::skip_taskbar, read_bool>},
    {{"windowClassname"}, set_optional<&S::window_classname, read_string>},
    {{"theme"}, set_optional<&S::theme, read_theme>},
    {{"titleBarStyle", "title-bar-style"}, set<&S::title_bar_style, read_title_bar_style>},
    {{"trafficLightPosition", "traffic-light-position"},
     set_optional<&S::traffic_light_position, read_position>},
    {{"hiddenTitle", "hidden-title"}, set<&S::hidden_title, read_bool>},
    {{"acceptFirstMouse", "accept-first-mouse"}, set<&S::accept_first_mouse, read_bool>},
    {{"tabbingIdentifier", "tabbing-identifier"},
     set_optional<&S::tabbing_identifier, read_string>},
    {{"additionalBrowserArgs", "additional-browser-args"},
     set_optional<&S::additional_browser_args, read_string>},
    {{"shadow"}, set<&S::shadow, read_bool>},
    {{"windowEffects", "window-effects"}, set_optional<&S::window_effects, read_any>},
    {{"incognito"}, set<&S::incognito, read_bool>},
    {{"parent"}, set_optional<&S::parent, read_string>},
    {{"proxyUrl", "proxy-url"}, set_optional<&S::proxy_url, read_absolute_url>},
    {{"zoomHotkeysEnabled", "zoom-hotkeys-enabled"}, set<&S::zoom_hotkeys_enabled, read_bool>},
    {{"browserExtensionsEnabled", "browser-extensions-enabled"},
     set<&S::browser_extensions_enabled, read_bool>},
    {{"useHttpsScheme", "use-https-scheme"}, set<&S::use_https_scheme, read_bool>},
    {{"devtools"}, set_optional<&S::devtools, read_bool>},
    {{"backgroundColor", "background-color"}, set_optional<&S::background_color, read_color>},
    {{"backgroundThrottling", "background-throttling"},
     set_optional<&S::background_throttling, read_background_throttling>},
    {{"javascriptDisabled", "javascript-disabled"}, set<&S::javascript_disabled, read_bool>},
    {{"allowLinkPreview", "allow-link-preview"}, set<&S::allow_link_preview, read_bool>},
    {{"disableInputAccessoryView", "disable-input-accessory-view", "disable_input_accessory_view"},
     set<&S::disable_input_accessory_view, read_bool>},
    {{"dataDirectory", "data-directory"}, set_optional<&S::data_directory, read_string>},
    {{"dataStoreIdentifier", "data-store-identifier"},
     set_optional<&S::data_store_identifier, read_data_store_identifier>},
    {{"scrollBarStyle", "scroll-bar-style"}, set<&S::scroll_bar_style, read_scroll_bar_style>},
};
// Adding or removing a row must change this count too, or the build fails.
static_assert(std::size(kFields) == 57, "a window has 57 settings");

// Every spelling of every key, mapped to its setter.
const std::unordered_map<std::string_view, Setter>& setters() {
  // Built once on first use; the views point at string literals in kFields, so they stay valid for
  // the whole run.
  static const std::unordered_map<std::string_view, Setter> table = [] {
    std::unordered_map<std::string_view, Setter> map;
    for (const auto& f : kFields)
      for (auto name : f.names)
        if (!name.empty()) map.emplace(name, f.setter);
    return map;
  }();
  return table;
}

// ---------------------------------------------------------------------------
// Semantic versions.

bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A numeric part: digits, no leading zero, fits in 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  // "0" is allowed but "01" is not; the empty string and signs fail too.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // from_chars reports values that do not fit in 64 bits, and those give nothing.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-]; with `numeric_rule`,
// identifiers made only of digits must not have a leading zero.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    // For the last identifier the rest of the string is taken; "a..b" or a trailing dot yields an
    // empty identifier and fails.
    std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (id.empty()) return false;
    for (char c : id)
      if (!is_ident_char(c)) return false;
    // Only all-digit identifiers are checked, so "0a" passes while "01" fails under the numeric
    // rule.
    if (numeric_rule && id.size() > 1 && id[0] == '0' && all_digits(id)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

WindowSettings window_settings_from_json(const Json& object) {
  // The whole value must be an object; this message has no key suffix because there is no key yet.
  if (!object.is_object()) {
    throw std::invalid_argument("invalid type: " + describe(object) +
                                ", expected a window settings object");
  }
  // Starts from WindowSettings' defaults; only keys that are present change anything.
  WindowSettings settings;
  const auto& table = setters();
  // Members are applied in the object's order, which is insertion order for this Json type, so
  // when two spellings of one setting both appear, e.g. userAgent then user-agent, the later one
  // wins; keys not in the table are ignored.
  for (const auto& [key, value] : object.items()) {
    auto it = table.find(key);
    if (it != table.end()) it->second(settings, key, value);
  }
  return settings;
}

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  // The build part is split off first, so a '-' inside it, as in 1.0.0+build-5, is not read as a
  // pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (!valid_identifiers(build, false)) return std::nullopt;
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // The first '-' starts the pre-release, so 1.0.0-rc-1 has pre-release rc-1.
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    std::string_view pre = rest.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return std::nullopt;
    v.pre = std::string(pre);
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? rest.find('.') : std::string_view::npos;
    if (i < 2 && dot == std::string_view::npos) return std::nullopt;
    auto n = parse_number(rest.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    // After the third number the rest is emptied; the loop runs exactly three times.
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  return v;
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // A parsed version never has an empty pre-release or build when its text had the separator, so
  // printing a parsed version gives back the text it was parsed from.
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

}  // namespace norve
