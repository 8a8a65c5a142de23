#include "app/icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace norve {

namespace {

// The design in unit coordinates (0..1 across the image), as signed
// distances: negative inside a shape, positive outside. Keep in step with
// scripts/make-icons.py, which draws the bundle icons from the same numbers.
constexpr double kMargin = 1.0 / 32;  // transparent border around the square
constexpr double kRadius = 0.21;      // corner radius of the square
constexpr double kStroke = 0.13;      // width of the letter's strokes
constexpr double kLeft = 0.27, kRight = 0.73, kTop = 0.25, kBottom = 0.75;
constexpr std::uint8_t kBrand[3] = {91, 63, 217};
constexpr std::uint8_t kLetter[3] = {255, 255, 255};

double box(double x, double y, double x0, double y0, double x1, double y1) {
  double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  double qx = std::abs(x - cx) - (x1 - x0) / 2, qy = std::abs(y - cy) - (y1 - y0) / 2;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
}

double rounded_square(double x, double y) {
  double half = 0.5 - kMargin - kRadius;
  double qx = std::abs(x - 0.5) - half, qy = std::abs(y - 0.5) - half;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) -
         kRadius;
}

// The "N": two upright bars and the diagonal between them.
double letter(double x, double y) {
  double left = box(x, y, kLeft, kTop, kLeft + kStroke, kBottom);
  double right = box(x, y, kRight - kStroke, kTop, kRight, kBottom);
  // The diagonal runs from the top of the left bar to the bottom of the right
  // bar; its horizontal width is one stroke, and it is cut at the bars' ends.
  double ax = kLeft + kStroke / 2, ay = kTop;
  double dx = (kRight - kStroke / 2) - ax, dy = kBottom - ay;
  double length = std::hypot(dx, dy);
  double across = std::abs((x - ax) * dy - (y - ay) * dx) / length;
  double band = across - kStroke / 2 * dy / length;
  double diagonal = std::max(band, std::abs(y - (kTop + kBottom) / 2) - (kBottom - kTop) / 2);
  return std::min({left, right, diagonal});
}

// Share of a pixel covered by a shape, from its distance in pixels.
double coverage(double distance_px) {
  return std::clamp(0.5 - distance_px, 0.0, 1.0);
}

std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(v * 255 + 0.5);
}

}  // namespace

platform::Rgba default_window_icon() {
  const std::uint32_t size = kDefaultIconSize;
  platform::Rgba icon;
  icon.width = size;
  icon.height = size;
  icon.pixels.resize(std::size_t{size} * size * 4);
  for (std::uint32_t row = 0; row < size; ++row) {
    for (std::uint32_t col = 0; col < size; ++col) {
      double x = (col + 0.5) / size, y = (row + 0.5) / size;
      std::uint8_t alpha = to_byte(coverage(rounded_square(x, y) * size));
      if (alpha == 0) continue;  // fully transparent: all four bytes stay 0
      double mark = coverage(letter(x, y) * size);
      std::uint8_t* px = &icon.pixels[(std::size_t{row} * size + col) * 4];
      for (int c = 0; c < 3; ++c)
        px[c] = to_byte((kBrand[c] + (kLetter[c] - kBrand[c]) * mark) / 255.0);
      px[3] = alpha;
    }
  }
  return icon;
}

}  // namespace norve
