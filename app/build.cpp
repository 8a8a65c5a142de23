/*
 * Assembles the running application. build_app appends the shell's command families and a
 * channel-data family to the builder, after any plugins the caller already added. It then
 * constructs the App, hands a Host to it through manage, runs each plugin's setup against the App,
 * and only then installs the host. host_of goes back from an App to that Host; the channel
 * family's fetch handler uses it to reach the parked channel data.
 */
#include "app/build.hpp"

#include "bridge/channel.hpp"
#include "commands/app.hpp"
#include "commands/event.hpp"
#include "commands/image.hpp"
#include "commands/menu.hpp"
#include "commands/path.hpp"
#include "commands/webview.hpp"
#include "commands/window.hpp"

namespace norve {

namespace {

// "plugin:__VELTO_CHANNEL__|fetch": hands out parked channel data.
std::shared_ptr<Plugin> make_channel_plugin() {
  auto table = std::make_shared<CommandTable>("__VELTO_CHANNEL__");
  table->on("fetch", [](Invocation& inv) {
    inv.responder.reply(fetch_channel_data(inv.call, host_of(*inv.app).channel_data()));
  });
  return table;
}

}  // namespace

std::shared_ptr<App> build_app(platform::Platform& platform, AppBuilder&& builder,
                               AppContext context, HostOptions options) {
  // The shell's own families follow the plugins, in this order: path, event,
  // window, webview, app, image, resources, menu.
  builder.plugin(make_path_plugin(PathFlavour::kPosix, context.settings.identifier, platform));
  builder.plugin(make_event_plugin());
  builder.plugin(make_window_plugin("linux"));
  builder.plugin(make_webview_plugin());
  builder.plugin(make_app_plugin(context.settings, context.package_info));
  builder.plugin(make_image_plugin());
  builder.plugin(make_resources_plugin());
  builder.plugin(
      make_menu_plugin(context.package_info.name, context.package_info.version.to_string()));
  builder.plugin(make_channel_plugin());

  // The builder is consumed here, so every family must be added before this line to be part of the
  // App.
  auto app = std::make_shared<App>(platform, std::move(builder));
  auto host = std::make_shared<Host>(*app, std::move(context), std::move(options));
  app->manage(host);
  // Setup runs after the host is managed and before host->install(), for the caller's plugins and
  // the shell's families alike.
  for (const auto& plugin : app->plugins().all()) plugin->setup(*app);
  host->install();
  return app;
}

Host& host_of(App& app) {
  return Host::of(app);
}

}  // namespace norve
