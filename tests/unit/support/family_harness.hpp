#pragma once
// One command family inside a running application on the fake platform:
// calls go straight to the family (the gate has already let them through) and
// their single reply is awaited, also when a worker thread sends it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/host.hpp"
#include "permissions/table.hpp"
#include "runtime/app.hpp"
#include "support/fake_platform.hpp"

namespace norve::testing {

class FamilyHarness {
 public:
  // `table` is the permission table the host's gate reads scopes from.
  FamilyHarness(std::shared_ptr<Plugin> family, std::shared_ptr<const PermissionTable> table)
      : family_(family) {
    AppBuilder builder(platform_.random());
    builder.plugin(std::move(family));
    app_ = std::make_shared<App>(platform_, std::move(builder));
    AppContext context;
    context.permissions = std::move(table);
    app_->manage(std::make_shared<Host>(*app_, std::move(context), HostOptions{}));
  }
  ~FamilyHarness() { app_.reset(); }  // joins the workers before the platform goes

  // The reply of `command` with `body`, or nothing when the family does not
  // take the command. Exceptions of the handler become the error reply, as
  // in the host's dispatch.
  std::optional<CallReply> call(const std::string& command, CallBody body,
                                std::vector<CommandGrant> grants = {}) {
    auto promise = std::make_shared<std::promise<CallReply>>();
    auto reply = promise->get_future();
    Invocation inv;
    inv.app = app_;
    inv.call.command = "plugin:" + family_->name() + "|" + command;
    inv.call.body = std::move(body);
    inv.command = command;
    inv.window_label = "main";
    inv.webview_label = "main";
    inv.grants = std::move(grants);
    inv.responder =
        Responder([promise](CallReply r) { promise->set_value(std::move(r)); }, command);
    try {
      if (!family_->invoke(inv)) {
        inv.responder.abandon();
        return std::nullopt;
      }
    } catch (const std::exception& e) {
      inv.responder.reject(e.what());
    }
    if (reply.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << command << " did not reply";
      return std::nullopt;
    }
    return reply.get();
  }

  FakePlatform& platform() { return platform_; }
  FakeShell& shell() { return platform_.fake_shell(); }
  App& app() { return *app_; }
  Plugin& family() { return *family_; }

 private:
  FakePlatform platform_;
  std::shared_ptr<Plugin> family_;
  std::shared_ptr<App> app_;
};

// "null" for a null success, the JSON text of the error value for a failure.
inline std::string reply_text(const std::optional<CallReply>& reply) {
  if (!reply) return "<no reply>";
  return (reply->kind() == CallReply::Kind::kError ? "error " : "ok ") + reply->text();
}

inline std::string error_of(std::string_view message) {
  return "error " + Json(std::string(message)).dump();
}

}  // namespace norve::testing
