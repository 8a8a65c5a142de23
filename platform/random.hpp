#pragma once
// The operating system's cryptographic random source.
#include <cstdint>
#include <span>

namespace norve::platform {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills `out` with random bytes; throws std::system_error when the source fails.
  virtual void fill(std::span<std::uint8_t> out) = 0;
};

// getrandom(2).
RandomSource& system_random();

}  // namespace norve::platform
