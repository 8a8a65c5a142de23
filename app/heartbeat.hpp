#pragma once
// The application's heartbeat: "heartbeat" with "ping" to every listener,
// once a second, for the whole run.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace norve {

class App;

// Starts a detached thread of default stack size that calls `tick` and then
// sleeps `interval`, forever. The thread owns `tick` and nothing else.
// Throws std::system_error when the thread cannot be started.
void spawn_heartbeat(std::function<void()> tick,
                     std::chrono::milliseconds interval = std::chrono::seconds(1));

// The start-up hook: starts the heartbeat thread with a clone of the
// application handle; a failed emit is ignored. A thread that cannot be
// started is fatal ("failed to spawn thread: ..."). Returns success.
std::string start_heartbeat(const std::shared_ptr<App>& app);

}  // namespace norve
