/*
 * Serves system_random() with one static source that fills a buffer through getrandom, looping
 * over short reads and retrying on EINTR; any other failure throws std::system_error carrying
 * errno.
 */
#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "platform/random.hpp"

namespace norve::platform {

namespace {
class GetRandom : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> out) override {
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "getrandom");
      }
      done += static_cast<size_t>(n);
    }
  }
};
}  // namespace

RandomSource& system_random() {
  static GetRandom source;
  return source;
}

}  // namespace norve::platform
