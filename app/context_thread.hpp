#pragma once
// Builds the application context on a dedicated thread with a large stack.
#include <cstddef>
#include <functional>

#include "runtime/context.hpp"

namespace norve {

inline constexpr std::size_t kContextStackSize = 8u * 1024u * 1024u;
inline constexpr const char* kContextThreadName = "generated velto context creation";

// Runs `build` on a thread named kContextThreadName (as far as the system
// keeps it: 15 bytes on Linux) with an 8 MiB stack and waits for it. A
// failure to start the thread, or an exception out of `build`, is fatal.
AppContext build_context_on_thread(const std::function<AppContext()>& build);

}  // namespace norve
