#include "app/heartbeat.hpp"

#include <system_error>
#include <thread>

#include "app/fatal.hpp"
#include "bridge/events.hpp"

namespace norve {

void spawn_heartbeat(std::function<void()> tick, std::chrono::milliseconds interval) {
  std::thread thread([tick = std::move(tick), interval] {
    for (;;) {
      tick();
      std::this_thread::sleep_for(interval);
    }
  });
  // Nothing joins or stops it: it ends with the process.
  thread.detach();
}

std::string start_heartbeat(const std::shared_ptr<App>& app) {
  try {
    spawn_heartbeat([app] {
      try {
        emit_event(*app, "heartbeat", "ping");
      } catch (const std::exception&) {
        // A failed emit is neither reported nor retried; the next tick follows.
      }
    });
  } catch (const std::system_error& e) {
    fatal("failed to spawn thread: " + e.code().message() + " (os error " +
          std::to_string(e.code().value()) + ")");
  }
  return {};
}

}  // namespace norve
