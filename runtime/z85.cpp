/*
 * Converts between bytes and Z85 text through one 85-character alphabet: encoding indexes it by
 * digit value, and decoding uses a 256-entry table built from it at compile time that maps each
 * character back to its index. Each four-byte group is a big-endian 32-bit value written as five
 * base-85 digits, most significant first.
 */
#include "runtime/z85.hpp"

#include <array>
#include <stdexcept>

namespace norve {

namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kAlphabet.size() == 85);

// Character -> digit value, -1 for characters outside the alphabet.
constexpr std::array<int, 256> make_decoder() {
  std::array<int, 256> table{};
  // The zeros from value-initialisation are overwritten with -1 so that 0, a real digit value, is
  // not mistaken for an unknown character.
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}
constexpr std::array<int, 256> kDecoder = make_decoder();

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> data) {
  if (data.size() % 4 != 0) {
    throw std::invalid_argument("z85: input length must be a multiple of 4");
  }
  std::string out;
  out.reserve(data.size() / 4 * 5);
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                          (std::uint32_t{data[i + 2]} << 8) | std::uint32_t{data[i + 3]};
    char group[5];
    // Filling from the right puts the most significant digit first; 85^5 exceeds 2^32, so five
    // digits hold any group.
    for (int k = 4; k >= 0; --k) {
      group[k] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::optional<Bytes> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // A 64-bit accumulator is used because five digits of value 84 reach 85^5 - 1, past 32 bits,
    // and the range check below must see that value unwrapped.
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      int digit = kDecoder[static_cast<unsigned char>(text[i + k])];
      if (digit < 0) return std::nullopt;
      value = value * 85 + static_cast<std::uint64_t>(digit);
    }
    // "#####" and its neighbours spell numbers above 2^32 - 1.
    if (value > 0xFFFFFFFFu) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return out;
}

}  // namespace norve
