/*
 * Tests window_settings_from_json, which reads a JSON object into WindowSettings. Absent and
 * unknown keys leave the defaults, null clears an optional member, and camelCase keys also accept
 * a kebab-case spelling. Entries apply in object order, so a later spelling overrides an earlier
 * one. A bad value throws std::invalid_argument with a one-line message naming what was found,
 * what was expected and the key as written. Further tests compare the main window of the app
 * context with the defaults and check SemVer parsing and formatting.
 */
#include "runtime/settings.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/context.hpp"

namespace norve {
namespace {

// Parses the text first, so the tests can write settings as JSON text.
WindowSettings read(std::string_view json_text) {
  return window_settings_from_json(Json::parse(json_text));
}

// The message of the std::invalid_argument that reading `json_text` throws.
std::string read_error(std::string_view json_text) {
  // Reaching the final return means nothing was thrown; the marker text then fails the comparison
  // with the expected message.
  try {
    read(json_text);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(no error)";
}

// "dragDropEnabled" -> "drag-drop-enabled", computed independently of the reader.
std::string kebab(std::string_view camel) {
  std::string out;
  for (char c : camel) {
    // The cast to unsigned char keeps bytes above 0x7F out of the range std::isupper does not
    // define.
    if (std::isupper(static_cast<unsigned char>(c))) {
      out += '-';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

TEST(WindowSettingsJson, EmptyObjectGivesTheDefaults) {
  WindowSettings s = read("{}");
  // Compares every member at once; the lines below pin the default values themselves.
  EXPECT_EQ(s, WindowSettings{});
  // The defaults themselves, so that a wrong initialiser cannot hide behind
  // the comparison above.
  EXPECT_EQ(s.label, "main");
  EXPECT_EQ(s.title, "Velto App");
  EXPECT_EQ(s.url, (WindowUrl{WindowUrl::Kind::kApp, "index.html"}));
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.height, 600);
  EXPECT_EQ(s.title_bar_style, TitleBarStyle::kVisible);
  EXPECT_EQ(s.scroll_bar_style, ScrollBarStyle::kDefault);
  // Pointers to the bool members let one loop check twelve defaults by their key names.
  const std::vector<std::pair<const char*, bool WindowSettings::*>> on = {
      {"create", &WindowSettings::create},
      {"dragDropEnabled", &WindowSettings::drag_drop_enabled},
      {"resizable", &WindowSettings::resizable},
      {"maximizable", &WindowSettings::maximizable},
      {"minimizable", &WindowSettings::minimizable},
      {"closable", &WindowSettings::closable},
      {"focus", &WindowSettings::focus},
      {"focusable", &WindowSettings::focusable},
      {"visible", &WindowSettings::visible},
      {"decorations", &WindowSettings::decorations},
      {"shadow", &WindowSettings::shadow},
      {"allowLinkPreview", &WindowSettings::allow_link_preview}};
  // s.*member reads the member through its pointer; the key name is printed on failure.
  for (const auto& [name, member] : on) EXPECT_TRUE(s.*member) << name;
  // Seventeen members that default to false.
  const std::vector<std::pair<const char*, bool WindowSettings::*>> off = {
      {"center", &WindowSettings::center},
      {"fullscreen", &WindowSettings::fullscreen},
      {"transparent", &WindowSettings::transparent},
      {"maximized", &WindowSettings::maximized},
      {"alwaysOnBottom", &WindowSettings::always_on_bottom},
      {"alwaysOnTop", &WindowSettings::always_on_top},
      {"visibleOnAllWorkspaces", &WindowSettings::visible_on_all_workspaces},
      {"contentProtected", &WindowSettings::content_protected},
      {"skipTaskbar", &WindowSettings::skip_taskbar},
      {"hiddenTitle", &WindowSettings::hidden_title},
      {"acceptFirstMouse", &WindowSettings::accept_first_mouse},
      {"incognito", &WindowSettings::incognito},
      {"zoomHotkeysEnabled", &WindowSettings::zoom_hotkeys_enabled},
      {"browserExtensionsEnabled", &WindowSettings::browser_extensions_enabled},
      {"useHttpsScheme", &WindowSettings::use_https_scheme},
      {"javascriptDisabled", &WindowSettings::javascript_disabled},
      {"disableInputAccessoryView", &WindowSettings::disable_input_accessory_view}};
  for (const auto& [name, member] : off) EXPECT_FALSE(s.*member) << name;
  // Each of these twenty-one members must test false when unset, which for an optional means
  // empty, so one expression covers them all.
  EXPECT_FALSE(s.user_agent || s.x || s.y || s.min_width || s.min_height || s.max_width ||
               s.max_height || s.prevent_overflow || s.window_classname || s.theme ||
               s.traffic_light_position || s.tabbing_identifier || s.additional_browser_args ||
               s.window_effects || s.parent || s.proxy_url || s.devtools || s.background_color ||
               s.background_throttling || s.data_directory || s.data_store_identifier);
}

// Every key with an upper-case letter, a non-default value for it and the
// check that the value arrived in the right member.
struct AliasedKey {
  std::string key;
  std::string alias;
  std::string value;  // JSON text
  // True only when the test value reached its member; it must be false for a default
  // WindowSettings.
  std::function<bool(const WindowSettings&)> arrived;
};

// One entry per camelCase key except windowClassname; each value is JSON text spliced into an
// object.
std::vector<AliasedKey> aliased_keys() {
  using S = const WindowSettings&;
  return {
      {"userAgent", "user-agent", R"("UA/1")", [](S s) { return s.user_agent == "UA/1"; }},
      {"dragDropEnabled", "drag-drop-enabled", "false", [](S s) { return !s.drag_drop_enabled; }},
      {"minWidth", "min-width", "11", [](S s) { return s.min_width == 11.0; }},
      {"minHeight", "min-height", "12", [](S s) { return s.min_height == 12.0; }},
      {"maxWidth", "max-width", "13.5", [](S s) { return s.max_width == 13.5; }},
      {"maxHeight", "max-height", "14", [](S s) { return s.max_height == 14.0; }},
      {"preventOverflow", "prevent-overflow", "true",
       [](S s) { return s.prevent_overflow == PreventOverflow(true); }},
      {"alwaysOnBottom", "always-on-bottom", "true", [](S s) { return s.always_on_bottom; }},
      {"alwaysOnTop", "always-on-top", "true", [](S s) { return s.always_on_top; }},
      {"visibleOnAllWorkspaces", "visible-on-all-workspaces", "true",
       [](S s) { return s.visible_on_all_workspaces; }},
      {"contentProtected", "content-protected", "true", [](S s) { return s.content_protected; }},
      {"skipTaskbar", "skip-taskbar", "true", [](S s) { return s.skip_taskbar; }},
      {"titleBarStyle", "title-bar-style", R"("Overlay")",
       [](S s) { return s.title_bar_style == TitleBarStyle::kOverlay; }},
      {"trafficLightPosition", "traffic-light-position", R"({"x": 3, "y": 4.5})",
       [](S s) {
         // The object's x and y become the two coordinates.
         return s.traffic_light_position == Position{3, 4.5};
       }},
      {"hiddenTitle", "hidden-title", "true", [](S s) { return s.hidden_title; }},
      {"acceptFirstMouse", "accept-first-mouse", "true", [](S s) { return s.accept_first_mouse; }},
      {"tabbingIdentifier", "tabbing-identifier", R"("tabs")",
       [](S s) { return s.tabbing_identifier == "tabs"; }},
      {"additionalBrowserArgs", "additional-browser-args", R"("--a --b")",
       [](S s) { return s.additional_browser_args == "--a --b"; }},
      {"windowEffects", "window-effects", R"({"effects": ["blur"]})",
       [](S s) { return s.window_effects == Json::parse(R"({"effects": ["blur"]})"); }},
      {"proxyUrl", "proxy-url", R"("socks5://127.0.0.1:1080")",
       [](S s) { return s.proxy_url == "socks5://127.0.0.1:1080"; }},
      {"zoomHotkeysEnabled", "zoom-hotkeys-enabled", "true",
       [](S s) { return s.zoom_hotkeys_enabled; }},
      {"browserExtensionsEnabled", "browser-extensions-enabled", "true",
       [](S s) { return s.browser_extensions_enabled; }},
      {"useHttpsScheme", "use-https-scheme", "true", [](S s) { return s.use_https_scheme; }},
      {"backgroundColor", "background-color", "[1, 2, 3]",
       [](S s) {
         // Three bytes leave alpha at 255.
         return s.background_color == Color{1, 2, 3, 255};
       }},
      {"backgroundThrottling", "background-throttling", R"("suspend")",
       [](S s) { return s.background_throttling == BackgroundThrottling::kSuspend; }},
      {"javascriptDisabled", "javascript-disabled", "true",
       [](S s) { return s.javascript_disabled; }},
      {"allowLinkPreview", "allow-link-preview", "false",
       [](S s) { return !s.allow_link_preview; }},
      {"disableInputAccessoryView", "disable-input-accessory-view", "true",
       [](S s) { return s.disable_input_accessory_view; }},
      {"dataDirectory", "data-directory", R"("/tmp/data")",
       [](S s) { return s.data_directory == "/tmp/data"; }},
      {"dataStoreIdentifier", "data-store-identifier", "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255]",
       [](S s) {
         // Exactly sixteen bytes, the last at the u8 maximum of 255.
         return s.data_store_identifier ==
                DataStoreIdentifier{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255};
       }},
      {"scrollBarStyle", "scroll-bar-style", R"("fluentOverlay")",
       [](S s) { return s.scroll_bar_style == ScrollBarStyle::kFluentOverlay; }},
  };
}

TEST(WindowSettingsJson, EveryAliasedKeyReadsTheSameSettingUnderBothSpellings) {
  auto keys = aliased_keys();
  // Every camelCase key of a window but windowClassname.
  ASSERT_EQ(keys.size(), 31u);
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    // The alias is checked against the independent kebab conversion, so a misspelt alias fails
    // here.
    EXPECT_EQ(k.alias, kebab(k.key));
    // A value equal to the default would let a key that is never read pass.
    ASSERT_FALSE(k.arrived(WindowSettings{})) << "the test value must differ from the default";
    for (const auto& spelling : {k.key, k.alias}) {
      // Each spelling is read alone in its own object, for example {"min-width": 11}.
      WindowSettings s = read("{\"" + spelling + "\": " + k.value + "}");
      EXPECT_TRUE(k.arrived(s)) << spelling;
    }
  }
}

TEST(WindowSettingsJson, InputAccessoryViewHasAThirdSpelling) {
  // Only this member also takes snake_case.
  EXPECT_TRUE(read(R"({"disable_input_accessory_view": true})").disable_input_accessory_view);
  // Other snake_case spellings are not keys.
  EXPECT_EQ(read(R"({"drag_drop_enabled": false, "min_width": 5})"), WindowSettings{});
}

TEST(WindowSettingsJson, KeysWithoutAlias) {
  EXPECT_EQ(read(R"({"windowClassname": "cls"})").window_classname, "cls");
  // The kebab spelling is an unknown key and gives the defaults. In the next check a matched
  // "Width" would be refused for its string value, so getting the defaults shows no key there
  // matched.
  EXPECT_EQ(read(R"({"window-classname": "cls"})"), WindowSettings{});
  // Keys are matched exactly: other cases and the kebab form of one-word keys do nothing.
  EXPECT_EQ(read(R"({"Width": "x", "WIDTH": 1, "Title": 2, "userAgent ": 3, "minwidth": 4})"),
            WindowSettings{});
}

TEST(WindowSettingsJson, LaterSpellingWins) {
  // Entries apply in the text's order, so the result depends on which spelling comes last; the
  // parsed object must keep that order.
  EXPECT_EQ(read(R"({"minWidth": 1, "min-width": 2})").min_width, 2.0);
  EXPECT_EQ(read(R"({"min-width": 2, "minWidth": 1})").min_width, 1.0);
  // A later null clears the optional member an earlier spelling set.
  EXPECT_FALSE(read(R"({"minWidth": 1, "min-width": null})").min_width.has_value());
  // Of the three spellings the last, false, wins.
  EXPECT_FALSE(read(R"({"disableInputAccessoryView": true, "disable-input-accessory-view": true,
                        "disable_input_accessory_view": false})")
                   .disable_input_accessory_view);
}

TEST(WindowSettingsJson, TypedValues) {
  struct Case {
    const char* json;
    std::function<bool(const WindowSettings&)> holds;
  };
  using S = const WindowSettings&;
  // The https and http texts are external URLs; a relative path, a path with a leading slash and
  // an empty string are app pages, kept as written.
  const Case cases[] = {
      {R"({"url": "https://norve.app/a?b=1"})",
       [](S s) {
         return s.url == WindowUrl{WindowUrl::Kind::kExternal, "https://norve.app/a?b=1"};
       }},
      {R"({"url": "http://127.0.0.1:8080/"})",
       [](S s) { return s.url.kind == WindowUrl::Kind::kExternal; }},
      {R"({"url": "pages/start.html"})",
       [](S s) {
         return s.url == WindowUrl{WindowUrl::Kind::kApp, "pages/start.html"};
       }},
      {R"({"url": "/index.html"})", [](S s) { return s.url.kind == WindowUrl::Kind::kApp; }},
      {R"({"url": ""})",
       [](S s) {
         return s.url == WindowUrl{WindowUrl::Kind::kApp, ""};
       }},
      {R"({"preventOverflow": false})",
       [](S s) { return s.prevent_overflow == PreventOverflow(false); }},
      {R"({"preventOverflow": {"width": 4294967295, "height": 0}})",
       [](S s) {
         // 4294967295 is the u32 maximum and is accepted, as is a height of 0.
         return s.prevent_overflow == PreventOverflow(OverflowMargin{4294967295u, 0});
       }},
      {R"({"theme": "dark"})", [](S s) { return s.theme == Theme::kDark; }},
      {R"({"theme": "light"})", [](S s) { return s.theme == Theme::kLight; }},
      {R"({"titleBarStyle": "Transparent"})",
       [](S s) { return s.title_bar_style == TitleBarStyle::kTransparent; }},
      {R"({"backgroundThrottling": "disabled"})",
       [](S s) { return s.background_throttling == BackgroundThrottling::kDisabled; }},
      {R"({"backgroundThrottling": "throttle"})",
       [](S s) { return s.background_throttling == BackgroundThrottling::kThrottle; }},
      {R"({"backgroundColor": "#0a0B1f"})",
       [](S s) {
         // Hex digits of either case: 0a, 0B, 1f give 10, 11, 31, and six digits leave alpha at
         // 255.
         return s.background_color == Color{10, 11, 31, 255};
       }},
      {R"({"backgroundColor": "#FF000080"})",
       [](S s) {
         // Eight digits carry alpha: 80 gives 128.
         return s.background_color == Color{255, 0, 0, 128};
       }},
      {R"({"backgroundColor": [0, 128, 255, 0]})",
       [](S s) {
         return s.background_color == Color{0, 128, 255, 0};
       }},
      {R"({"backgroundColor": {"red": 1, "green": 2, "blue": 3}})",
       [](S s) {
         // Without "alpha" the object form also gives 255.
         return s.background_color == Color{1, 2, 3, 255};
       }},
      {R"({"backgroundColor": {"red": 1, "green": 2, "blue": 3, "alpha": 4}})",
       [](S s) {
         return s.background_color == Color{1, 2, 3, 4};
       }},
      {R"({"x": -5, "y": 2.25, "width": 1e3, "height": 0})",
       [](S s) { return s.x == -5.0 && s.y == 2.25 && s.width == 1000 && s.height == 0; }},
      {R"({"devtools": false})", [](S s) { return s.devtools == false; }},
      {R"({"label": "second", "title": "Ünïcode ✓", "parent": "main"})",
       [](S s) { return s.label == "second" && s.title == "Ünïcode ✓" && s.parent == "main"; }},
      {R"({"windowEffects": [1, "two"]})",
       [](S s) { return s.window_effects == Json::parse(R"([1, "two"])"); }},
      {R"({"userAgent": null, "theme": null, "backgroundColor": null})",
       [](S s) { return s == WindowSettings{}; }},
      {R"({"unknown": {"deep": [1]}, "another": null})", [](S s) { return s == WindowSettings{}; }},
  };
  // Also covers width 1e3 read as 1000, null on optional keys leaving the defaults, and unknown
  // keys ignored whatever their value.
  for (const auto& c : cases) EXPECT_TRUE(c.holds(read(c.json))) << c.json;
}

TEST(WindowSettingsJson, BadValuesAreRefusedWithOneLine) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"width": "x"})", "invalid type: string \"x\", expected f64 for key `width`"},
      {R"({"min-width": true})", "invalid type: boolean true, expected f64 for key `min-width`"},
      {R"({"height": [1]})", "invalid type: a sequence, expected f64 for key `height`"},
      {R"({"x": {}})", "invalid type: a map, expected f64 for key `x`"},
      {R"({"resizable": 1})", "invalid type: integer 1, expected a boolean for key `resizable`"},
      {R"({"devtools": "true"})",
       "invalid type: string \"true\", expected a boolean for key `devtools`"},
      {R"({"label": null})", "invalid type: null, expected a string for key `label`"},
      {R"({"width": null})", "invalid type: null, expected f64 for key `width`"},
      {R"({"url": 5})", "invalid type: integer 5, expected a string for key `url`"},
      {R"({"center": "a\nb\"c"})",
       R"(invalid type: string "a\nb\"c", expected a boolean for key `center`)"},
      {R"({"theme": "blue"})",
       "unknown variant `blue`, expected one of `light`, `dark` for key `theme`"},
      {R"({"theme": "Dark"})",
       "unknown variant `Dark`, expected one of `light`, `dark` for key `theme`"},
      {R"({"title-bar-style": "visible"})",
       "unknown variant `visible`, expected one of `Visible`, `Transparent`, `Overlay` for key "
       "`title-bar-style`"},
      {R"({"backgroundThrottling": 3})",
       "invalid type: integer 3, expected a string variant for key `backgroundThrottling`"},
      {R"({"scrollBarStyle": "fluent"})",
       "unknown variant `fluent`, expected one of `default`, `fluentOverlay` for key "
       "`scrollBarStyle`"},
      {R"({"preventOverflow": "yes"})",
       "invalid type: string \"yes\", expected a boolean or a margin {width, height} for key "
       "`preventOverflow`"},
      {R"({"preventOverflow": {"width": -1, "height": 2}})",
       "invalid value: integer -1, expected u32 for key `preventOverflow`"},
      {R"({"preventOverflow": {"width": 4294967296, "height": 2}})",
       "invalid value: integer 4294967296, expected u32 for key `preventOverflow`"},
      {R"({"preventOverflow": {"width": 1.5, "height": 2}})",
       "invalid type: floating point 1.5, expected u32 for key `preventOverflow`"},
      {R"({"prevent-overflow": {"width": 1}})",
       "missing field `height` for key `prevent-overflow`"},
      {R"({"backgroundColor": [1, 2]})",
       "invalid length 2, expected 3 or 4 bytes for key `backgroundColor`"},
      {R"({"backgroundColor": [1, 2, 3, 4, 5]})",
       "invalid length 5, expected 3 or 4 bytes for key `backgroundColor`"},
      {R"({"backgroundColor": [1, 2, 256]})",
       "invalid value: integer 256, expected u8 for key `backgroundColor`"},
      {R"({"backgroundColor": "#12345"})",
       "invalid value: string \"#12345\", expected a colour \"#rrggbb\" or \"#rrggbbaa\" for key "
       "`backgroundColor`"},
      {R"({"backgroundColor": "#gg0000"})",
       "invalid value: string \"#gg0000\", expected a colour \"#rrggbb\" or \"#rrggbbaa\" for key "
       "`backgroundColor`"},
      {R"({"backgroundColor": "123456"})",
       "invalid value: string \"123456\", expected a colour \"#rrggbb\" or \"#rrggbbaa\" for key "
       "`backgroundColor`"},
      {R"({"background-color": {"red": 1, "green": 2}})",
       "missing field `blue` for key `background-color`"},
      {R"({"backgroundColor": true})",
       "invalid type: boolean true, expected a colour for key `backgroundColor`"},
      {R"({"dataStoreIdentifier": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14]})",
       "invalid length 15, expected an array of 16 bytes for key `dataStoreIdentifier`"},
      {R"({"dataStoreIdentifier": "0123456789abcdef"})",
       "invalid type: string \"0123456789abcdef\", expected an array of 16 bytes for key "
       "`dataStoreIdentifier`"},
      {R"({"dataStoreIdentifier": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,-1]})",
       "invalid value: integer -1, expected u8 for key `dataStoreIdentifier`"},
      {R"({"trafficLightPosition": {"x": 1}})", "missing field `y` for key `trafficLightPosition`"},
      {R"({"trafficLightPosition": [1, 2]})",
       "invalid type: a sequence, expected a position {x, y} for key `trafficLightPosition`"},
      {R"({"proxyUrl": "not a url"})",
       "invalid value: string \"not a url\", expected an absolute URL for key `proxyUrl`"},
      {R"({"proxy-url": "http://"})",
       "invalid value: string \"http://\", expected an absolute URL for key `proxy-url`"},
  };
  // Strings in messages are JSON-escaped, so the newline and quote of the center case stay on one
  // line.
  for (const auto& c : cases) EXPECT_EQ(read_error(c.json), c.message) << c.json;
}

TEST(WindowSettingsJson, LongAndOddValuesStayOnOneShortLine) {
  // Takes a Json built in code, so text that JSON parsing would refuse can be passed.
  auto message_for = [](const Json& object) {
    try {
      window_settings_from_json(object);
    } catch (const std::invalid_argument& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  // Shown up to 64 bytes, cut before the two-byte "é" that would straddle the limit.
  EXPECT_EQ(message_for({{"center", std::string(63, 'b') + "\u00e9" + std::string(100, 'c')}}),
            "invalid type: string \"" + std::string(63, 'b') +
                "...\", expected a boolean for key `center`");
  // Text that is not UTF-8 (possible when the object is built in code) is shown replaced.
  EXPECT_EQ(message_for({{"center", std::string("\xff\xfe")}}),
            "invalid type: string \"\xEF\xBF\xBD\xEF\xBF\xBD\", expected a boolean for key "
            "`center`");
  // Entries are applied in order, so the first bad one is the one reported.
  EXPECT_EQ(message_for(Json::parse(R"({"title": 1, "center": 2})")),
            "invalid type: integer 1, expected a string for key `title`");
}

TEST(WindowSettingsJson, OnlyAnObjectIsASettingsRecord) {
  // An array, null, a number or a string at the top level is refused.
  for (const char* text : {"[]", "null", "3", "\"main\""}) {
    EXPECT_THROW(window_settings_from_json(Json::parse(text)), std::invalid_argument) << text;
  }
  try {
    window_settings_from_json(Json::array());
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    // The top-level message names the whole settings object and no key.
    EXPECT_STREQ(e.what(), "invalid type: a sequence, expected a window settings object");
  }
}

TEST(MainWindowSettings, DifferOnlyInUrlSizeTitleAndBrowserArgs) {
  // Built from kServiceOrigin with a single window.
  AppContext context = build_app_context(kServiceOrigin);
  ASSERT_EQ(context.settings.windows.size(), 1u);
  // A copy, so that its fields can be reset below.
  WindowSettings main = context.settings.windows[0];
  const WindowSettings defaults;

  EXPECT_EQ(main.url, (WindowUrl{WindowUrl::Kind::kExternal, "https://norve.app/"}));
  // 1050 by 680 replaces the default 800 by 600.
  EXPECT_EQ(main.width, 1050);
  EXPECT_EQ(main.height, 680);
  EXPECT_EQ(main.title, "NORVE.APP");
  EXPECT_EQ(main.additional_browser_args, "--autoplay-policy=no-user-gesture-required");
  EXPECT_EQ(main.label, "main");

  // Put the five back to their defaults: nothing else may remain different.
  main.url = defaults.url;
  main.width = defaults.width;
  main.height = defaults.height;
  main.title = defaults.title;
  main.additional_browser_args = defaults.additional_browser_args;
  EXPECT_EQ(main, defaults);
}

TEST(SemVer, ParsesAndFormats) {
  struct Case {
    const char* text;
    SemVer expected;
  };
  // Prerelease and build parts are kept as text: build metadata may keep leading zeros ("001"),
  // and after the first hyphen further hyphens belong to the prerelease, so "----RC" gives
  // "---RC…". The largest 64-bit value is accepted as the major.
  const Case cases[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"1.2.3", {1, 2, 3, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x.7.z.92", {1, 0, 0, "x.7.z.92", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0-0A.is.legal", {1, 0, 0, "0A.is.legal", ""}},
      {"1.0.0-alpha+001", {1, 0, 0, "alpha", "001"}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, "", "21AF26D3----117B344092BD"}},
      {"1.2.3----RC-SNAPSHOT.12.9.1--.12+788", {1, 2, 3, "---RC-SNAPSHOT.12.9.1--.12", "788"}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    auto v = SemVer::parse(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.expected) << c.text;
    // Formatting gives back the exact input text.
    EXPECT_EQ(v->to_string(), c.text);
  }
  // An empty prerelease or build part is left out together with its separator.
  EXPECT_EQ((SemVer{4, 5, 6, "", "b.1"}).to_string(), "4.5.6+b.1");
  EXPECT_EQ((SemVer{4, 5, 6, "rc.1", ""}).to_string(), "4.5.6-rc.1");
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
  // Refused: leading zeros in numeric parts and numeric prerelease identifiers, empty identifiers,
  // too few or too many parts, a prefix, surrounding whitespace, characters other than ASCII
  // letters, digits and hyphens, and numbers past the 64-bit range, such as one more than the
  // accepted major.
  const char* const bad[] = {"",
                             "1",
                             "1.2",
                             "1.2.3.4",
                             "01.2.3",
                             "1.02.3",
                             "1.2.03",
                             "00.0.0",
                             "1.2.3-",
                             "1.2.3+",
                             "1.2.3-01",
                             "1.2.3-a.01",
                             "1.2.3-a..b",
                             "1.2.3-.a",
                             "1.2.3-a.",
                             "1.2.3+a..b",
                             "1.2.3-a+",
                             "1.2.3+b+c",
                             "v1.2.3",
                             " 1.2.3",
                             "1.2.3 ",
                             "1..3",
                             "1.2.-3",
                             "-1.2.3",
                             "+1.2.3",
                             "1.2.3-a_b",
                             "1.2.3+ä",
                             "1.2.3-a b",
                             "a.b.c",
                             "1.2.3\n",
                             "18446744073709551616.0.0",
                             "1.2.99999999999999999999"};
  // Each text must give an empty optional.
  for (const char* text : bad) EXPECT_FALSE(SemVer::parse(text).has_value()) << text;
  // A NUL inside the text is not part of any identifier.
  EXPECT_FALSE(SemVer::parse(std::string_view("1.2.3\0", 6)).has_value());
}

}  // namespace
}  // namespace norve
