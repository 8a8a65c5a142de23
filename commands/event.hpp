#pragma once
// The "event" command family: listen, unlisten, emit and emit_to.
#include <memory>

#include "runtime/plugin.hpp"

namespace norve {

// The family with its page script (unregisterListener). Its setup installs
// the application's event table.
std::shared_ptr<Plugin> make_event_plugin();

}  // namespace norve
