#include "commands/ui_query.hpp"

#include <exception>
#include <memory>

#include "runtime/app.hpp"

namespace norve {

void answer_from_ui(Invocation& inv, std::function<std::string(platform::Platform&)> read) {
  // The worker pool is the application's last member, so it finishes its
  // tasks while the application still exists: a plain pointer is enough, and
  // the task never holds the last reference to the application.
  App* app = inv.app.get();
  auto responder = std::make_shared<Responder>(std::move(inv.responder));
  app->workers().post([app, responder, read = std::move(read)] {
    platform::Platform& platform = app->platform();
    std::string text;
    try {
      platform.run_on_ui([&] { text = read(platform); });
    } catch (const platform::UiCallError& e) {
      responder->reject(std::string(kRuntimeErrorPrefix) + e.what());
      return;
    } catch (const std::exception& e) {
      responder->reject(e.what());
      return;
    }
    responder->reply(CallReply::json_text(std::move(text)));
  });
}

}  // namespace norve
