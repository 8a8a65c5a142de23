// NORVE: one remote web application in a native window.
//
// Start-up order: invoke key, start-up hook, the plugins shell then opener,
// the greet handler, the context (on its own large-stack thread), the
// application, then the event loop, which opens the configured windows and
// runs the hook once it is ready.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/build.hpp"
#include "app/context.hpp"
#include "app/context_thread.hpp"
#include "app/fatal.hpp"
#include "app/greet.hpp"
#include "app/heartbeat.hpp"
#include "permissions/table.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "plugins/opener/opener.hpp"
#include "plugins/shell/shell.hpp"
#include "runtime/url.hpp"

namespace {

// The address the window loads and the origin that counts as the
// application's own. The development build takes it from VELTO_DEV_URL.
std::string service_origin(bool& development) {
  development = false;
#ifdef NORVE_DEV_BUILD
  const char* dev = std::getenv("VELTO_DEV_URL");
  if (dev && *dev) {
    auto url = norve::Url::parse(dev);
    if (url && (url->scheme() == "http" || url->scheme() == "https")) {
      development = true;
      return dev;
    }
    std::fprintf(stderr, "ignoring VELTO_DEV_URL: not an absolute http(s) URL: %s\n", dev);
  }
#endif
  return std::string(norve::kServiceOrigin);
}

}  // namespace

int main() {
  using namespace norve;
  // Large calls allocate and free bodies and replies of a few MiB each time.
  // Keep such blocks in the heap, and its free top from being handed back
  // after every call: otherwise each large call maps fresh pages and faults
  // every one of them in again, which was most of the host's share of a
  // 1 MiB call.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  // An error that escapes any callback is a fatal error of the main thread.
  std::set_terminate([] {
    std::string message = "unknown error";
    if (auto current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        message = e.what();
      } catch (...) {
      }
    }
    fatal(message);
  });
  bool development = false;
  const std::string origin = service_origin(development);

  std::unique_ptr<AppBuilder> builder;
  try {
    builder = std::make_unique<AppBuilder>(platform::system_random());
  } catch (const std::exception& e) {
    fatal(std::string("failed to draw the invoke key: ") + e.what());
  }
  builder->setup(start_heartbeat);
  // A shell open rule that does not compile is a configuration error.
  try {
    builder->plugin(make_shell_plugin(Json{{"open", true}}));
  } catch (const std::exception& e) {
    fatal(std::string("invalid configuration of the shell plugin: ") + e.what());
  }
  builder->plugin(make_opener_plugin(true));
  builder->invoke_handler(make_greet_handler());

  AppContext context = build_context_on_thread([&origin] {
    AppContext built = build_app_context(origin);
    built.permissions = build_permission_table();
    return built;
  });

  std::unique_ptr<platform::Platform> platform;
  std::shared_ptr<App> app;
  try {
    platform =
        gtk::create_platform({context.package_info.name, context.package_info.version.to_string()});
    HostOptions options;
    options.origin.custom_origin = {false, "velto", "localhost"};
    options.origin.registered_schemes = {"ipc"};
    options.origin.frontend_url = context.settings.frontend_url;
    options.devtools = development;
    app = build_app(*platform, std::move(*builder), std::move(context), std::move(options));
  } catch (const std::exception& e) {
    fatal(std::string("error while running velto application: ") + e.what());
  }

  int code = platform->run([&app] {
    try {
      host_of(*app).create_configured_windows();
    } catch (const std::exception& e) {
      fatal(std::string("Failed to setup app: ") + e.what());
    }
    std::string error = app->setup_hook()(app);
    if (!error.empty()) {
      fatal("Failed to setup app: error encountered during setup hook: " + error);
    }
  });

  // Threads still running (the heartbeat) end with the process.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
