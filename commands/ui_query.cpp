/*
 * Hands a window-system read to a worker, which runs it on the UI thread and answers the call with
 * the returned JSON text or a rejection.
 */
#include "commands/ui_query.hpp"

#include <exception>
#include <memory>

#include "runtime/app.hpp"

namespace norve {

void answer_from_ui(Invocation& inv, std::function<std::string(platform::Platform&)> read) {
  answer_on_worker(inv, [read = std::move(read)](App& app, Responder& responder) {
    platform::Platform& platform = app.platform();
    std::string text;
    try {
      platform.run_on_ui([&] { text = read(platform); });
    } catch (const platform::UiCallError& e) {
      // This handler comes first, so a UiCallError gets the runtime-error prefix rather than the
      // plain what() answer below.
      responder.reject(std::string(kRuntimeErrorPrefix) + e.what());
      return;
    } catch (const std::exception& e) {
      responder.reject(e.what());
      return;
    }
    responder.reply(CallReply::json_text(std::move(text)));
  });
}

}  // namespace norve
