#pragma once
// The desktop shell over GIO: default handlers, programs started with an
// argument vector, and the file manager over D-Bus.
#include <memory>

#include "platform/shell.hpp"

namespace norve::gtk {

std::unique_ptr<platform::Shell> create_shell();

}  // namespace norve::gtk
