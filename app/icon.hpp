#pragma once
// The application's default window icon, drawn at start.
#include <cstdint>

#include "platform/window.hpp"

namespace norve {

inline constexpr std::uint32_t kDefaultIconSize = 32;

// A 32 by 32 RGBA image (4,096 bytes, 8 bits per channel, not premultiplied):
// a violet rounded square with a white "N", the same design as the bundle
// icons that scripts/make-icons.py draws.
platform::Rgba default_window_icon();

}  // namespace norve
