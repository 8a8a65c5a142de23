/*
 * Tests the "app" command family built by make_app_plugin. The `call` helper wraps one command in
 * an Invocation whose responder records every reply. It runs the invocation through Plugin::invoke
 * and reports whether the plugin took the call, whether the responder still waits, and what was
 * replied. The AppFamily fixture builds the plugin from the application context, with a
 * bundle-type reader fixed to one marker code. Other tests pass their own settings, package info
 * and reader. The PatchedMarker tests swap the global marker that the default reader consults, and
 * restore it in TearDown.
 */
#include "commands/app.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "commands/bundle_marker.hpp"

namespace norve {
namespace {

// What one call of the family did.
struct Outcome {
  // Holds what Plugin::invoke returned, so false means the plugin declined the command.
  bool taken = false;
  bool pending_after = false;      // the responder still waits for a reply
  std::vector<CallReply> replies;  // replies sent while the call ran
};

// Runs one command and returns once the invocation is destroyed. The replies vector is shared with
// the responder's lambda, so it outlives the responder even if a reply is pushed while the
// responder is torn down at the end of the inner scope.
Outcome call(Plugin& plugin, const std::string& command, CallBody body = Json::object()) {
  auto replies = std::make_shared<std::vector<CallReply>>();
  Outcome out;
  {
    Invocation inv;
    // Both the prefixed command of the call and the bare command name are filled in, as a
    // dispatched invocation would have them.
    inv.call.command = "plugin:app|" + command;
    inv.call.body = std::move(body);
    inv.command = command;
    inv.window_label = "main";
    inv.webview_label = "main";
    inv.responder =
        Responder([replies](CallReply r) { replies->push_back(std::move(r)); }, command);
    out.taken = plugin.invoke(inv);
    // Read here, inside the scope, because the responder no longer exists once the scope closes.
    out.pending_after = inv.responder.pending();
    out.replies = *replies;  // before the responder's end-of-life error, if any
  }
  return out;
}

// The product's family, with the marker code "MSI" as the packager writes it
// for this executable.
class AppFamily : public ::testing::Test {
 protected:
  // Every command's answer in these tests comes from the settings and package info built here, not
  // from the call body.
  AppContext context = build_app_context(kServiceOrigin);
  // The reader is a lambda, so the fixture pins the bundle type to what the code "MSI" maps to,
  // whatever the executable's real marker holds.
  std::shared_ptr<Plugin> plugin = make_app_plugin(context.settings, context.package_info,
                                                   [] { return bundle_type_from_code("MSI"); });
};

// Every command gives the same single JSON reply for every body and leaves the responder answered,
// so none of these commands reads its arguments.
TEST_F(AppFamily, AnswersEveryCommandWhateverTheArguments) {
  EXPECT_EQ(plugin->name(), "app");
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"name", R"("NORVE")"},
      {"version", R"("0.1.0")"},
      {"velto_version", R"("2.9.1")"},
      {"identifier", R"("app.zorva")"},
      {"bundle_type", R"("msi")"}};
  // Covers an empty object, JSON null, an object with unrelated keys, an array and a bytes
  // payload.
  const std::vector<CallBody> bodies = {Json::object(), Json(),
                                        Json::parse(R"({"name": "x", "extra": [1, 2]})"),
                                        Json::array({1}), Bytes{0xde, 0xad}};
  for (const auto& [command, reply] : answers) {
    for (const auto& body : bodies) {
      // Labels any failure in this iteration with the command being tried.
      SCOPED_TRACE(command);
      Outcome out = call(*plugin, command, body);
      EXPECT_TRUE(out.taken);
      EXPECT_FALSE(out.pending_after);
      // ASSERT ends the test here, so replies[0] is never read from an empty vector.
      ASSERT_EQ(out.replies.size(), 1u);
      EXPECT_EQ(out.replies[0].kind(), CallReply::Kind::kJson);
      EXPECT_EQ(out.replies[0].text(), reply);
    }
  }
}

// Matching is exact and case-sensitive. Case changes, spacing, suffixes, near misses, the other
// app command names, the empty name and the already prefixed form are all declined without a
// reply.
TEST_F(AppFamily, TakesOnlyExactNames) {
  const char* const others[] = {"Name",
                                "NAME",
                                "names",
                                "nam",
                                "name ",
                                " name",
                                "Version",
                                "versions",
                                "velto_Version",
                                "veltoVersion",
                                "identifier2",
                                "identifie",
                                "bundle_type_",
                                "bundleType",
                                "bundle-type",
                                "register_listener",
                                "remove_listener",
                                "app_show",
                                "app_hide",
                                "default_window_icon",
                                "fetch_data_store_identifiers",
                                "remove_data_store",
                                "set_app_theme",
                                "set_dock_visibility",
                                "",
                                "plugin:app|name"};
  for (const char* command : others) {
    Outcome out = call(*plugin, command);
    EXPECT_FALSE(out.taken) << command;
    EXPECT_TRUE(out.pending_after) << command;  // left for the dispatch to answer
    EXPECT_TRUE(out.replies.empty()) << command;
  }
  // A name with a trailing NUL differs from "name" by one byte.
  Outcome out = call(*plugin, std::string("name\0", 5));
  EXPECT_FALSE(out.taken);
}

// The replies follow whatever settings and package info are passed in. The version is rendered
// with its prerelease and build parts as "12.0.3-rc.1+build.7", and a reader returning an empty
// optional makes bundle_type reply JSON null.
TEST(AppFamilyValues, ComeFromTheSettingsAndPackageInfo) {
  AppSettings settings;
  settings.identifier = "org.example.other";
  AppPackageInfo info{"Other", SemVer{12, 0, 3, "rc.1", "build.7"}, "me", "d", "other"};
  auto plugin = make_app_plugin(settings, info, [] { return std::optional<std::string>(); });
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"name", R"("Other")"},
      {"version", R"("12.0.3-rc.1+build.7")"},
      {"identifier", R"("org.example.other")"},
      {"bundle_type", "null"}};
  for (const auto& [command, reply] : answers) {
    Outcome out = call(*plugin, command);
    ASSERT_EQ(out.replies.size(), 1u) << command;
    EXPECT_EQ(out.replies[0].text(), reply) << command;
  }
}

// The reader is called on each bundle_type request rather than once at construction. It captures
// `code` by reference, so changing `code` between calls changes the reply.
TEST(AppFamilyValues, BundleTypeIsReadOnEveryCall) {
  std::string code = "DEB";
  auto plugin = make_app_plugin(AppSettings{}, AppPackageInfo{},
                                [&code] { return bundle_type_from_code(code); });
  // "NSS" answers "nsis" and "APP" answers "appimage". The unknown "XYZ" and the four-letter
  // "MSIX" give null.
  const std::vector<std::pair<std::string, std::string>> cases = {{"DEB", R"("deb")"},
                                                                  {"NSS", R"("nsis")"},
                                                                  {"XYZ", "null"},
                                                                  {"MSIX", "null"},
                                                                  {"APP", R"("appimage")"}};
  for (const auto& [marker, reply] : cases) {
    code = marker;
    Outcome out = call(*plugin, "bundle_type");
    ASSERT_EQ(out.replies.size(), 1u) << marker;
    EXPECT_EQ(out.replies[0].text(), reply) << marker;
  }
}

// Only the five exact upper-case three-byte codes map to a type. Lower or mixed case, a trailing
// space or NUL, a longer or shorter code, the empty string and other text all give nullopt.
TEST(BundleTypeCode, MapsExactlyTheFiveCodes) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"DEB", "deb"},
      {"RPM", "rpm"},
      {"APP", "appimage"},
      {"MSI", "msi"},
      {"NSS", "nsis"},
      {"XYZ", std::nullopt},
      {"msi", std::nullopt},
      {"Msi", std::nullopt},
      {"MSIX", std::nullopt},
      {"MSI ", std::nullopt},
      {"MS", std::nullopt},
      {"", std::nullopt},
      {std::string("MSI\0", 4), std::nullopt},
      {std::string("MS\0", 3), std::nullopt},
      {"___", std::nullopt}};
  // Streaming `code` labels each failure with the code tried; a code with an embedded NUL shows up
  // truncated in that label.
  for (const auto& [code, type] : cases) EXPECT_EQ(bundle_type_from_code(code), type) << code;
}

// Plays the packager: points the executable's marker at another text and
// puts the original back afterwards.
class PatchedMarker : public ::testing::Test {
 protected:
  // Puts the marker back after every test so a patch cannot leak into later tests that read it.
  void TearDown() override { norve_bundle_type_marker = saved_; }
  // Points the marker at `text` with an explicit length, so a length shorter than the text makes
  // the reader see only a prefix.
  void patch(const char* text, std::size_t length) {
    norve_bundle_type_marker = BundleTypeMarker{text, length};
  }
  // Captured when the fixture is constructed, before the test body patches anything.
  BundleTypeMarker saved_ = norve_bundle_type_marker;
};

// With no patch, the marker holds three bytes that are not one of the codes, so
// current_bundle_type is empty and bundle_type replies null.
TEST_F(PatchedMarker, UnpackagedBuildHasNoBundleType) {
  EXPECT_EQ(norve_bundle_type_marker.length, 3u);
  EXPECT_EQ(current_bundle_type(), std::nullopt);
  // No reader is passed, so the plugin falls back to the global marker, which the next test
  // patches.
  auto plugin = make_app_plugin(AppSettings{}, AppPackageInfo{});  // the marker by default
  Outcome out = call(*plugin, "bundle_type");
  ASSERT_EQ(out.replies.size(), 1u);
  EXPECT_EQ(out.replies[0].text(), "null");
}

TEST_F(PatchedMarker, TheFamilyReportsWhatTheMarkerHolds) {
  // The plugin is built once before patching, which shows the marker is read at each call rather
  // than when the plugin is made.
  auto plugin = make_app_plugin(AppSettings{}, AppPackageInfo{});
  struct Case {
    const char* text;
    std::size_t length;
    const char* reply;
  };
  // {"MSI", 2} exposes only "MS", which is not a code. A null pointer with length 3 must also
  // answer null rather than be read.
  const Case cases[] = {{"NSS", 3, R"("nsis")"}, {"MSI", 3, R"("msi")"}, {"XYZ", 3, "null"},
                        {"MSIX", 4, "null"},     {"MSI", 2, "null"},     {nullptr, 3, "null"}};
  for (const auto& c : cases) {
    patch(c.text, c.length);
    Outcome out = call(*plugin, "bundle_type");
    ASSERT_EQ(out.replies.size(), 1u);
    // The ternary avoids streaming a null pointer for the last case.
    EXPECT_EQ(out.replies[0].text(), c.reply) << (c.text ? c.text : "(null)") << " " << c.length;
  }
}

}  // namespace
}  // namespace norve
