#pragma once
// The run's invoke key: the secret every page call must carry.
#include <string>
#include <string_view>

#include "platform/random.hpp"

namespace norve {

// 16 bytes from `random`, as 20 characters of Z85.
std::string make_invoke_key(platform::RandomSource& random);

// Compares two keys. For equal lengths the time taken does not depend on
// where the keys differ, so a caller cannot learn the key byte by byte.
bool invoke_key_equals(std::string_view a, std::string_view b);

}  // namespace norve
