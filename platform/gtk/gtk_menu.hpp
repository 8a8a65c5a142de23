#pragma once
// Native menus on GTK3: GtkMenuBar in the window's content box, GtkMenu for
// submenus and popups, one GtkAccelGroup per window for shortcuts.
#include <memory>

#include "platform/menu.hpp"

namespace norve::gtk {

// The menu system of the GTK backend. UI thread only.
std::unique_ptr<platform::MenuSystem> create_menu_system();

}  // namespace norve::gtk
