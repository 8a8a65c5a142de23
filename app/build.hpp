#pragma once
// Building the application from the assembled builder and the context: the
// shell's own command families after the plugins, the bridge host, the
// families' set-up.
#include <memory>

#include "bridge/host.hpp"
#include "runtime/app.hpp"
#include "runtime/context.hpp"

namespace norve {

std::shared_ptr<App> build_app(platform::Platform& platform, AppBuilder&& builder,
                               AppContext context, HostOptions options);

// The bridge host of a built application.
Host& host_of(App& app);

}  // namespace norve
