#pragma once
// The application's settings: one window's 57 settings, the application-wide
// settings, the package information and semantic versions.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/json.hpp"

namespace norve {

// Where a window's web view navigates first: an absolute URL loaded as is, or
// a path of the application's own files.
struct WindowUrl {
  enum class Kind { kExternal, kApp };
  Kind kind = Kind::kApp;
  std::string value = "index.html";
  bool operator==(const WindowUrl&) const = default;
};

// A margin in physical pixels kept between a window and the monitor's edges.
struct OverflowMargin {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const OverflowMargin&) const = default;
};

// `preventOverflow`: a flag (true keeps the window inside the monitor) or a margin.
using PreventOverflow = std::variant<bool, OverflowMargin>;

enum class Theme { kLight, kDark };
enum class TitleBarStyle { kVisible, kTransparent, kOverlay };
enum class BackgroundThrottling { kDisabled, kSuspend, kThrottle };
enum class ScrollBarStyle { kDefault, kFluentOverlay };

struct Position {
  double x = 0;
  double y = 0;
  bool operator==(const Position&) const = default;
};

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  bool operator==(const Color&) const = default;
};

using DataStoreIdentifier = std::array<std::uint8_t, 16>;

// One window's settings, in their fixed order; the comments give the JSON key.
struct WindowSettings {
  std::string label = "main";                                  // label
  bool create = true;                                          // create
  WindowUrl url;                                               // url
  std::optional<std::string> user_agent;                       // userAgent
  bool drag_drop_enabled = true;                               // dragDropEnabled
  bool center = false;                                         // center
  std::optional<double> x;                                     // x
  std::optional<double> y;                                     // y
  double width = 800;                                          // width
  double height = 600;                                         // height
  std::optional<double> min_width;                             // minWidth
  std::optional<double> min_height;                            // minHeight
  std::optional<double> max_width;                             // maxWidth
  std::optional<double> max_height;                            // maxHeight
  std::optional<PreventOverflow> prevent_overflow;             // preventOverflow
  bool resizable = true;                                       // resizable
  bool maximizable = true;                                     // maximizable
  bool minimizable = true;                                     // minimizable
  bool closable = true;                                        // closable
  std::string title = "Velto App";                             // title
  bool fullscreen = false;                                     // fullscreen
  bool focus = true;                                           // focus
  bool focusable = true;                                       // focusable
  bool transparent = false;                                    // transparent
  bool maximized = false;                                      // maximized
  bool visible = true;                                         // visible
  bool decorations = true;                                     // decorations
  bool always_on_bottom = false;                               // alwaysOnBottom
  bool always_on_top = false;                                  // alwaysOnTop
  bool visible_on_all_workspaces = false;                      // visibleOnAllWorkspaces
  bool content_protected = false;                              // contentProtected
  bool skip_taskbar = false;                                   // skipTaskbar
  std::optional<std::string> window_classname;                 // windowClassname
  std::optional<Theme> theme;                                  // theme
  TitleBarStyle title_bar_style = TitleBarStyle::kVisible;     // titleBarStyle
  std::optional<Position> traffic_light_position;              // trafficLightPosition
  bool hidden_title = false;                                   // hiddenTitle
  bool accept_first_mouse = false;                             // acceptFirstMouse
  std::optional<std::string> tabbing_identifier;               // tabbingIdentifier
  std::optional<std::string> additional_browser_args;          // additionalBrowserArgs
  bool shadow = true;                                          // shadow
  std::optional<Json> window_effects;                          // windowEffects
  bool incognito = false;                                      // incognito
  std::optional<std::string> parent;                           // parent
  std::optional<std::string> proxy_url;                        // proxyUrl
  bool zoom_hotkeys_enabled = false;                           // zoomHotkeysEnabled
  bool browser_extensions_enabled = false;                     // browserExtensionsEnabled
  bool use_https_scheme = false;                               // useHttpsScheme
  std::optional<bool> devtools;                                // devtools
  std::optional<Color> background_color;                       // backgroundColor
  std::optional<BackgroundThrottling> background_throttling;   // backgroundThrottling
  bool javascript_disabled = false;                            // javascriptDisabled
  bool allow_link_preview = true;                              // allowLinkPreview
  bool disable_input_accessory_view = false;                   // disableInputAccessoryView
  std::optional<std::string> data_directory;                   // dataDirectory
  std::optional<DataStoreIdentifier> data_store_identifier;    // dataStoreIdentifier
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::kDefault;  // scrollBarStyle

  bool operator==(const WindowSettings&) const = default;
};

// Reads a window's settings from a JSON object.
//
// Keys are camelCase. Every key with an upper-case letter except
// `windowClassname` is also read under its kebab-case alias ("min-width",
// "use-https-scheme", ...), and `disableInputAccessoryView` also as
// "disable_input_accessory_view". The object's entries are applied in their
// order, so when a key and its alias both appear, the later entry wins.
// Unknown keys are ignored; a missing key keeps its default; null for an
// optional setting means "not set".
//
// Typed values:
// - url: a string; an absolute URL (a scheme, then text that parses as a URL,
//   with no spaces or control characters) is external, kept in its parsed
//   form; any other text is a path of the application's files, kept as is;
// - preventOverflow: a boolean, or {"width", "height"} of unsigned 32-bit numbers;
// - theme: "light" | "dark"; titleBarStyle: "Visible" | "Transparent" | "Overlay";
//   backgroundThrottling: "disabled" | "suspend" | "throttle";
//   scrollBarStyle: "default" | "fluentOverlay";
// - backgroundColor: "#rrggbb" or "#rrggbbaa" (hex digits of either case),
//   [r, g, b] or [r, g, b, a] of bytes, or {"red", "green", "blue", "alpha"}
//   with "alpha" optional; a missing alpha is 255;
// - trafficLightPosition: {"x", "y"} numbers;
// - proxyUrl: an absolute URL, kept as written;
// - dataStoreIdentifier: an array of exactly 16 bytes;
// - windowEffects: any JSON value, kept as is.
//
// Throws std::invalid_argument with one line such as
//   invalid type: string "x", expected f64 for key `width`
//   unknown variant `blue`, expected one of `light`, `dark` for key `theme`
//   invalid value: integer 300, expected u8 for key `backgroundColor`
// naming the key as written in the object.
WindowSettings window_settings_from_json(const Json& object);

// The application-wide settings.
struct AppSettings {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  bool freeze_prototype = false;
  std::optional<std::string> content_security_policy;
  bool global_page_api = false;
  std::optional<Json> tray_icon;
  std::optional<std::string> frontend_url;
  std::optional<std::string> development_url;
  std::vector<std::string> bundle_icons;
  Json plugin_settings = Json::object();  // plugin name -> that plugin's settings
};

// A semantic version (major.minor.patch[-pre][+build]). `pre` and `build`
// are empty when absent.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;
  std::string build;

  // Accepts exactly the semantic versioning 2.0 grammar: numeric parts
  // without leading zeros that fit in 64 bits, and pre-release and build
  // parts of non-empty dot-separated identifiers of [0-9A-Za-z-] (numeric
  // pre-release identifiers also without leading zeros).
  static std::optional<SemVer> parse(std::string_view text);
  // "major.minor.patch", then "-pre" and "+build" when present.
  std::string to_string() const;
  bool operator==(const SemVer&) const = default;
};

struct AppPackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

}  // namespace norve
