// The bridge host end to end without a window system: protocol requests and
// posted messages go in, responses and evaluated scripts come out.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/build.hpp"
#include "app/context.hpp"
#include "app/greet.hpp"
#include "permissions/table.hpp"
#include "support/fake_platform.hpp"

namespace norve {
namespace {

using testing::FakePlatform;

// Copies the response body bytes into a string so they can be compared as text.
std::string body_text(const platform::ProtocolResponse& r) {
  return std::string(r.body.begin(), r.body.end());
}

// Returns the value of the first header whose name matches exactly, including case. Nullopt when
// it is absent, so comparing that to a string fails the check.
std::optional<std::string> header(const platform::ProtocolResponse& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return std::nullopt;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppBuilder builder(platform_.random());
    builder.invoke_handler(make_greet_handler());
    // A family whose command forgets to answer.
    auto careless = std::make_shared<CommandTable>("careless");
    // The handler never uses its responder, so the tests see what the host sends when a command
    // ends without replying.
    careless->on("forget", [](Invocation&) {});
    builder.plugin(careless);

    AppContext context = build_app_context("https://norve.app/");
    // Wraps a copy of the built table, so the grant added below lives only in this fixture's
    // table.
    auto table = std::make_shared<PermissionTable>(*build_permission_table());
    CommandGrant local_main;  // a local grant for the window "main"
    local_main.window_patterns = {"main"};
    // The grant for the careless command is limited to windows matching "main".
    table->grants["plugin:careless|forget"] = {local_main};
    context.permissions = table;

    HostOptions options;
    options.origin.custom_origin = {false, "velto", "localhost"};
    options.origin.frontend_url = context.settings.frontend_url;
    app_ = build_app(platform_, std::move(builder), std::move(context), std::move(options));
    // Windows are created inside the platform's run, and only after that must a fake web view
    // labelled "main" exist.
    platform_.run([this] { Host::of(*app_).create_configured_windows(); });
    webview_ = platform_.fake_webview("main");
    ASSERT_NE(webview_, nullptr);
    // The message route takes the caller from this URL, not from the message.
    webview_->set_url("https://norve.app/some/page");
  }

  platform::ProtocolRequest call(std::string path, std::string body = "{}",
                                 std::string origin = "https://norve.app") {
    platform::ProtocolRequest r;
    r.method = "POST";
    r.uri = "ipc://localhost/" + path;
    r.headers = {{"Content-Type", "application/json"},
                 {"Origin", origin},
                 {"Velto-Callback", "11"},
                 {"Velto-Error", "22"},
                 {"Velto-Invoke-Key", app_->invoke_key()}};
    r.body.assign(body.begin(), body.end());
    return r;
  }

  // Sends a request; returns the response, or nothing when none was sent.
  std::optional<platform::ProtocolResponse> send(platform::ProtocolRequest request,
                                                 std::string webview = "main") {
    // The reply lambda captures out by reference, so a response counts only if it arrives before
    // the protocol handler returns.
    std::optional<platform::ProtocolResponse> out;
    platform_.protocol("ipc")(webview, std::move(request),
                              [&out](platform::ProtocolResponse r) { out = std::move(r); });
    return out;
  }

  // Builds the JSON envelope for the message route, with the same callback and error ids and the
  // invoke key in a body field.
  std::string envelope(std::string cmd, std::string payload, std::string key) {
    return Json{{"cmd", cmd},
                {"callback", 11},
                {"error", 22},
                {"payload", Json::parse(payload)},
                {"options", {{"customProtocolIpcBlocked", false}}},
                {"__VELTO_INVOKE_KEY__", key}}
        .dump();
  }

  // Feeds the message to the web view's message handler, with the web view's current URL as the
  // second argument.
  void post(const std::string& message) { webview_->spec().on_message(message, webview_->url()); }

  FakePlatform platform_;
  std::shared_ptr<App> app_;
  std::shared_ptr<testing::FakeWebView> webview_;
};

TEST_F(HostTest, WebViewGetsTheBridgeWithTheKeyInOneScriptOnly) {
  const auto& scripts = webview_->spec().scripts;
  // The first injected script must contain the message-handler hookup, and the invoke key must
  // appear in exactly one script.
  ASSERT_GE(scripts.size(), 5u);
  EXPECT_NE(scripts[0].find("messageHandlers.ipc"), std::string::npos);
  int holders = 0;
  // Adds the bool as 0 or 1, so holders counts the scripts that contain the key.
  for (const auto& s : scripts) holders += s.find(app_->invoke_key()) != std::string::npos;
  EXPECT_EQ(holders, 1);
  EXPECT_EQ(webview_->spec().url, "https://norve.app/");
  EXPECT_EQ(webview_->spec().browser_args, "--autoplay-policy=no-user-gesture-required");
  EXPECT_EQ(webview_->spec().data_directory,
            "/fake/" + std::to_string(int(platform::KnownFolder::kLocalData)) + "/app.zorva");
}

// Every outcome here arrives with status 200; success or failure shows in the body and in the
// Velto-Response header. The paths are percent-encoded, %3A for ':' and %7C for '|'. An empty body
// is accepted for a command that takes no arguments. The app command is refused for a foreign
// origin and for plain http. Greet from a foreign origin gets past the permission check and fails
// on its arguments instead.
TEST_F(HostTest, ProtocolRouteAnswersByOutcome) {
  struct Case {
    std::string path, body, origin;
    std::string expected_body;
    std::string expected_response;  // Velto-Response
  };
  const std::vector<Case> cases = {
      {"greet", R"({"name":"World"})", "https://norve.app",
       R"("Hello, World! You've been greeted from Brask!")", "ok"},
      {"plugin%3Aapp%7Cname", "", "https://norve.app", R"("NORVE")", "ok"},
      {"plugin%3Aapp%7Cname", "{}", "https://evil.example",
       R"("Command plugin:app|name not allowed by ACL")", "error"},
      {"plugin%3Aapp%7Cname", "{}", "http://norve.app",
       R"("Command plugin:app|name not allowed by ACL")", "error"},
      {"plugin%3Atray%7Cnew", "{}", "https://norve.app", R"("plugin tray not found")", "error"},
      {"plugin%3Aapp%7Cregister_listener", "{}", "https://norve.app",
       R"("Command register_listener not found")", "error"},
      {"Greet", "{}", "https://norve.app", R"("Command Greet not found")", "error"},
      {"greet", "{}", "https://evil.example",
       R"("invalid args `name` for command `greet`: command greet missing required key name")",
       "error"},
      {"plugin%3Acareless%7Cforget", "{}", "https://norve.app",
       R"("command plugin:careless|forget ended without a reply")", "error"},
  };
  for (const auto& c : cases) {
    auto response = send(call(c.path, c.body, c.origin));
    ASSERT_TRUE(response) << c.path;
    EXPECT_EQ(response->status, 200) << c.path;
    EXPECT_EQ(body_text(*response), c.expected_body) << c.path << " from " << c.origin;
    EXPECT_EQ(header(*response, "Velto-Response"), c.expected_response) << c.path;
    EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), "*");
  }
}

TEST_F(HostTest, ProtocolRouteRefusalsBeforeDispatch) {
  // An OPTIONS preflight gets 200 with permissive allowed headers, a GET gets 405, and an unknown
  // web view label, whether empty or "other", gets 500.
  auto options = call("greet");
  options.method = "OPTIONS";
  auto r = send(options);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(header(*r, "Access-Control-Allow-Headers"), "*");

  auto get = call("greet");
  get.method = "GET";
  r = send(get);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 405);
  EXPECT_EQ(body_text(*r), "only POST and OPTIONS are allowed");

  r = send(call("greet"), "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(body_text(*r), "failed to acquire webview reference");
  r = send(call("greet"), "other");
  ASSERT_TRUE(r);
  EXPECT_EQ(body_text(*r), "failed to acquire webview reference");
}

// A wrong key gets no response on the protocol route and no script on the message route. The
// logged error names the problem but shows neither the real key nor the one sent.
TEST_F(HostTest, WrongInvokeKeyGetsNoAnswerOnEitherRoute) {
  auto request = call("greet", R"({"name":"x"})");
  for (auto& [name, value] : request.headers)
    if (name == "Velto-Invoke-Key") value = "00000000000000000000";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(send(std::move(request)));
  post(envelope("greet", R"({"name":"x"})", "00000000000000000000"));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(webview_->scripts().empty());
  EXPECT_NE(err.find("wrong invoke key"), std::string::npos);
  EXPECT_EQ(err.find(app_->invoke_key()), std::string::npos);
  EXPECT_EQ(err.find("00000000000000000000"), std::string::npos);
}

// On the message route, a success runs callback 11, a refusal runs error callback 22, and
// unparsable input produces a console.error script. All three arrive in order.
TEST_F(HostTest, MessageRouteRepliesByScript) {
  post(envelope("greet", R"({"name":"fallback"})", app_->invoke_key()));
  post(envelope("plugin:window|close", "{}", app_->invoke_key()));
  post("{not json");
  auto scripts = webview_->scripts();
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(
      scripts[0],
      R"(window.__VELTO_INTERNALS__.runCallback(11, "Hello, fallback! You've been greeted from Brask!"))");
  EXPECT_EQ(
      scripts[1],
      R"(window.__VELTO_INTERNALS__.runCallback(22, "Command plugin:window|close not allowed by ACL"))");
  EXPECT_EQ(scripts[2].rfind("console.error(\"JSON error: ", 0), 0u) << scripts[2];
}

TEST_F(HostTest, MessageRouteTakesTheCallerFromTheDocument) {
  // With the document moved to another origin, the same envelope that passes from norve.app is
  // refused by the permission check.
  webview_->set_url("https://elsewhere.example/");
  post(envelope("plugin:app|name", "{}", app_->invoke_key()));
  auto scripts = webview_->scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(
      scripts[0],
      R"(window.__VELTO_INTERNALS__.runCallback(22, "Command plugin:app|name not allowed by ACL"))");
}

}  // namespace
}  // namespace norve
