#pragma once
// Z85: the base-85 text encoding of binary data in groups of four bytes, each
// group read as a big-endian 32-bit number and written as five characters.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/call.hpp"

namespace norve {

// Encodes `data`, whose length must be a multiple of 4 (std::invalid_argument
// otherwise). Four bytes become five characters.
std::string z85_encode(std::span<const std::uint8_t> data);

// Decodes Z85 text. Returns nothing when the length is not a multiple of 5, a
// character lies outside the alphabet or a group exceeds 32 bits.
std::optional<Bytes> z85_decode(std::string_view text);

}  // namespace norve
