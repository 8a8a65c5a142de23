#include "runtime/invoke_key.hpp"

#include <array>
#include <cstdint>

#include "runtime/z85.hpp"

namespace norve {

std::string make_invoke_key(platform::RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  random.fill(bytes);
  return z85_encode(bytes);
}

bool invoke_key_equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Accumulate every difference; volatile keeps the loop from ending early.
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

}  // namespace norve
