#pragma once
// An application on the fake platform with its bridge host (the embedded
// context and permission table) and one window with one web view, both
// labelled "main".
#include <memory>

#include "app/context.hpp"
#include "bridge/host.hpp"
#include "permissions/table.hpp"
#include "support/fake_platform.hpp"

namespace norve::testing {

// Installs the host in `app`, opens the window and web view "main" and
// returns the fake web view.
inline std::shared_ptr<FakeWebView> start_main_webview(FakePlatform& platform, App& app) {
  AppContext context = build_app_context(kServiceOrigin);
  context.permissions = build_permission_table();
  app.manage(std::make_shared<Host>(app, std::move(context), HostOptions{}));
  platform::WindowSpec window_spec;
  window_spec.label = "main";
  auto window = platform.create_window(window_spec);
  platform::WebViewSpec view_spec;
  view_spec.label = "main";
  app.add_webview(platform.create_webview(*window, view_spec), "main");
  return platform.fake_webview("main");
}

}  // namespace norve::testing
