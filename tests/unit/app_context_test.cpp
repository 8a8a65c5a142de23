/*
 * Tests build_app_context: the identity, settings, package info, page-API scripts and default icon
 * it assembles for one origin. Each origin must appear unchanged as the main window's external URL
 * and as both the front-end and development URLs. An origin that is not an absolute URL must throw
 * a runtime_error with a one-line message. The last test checks the layout of the default 32 by 32
 * RGBA window icon through the `pixel` helper.
 */
#include "app/context.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/icon.hpp"
#include "runtime/url.hpp"

namespace norve {
namespace {

TEST(AppContext, HoldsTheProductsIdentityAndSettings) {
  AppContext context = build_app_context(kServiceOrigin);
  const AppSettings& s = context.settings;
  EXPECT_EQ(s.product_name, "NORVE");
  EXPECT_EQ(s.version, "0.1.0");
  EXPECT_EQ(s.identifier, "app.zorva");
  ASSERT_EQ(s.windows.size(), 1u);
  EXPECT_EQ(s.windows[0].label, "main");
  // The remaining flags and optional entries pin the defaults the context builds when nothing
  // overrides them.
  EXPECT_FALSE(s.freeze_prototype);
  EXPECT_TRUE(s.global_page_api);
  EXPECT_FALSE(s.content_security_policy.has_value());
  EXPECT_FALSE(s.tray_icon.has_value());
  EXPECT_EQ(s.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns",
                                                      "icons/icon.ico"}));
  // dump() gives compact JSON, so the comparison is on the exact text, key order and spacing
  // included.
  EXPECT_EQ(s.plugin_settings.dump(), R"({"shell":{"open":true}})");

  const AppPackageInfo& info = context.package_info;
  EXPECT_EQ(info.name, "NORVE");
  // The two empty strings are prerelease and build. Left empty, they make to_string print only
  // "0.1.0".
  EXPECT_EQ(info.version, (SemVer{0, 1, 0, "", ""}));
  EXPECT_EQ(info.version.to_string(), "0.1.0");
  EXPECT_EQ(info.authors, "you");
  EXPECT_EQ(info.description, "A Velto App");
  EXPECT_EQ(info.package_name, "zorva");

  EXPECT_EQ(context.permissions, nullptr);  // the caller builds the table
  // The global page API: the core object first, then the two additions that
  // attach themselves to it only when it exists.
  ASSERT_EQ(context.page_api_scripts.size(), 3u);
  // Each check looks for a substring of its script, so the order is fixed but the rest of each
  // script may vary.
  EXPECT_NE(context.page_api_scripts[0].find("window.__VELTO__ = __VELTO_IIFE__"),
            std::string::npos);
  EXPECT_NE(context.page_api_scripts[1].find("Object.defineProperty(window.__VELTO__, 'opener'"),
            std::string::npos);
  EXPECT_NE(context.page_api_scripts[2].find("Object.defineProperty(window.__VELTO__, 'shell'"),
            std::string::npos);
  // The result is compared with a fresh call, so default_window_icon must return the same pixels
  // each time.
  EXPECT_EQ(context.default_window_icon.pixels, default_window_icon().pixels);
}

TEST(AppContext, OneOriginInAllThreePlaces) {
  struct Case {
    const char* origin;
    const char* expected_origin;  // scheme, host and port that pages must share
  };
  const Case cases[] = {{"https://norve.app/", "https://norve.app"},
                        {"http://127.0.0.1:5173/", "http://127.0.0.1:5173"},
                        {"http://localhost:8080/app/", "http://localhost:8080"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    AppContext context = build_app_context(c.origin);
    // at(0) throws rather than reading past an empty window list.
    const auto& main = context.settings.windows.at(0);
    EXPECT_EQ(main.url.kind, WindowUrl::Kind::kExternal);
    EXPECT_EQ(main.url.value, c.origin);
    EXPECT_EQ(context.settings.frontend_url, c.origin);
    EXPECT_EQ(context.settings.development_url, c.origin);
    auto url = Url::parse(*context.settings.frontend_url);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->origin(), c.expected_origin);
  }
}

// The rejected inputs are empty text, text with no scheme, relative paths, a scheme with no host,
// an empty host before the path, an embedded newline, and an embedded NUL. For the NUL case, the
// explicit length 23 keeps the trailing "\0evil" in the string.
TEST(AppContext, AnOriginThatIsNotAnAbsoluteUrlIsFatal) {
  const std::string bad[] = {"",
                             "norve.app",
                             "/index.html",
                             "index.html",
                             "https://",
                             "http:///x",
                             "https://norve.app/\nx",
                             std::string("https://norve.app/\0evil", 23)};
  for (const auto& origin : bad) {
    try {
      // If no exception is thrown, ADD_FAILURE records the origin and the loop goes on to the next
      // input.
      build_app_context(origin);
      ADD_FAILURE() << "accepted " << origin;
    } catch (const std::runtime_error& e) {
      std::string message = e.what();
      // The message has no line break even when the origin contained one, so it stays on a single
      // line.
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      // rfind with start position 0 can only match at the beginning, so this is a starts-with
      // check.
      EXPECT_EQ(message.rfind("invalid front-end URL ", 0), 0u) << message;
    }
  }
}

// Pixel `(col, row)` of the icon as {r, g, b, a}.
std::array<int, 4> pixel(const platform::Rgba& icon, std::uint32_t col, std::uint32_t row) {
  // Pixels are row-major with four bytes each. For example, (col 2, row 1) in a 32-wide icon
  // starts at byte (1*32+2)*4 = 136.
  const auto* p = &icon.pixels[(row * icon.width + col) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(DefaultWindowIcon, Is32By32Rgba) {
  platform::Rgba icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 * 32 pixels * 4 channels = 4096 bytes.
  ASSERT_EQ(icon.pixels.size(), 4096u);

  const std::array<int, 4> clear = {0, 0, 0, 0}, brand = {91, 63, 217, 255},
                           letter = {255, 255, 255, 255};
  // The outer border is fully transparent, the rounded corners cut away.
  for (std::uint32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(pixel(icon, i, 0), clear);
    EXPECT_EQ(pixel(icon, 0, i), clear);
    EXPECT_EQ(pixel(icon, i, 31), clear);
    EXPECT_EQ(pixel(icon, 31, i), clear);
  }
  EXPECT_EQ(pixel(icon, 2, 2), clear);
  // Plain square above the letter, the letter's bars and the diagonal's middle.
  EXPECT_EQ(pixel(icon, 16, 4), brand);
  EXPECT_EQ(pixel(icon, 10, 16), letter);
  EXPECT_EQ(pixel(icon, 21, 16), letter);
  EXPECT_EQ(pixel(icon, 16, 16), letter);
  // Between the bars, off the diagonal: the square shows through.
  EXPECT_EQ(pixel(icon, 17, 11), brand);
  EXPECT_EQ(pixel(icon, 14, 20), brand);

  // An "N" in a rounded square looks the same turned half way round.
  for (std::uint32_t row = 0; row < 32; ++row)
    for (std::uint32_t col = 0; col < 32; ++col) {
      // A half turn maps (col, row) to (31-col, 31-row). A difference of at most one per channel
      // is allowed between the two pixels.
      auto a = pixel(icon, col, row), b = pixel(icon, 31 - col, 31 - row);
      // ASSERT stops at the first mismatch instead of reporting up to 4096 channel failures.
      for (int c = 0; c < 4; ++c) ASSERT_LE(std::abs(a[c] - b[c]), 1) << col << "," << row;
    }
}

}  // namespace
}  // namespace norve
