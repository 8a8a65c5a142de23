#pragma once
// What the window command family reads from a native window, and how a
// thread other than the UI thread gets its questions answered.
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/geometry.hpp"

namespace norve::platform {

enum class Theme { kLight, kDark };

// The state of one open window. Every method runs on the UI thread only.
class WindowQueries {
 public:
  virtual ~WindowQueries() = default;
  // Physical pixels per logical pixel.
  virtual double scale_factor() const = 0;
  // The client area, and the whole window including its frame.
  virtual PhysicalRect inner_bounds() const = 0;
  virtual PhysicalRect outer_bounds() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_maximizable() const = 0;
  virtual bool is_minimizable() const = 0;
  virtual bool is_closable() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_enabled() const = 0;
  virtual bool is_always_on_top() const = 0;
  virtual std::string title() const = 0;
  virtual Theme theme() const = 0;
  // Maximises (true) or restores (false) the window.
  virtual void set_maximized(bool maximized) = 0;
};

// The runtime messages of a question the UI thread could not take or answer.
inline constexpr std::string_view kUiSendFailed = "failed to send message to the webview";
inline constexpr std::string_view kUiReceiveFailed = "failed to receive message from webview";

// A question that did not reach the UI thread or came back without an
// answer; what() is one of the runtime messages above.
class UiCallError : public std::runtime_error {
 public:
  explicit UiCallError(std::string_view message) : std::runtime_error(std::string(message)) {}
};

}  // namespace norve::platform
