#pragma once
// The monitors of the machine and the mouse cursor, as the window system
// reports them.
#include <optional>
#include <string>

#include "platform/geometry.hpp"

namespace norve::platform {

struct Monitor {
  std::optional<std::string> name;  // the system's device name, if it gives one
  PhysicalRect area;                // the whole monitor
  PhysicalRect work_area;           // without docked desktop bars
  double scale_factor = 1.0;
  bool primary = false;  // the system marks it as its primary monitor
};

}  // namespace norve::platform
