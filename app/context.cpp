#include "app/context.hpp"

#include <stdexcept>
#include <string>

#include "app/icon.hpp"
#include "bridge/page_api.hpp"
#include "runtime/url.hpp"

namespace norve {

namespace {

constexpr std::string_view kProductName = "NORVE";
constexpr std::string_view kVersion = "0.1.0";
constexpr std::string_view kIdentifier = "app.zorva";
constexpr std::string_view kWindowTitle = "NORVE.APP";
constexpr std::string_view kBrowserArgs = "--autoplay-policy=no-user-gesture-required";

// `text` as a JSON string, so that any input stays on one line.
std::string quoted(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Parses the front end's address; each place that names it parses it anew.
// A URL never holds raw spaces or control characters: the parser would keep
// them, and a NUL would cut the text short.
std::string parse_origin(std::string_view origin) {
  bool clean = true;
  for (char c : origin)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) clean = false;
  auto url = clean ? Url::parse(origin) : std::nullopt;
  if (!url) {
    throw std::runtime_error("invalid front-end URL " + quoted(origin) + ": not an absolute URL");
  }
  return url->text();
}

SemVer parse_version(std::string_view text) {
  auto version = SemVer::parse(text);
  if (!version) throw std::runtime_error("invalid version " + quoted(text));
  return *version;
}

}  // namespace

AppContext build_app_context(std::string_view origin) {
  AppContext context;
  AppSettings& settings = context.settings;

  // 1. Identity.
  settings.product_name = std::string(kProductName);
  settings.version = std::string(kVersion);
  settings.identifier = std::string(kIdentifier);

  // 2. The one window; every setting not named here keeps its default.
  WindowSettings main;
  main.label = "main";
  main.url = WindowUrl{WindowUrl::Kind::kExternal, parse_origin(origin)};
  main.title = std::string(kWindowTitle);
  main.additional_browser_args = std::string(kBrowserArgs);
  main.width = 1050;
  main.height = 680;
  settings.windows.push_back(std::move(main));

  // 3. The front end, for the local-page rule and for development runs.
  settings.development_url = parse_origin(origin);
  settings.frontend_url = parse_origin(origin);

  settings.freeze_prototype = false;
  settings.global_page_api = true;

  // 4. Packaging data and the plugins' settings.
  settings.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};
  settings.plugin_settings = Json::object({{"shell", Json::object({{"open", true}})}});

  // 5. Package information.
  context.package_info = AppPackageInfo{std::string(kProductName), parse_version(kVersion), "you",
                                        "A Velto App", "zorva"};

  // 6. The permission table is built by the caller.
  context.default_window_icon = default_window_icon();

  // 7. The global page API, injected after the families' own page scripts.
  context.page_api_scripts = page_api_scripts();
  return context;
}

}  // namespace norve
