// One call through the whole host path without the engine: request parsing,
// invoke key, gate, dispatch and reply encoding, as the ipc scheme handler
// runs it.
#include <benchmark/benchmark.h>

#include <string>

#include "app/build.hpp"
#include "app/context.hpp"
#include "app/greet.hpp"
#include "bridge/events.hpp"
#include "bridge/protocol.hpp"
#include "permissions/table.hpp"
#include "support/fake_platform.hpp"

namespace {

using namespace norve;

struct Fixture {
  Fixture() {
    AppBuilder builder(platform.random());
    builder.invoke_handler(make_greet_handler());
    AppContext context = build_app_context("https://norve.app/");
    context.permissions = build_permission_table();
    HostOptions options;
    options.origin.custom_origin = {false, "velto", "localhost"};
    options.origin.frontend_url = context.settings.frontend_url;
    app = build_app(platform, std::move(builder), std::move(context), std::move(options));
    platform.run([this] { Host::of(*app).create_configured_windows(); });
    handler = platform.protocol("ipc");
  }

  platform::ProtocolRequest request(const std::string& path, const std::string& body) const {
    platform::ProtocolRequest r;
    r.method = "POST";
    r.uri = "ipc://localhost/" + path;
    r.headers = {{"Content-Type", "application/json"},
                 {"Origin", "https://norve.app"},
                 {"Velto-Callback", "1234567"},
                 {"Velto-Error", "7654321"},
                 {"Velto-Invoke-Key", app->invoke_key()}};
    r.body.assign(body.begin(), body.end());
    return r;
  }

  testing::FakePlatform platform;
  std::shared_ptr<App> app;
  platform::ProtocolHandler handler;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void run_call(benchmark::State& state, const std::string& path, const std::string& body) {
  auto& f = fixture();
  const auto prototype = f.request(path, body);
  size_t bytes = 0;
  for (auto _ : state) {
    f.handler("main", prototype,
              [&bytes](platform::ProtocolResponse r) { bytes += r.body.size(); });
  }
  benchmark::DoNotOptimize(bytes);
}

void BM_Greet(benchmark::State& state) {
  run_call(state, "greet", R"({"name":"World"})");
}
void BM_AppName(benchmark::State& state) {
  run_call(state, "plugin%3Aapp%7Cname", "{}");
}
void BM_Refused(benchmark::State& state) {
  run_call(state, "plugin%3Awindow%7Cclose", "{}");
}

void BM_ParseOneMebibyteBody(benchmark::State& state) {
  auto& f = fixture();
  std::string name(1 << 20, 'x');
  const auto request = f.request("greet", "{\"name\":\"" + name + "\"}");
  for (auto _ : state) {
    auto parsed = parse_call_request(request);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(request.body.size()));
}

// One emit to every listener of an event, with 1, 10 or 100 page listeners in
// the main web view: name check, payload text, id collection and the delivery
// script handed to the web view.
void BM_EmitToListeners(benchmark::State& state) {
  auto& f = fixture();
  EventTable& table = install_event_table(*f.app);
  auto view = f.platform.fake_webview("main");
  const std::string event = "bench-" + std::to_string(state.range(0));
  for (int i = 0; i < state.range(0); ++i)
    table.listen(*view, event, EventAddress::any(), static_cast<std::uint32_t>(i));
  const Json payload = "ping";
  int emitted = 0;
  for (auto _ : state) {
    table.emit(event, payload);
    // The fake web view keeps what it evaluates; drop it now and then.
    if (++emitted % 256 == 0) view->clear_scripts();
  }
  view->clear_scripts();
}

BENCHMARK(BM_Greet);
BENCHMARK(BM_AppName);
BENCHMARK(BM_Refused);
BENCHMARK(BM_ParseOneMebibyteBody);
BENCHMARK(BM_EmitToListeners)->Arg(1)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
