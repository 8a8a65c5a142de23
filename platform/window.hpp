#pragma once
// Native windows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norve::platform {

struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// What the window tells its owner, on the UI thread. Sizes and positions
// are physical pixels; unset members are not called.
struct WindowEvents {
  std::function<void(std::uint32_t width, std::uint32_t height)> resized;
  std::function<void(std::int32_t x, std::int32_t y)> moved;
  std::function<void(bool focused)> focused;
  std::function<void(double scale_factor, std::uint32_t width, std::uint32_t height)> scale_changed;
  std::function<void(const std::string& theme)> theme_changed;  // "light" or "dark"
  // The user asked to close the window; true lets it close.
  std::function<bool()> close_requested;
  std::function<void()> destroyed;
};

// What the window system needs to open one window.
struct WindowSpec {
  std::string label;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  std::optional<Rgba> icon;
  WindowEvents events;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
};

}  // namespace norve::platform
