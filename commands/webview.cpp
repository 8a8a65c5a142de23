/*
 * Registers the webview command family. One command lists every web view with the label of its
 * window. Two others report where a chosen web view sits. Those two share bounds_read, which
 * resolves the web view before calling answer_from_ui, reads its bounds on the UI thread, and
 * formats them with the window family's JSON helpers.
 */
#include "commands/webview.hpp"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "commands/ui_query.hpp"
#include "commands/window.hpp"
#include "runtime/app.hpp"
#include "runtime/args.hpp"

namespace norve {

namespace {

using BoundsRead = std::function<std::string(const platform::PhysicalRect&)>;

// A command that answers with `read` of the target web view's bounds.
CommandTable::Handler bounds_read(BoundsRead read) {
  return [read = std::move(read)](Invocation& inv) {
    Args args(inv.call.body, inv.command);
    std::optional<std::string> label = args.get_optional<std::string>("label");
    // An empty label counts as absent, so both fall back to the calling web view's own label.
    auto webview = inv.app->webview(label && !label->empty() ? *label : inv.webview_label);
    if (!webview) throw std::runtime_error(std::string(kWebViewNotFound));
    answer_from_ui(inv, [webview, read](platform::Platform&) {
      // A web view that went away after the lookup has no bounds either.
      auto bounds = webview->bounds();
      if (!bounds) throw std::runtime_error(std::string(kWebViewNotFound));
      return read(*bounds);
    });
  };
}

}  // namespace

std::shared_ptr<Plugin> make_webview_plugin() {
  auto table = std::make_shared<CommandTable>("webview");
  table->on("get_all_webviews", [](Invocation& inv) {
    Json entries = Json::array();
    for (const auto& webview : inv.app->webviews()) {
      entries.push_back(
          {{"windowLabel", inv.app->window_of(webview->label())}, {"label", webview->label()}});
    }
    // Invalid UTF-8 in labels becomes the replacement character instead of making the dump fail.
    inv.responder.reply(
        CallReply::json_text(entries.dump(-1, ' ', false, Json::error_handler_t::replace)));
  });
  table->on("webview_position", bounds_read([](const platform::PhysicalRect& bounds) {
              return position_json(bounds.position);
            }));
  table->on("webview_size", bounds_read([](const platform::PhysicalRect& bounds) {
              return size_json(bounds.size);
            }));
  return table;
}

}  // namespace norve
