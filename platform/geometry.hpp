#pragma once
// Rectangles, points and sizes of the window system, in physical (device)
// pixels of the virtual screen.
#include <cstdint>

namespace norve::platform {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// A rectangle by its top-left corner and its size.
struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const PhysicalRect&) const = default;
};

// A point that may fall between pixels, such as the cursor.
struct FractionalPosition {
  double x = 0;
  double y = 0;
};

}  // namespace norve::platform
