#pragma once
// Native menus: bars, popups and their items. The core keeps the item tree;
// the platform mirrors it in native widgets through one peer per menu
// object. Every call here is made on the UI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norve::platform {

class WebView;

enum class MenuKind { kMenu, kMenuItem, kPredefined, kSubmenu, kCheck, kIcon };

enum class PredefinedAction {
  kSeparator,
  kCopy,
  kCut,
  kPaste,
  kSelectAll,
  kUndo,
  kRedo,
  kMinimize,
  kMaximize,
  kFullscreen,
  kHide,
  kHideOthers,
  kShowAll,
  kCloseWindow,
  kQuit,
  kServices,
  kAbout,
};

// A keyboard shortcut: modifiers and one key, named as X keysyms name keys
// ("k", "F5", "Return", "Page_Up", "comma").
struct Accelerator {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

// An icon drawn from checked 32-bit RGBA pixels, or a named native icon
// ("Folder", "User", ...).
struct MenuIcon {
  std::string native_name;  // empty for pixels
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// What the About item shows.
struct AboutInfo {
  std::optional<std::string> name, version, short_version, comments, copyright, license, website,
      website_label, credits;
  std::vector<std::string> authors;
  std::optional<MenuIcon> icon;
};

// The state a new native object starts from.
struct MenuItemState {
  MenuKind kind = MenuKind::kMenuItem;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::optional<MenuIcon> icon;
  PredefinedAction predefined = PredefinedAction::kSeparator;
  AboutInfo about;
};

// The native side of one menu object.
class MenuPeer {
 public:
  virtual ~MenuPeer() = default;
  // Menus and submenus: children at `position` in every place the container
  // is shown.
  virtual void insert(std::size_t position, const std::shared_ptr<MenuPeer>& child) = 0;
  virtual void remove(std::size_t position) = 0;
  virtual void set_text(const std::string& text) = 0;
  virtual void set_enabled(bool enabled) = 0;
  virtual void set_checked(bool checked) = 0;
  // A check item's mark as the user left it.
  virtual bool checked() const = 0;
  virtual void set_accelerator(const std::optional<Accelerator>& accelerator) = 0;
  virtual void set_icon(const std::optional<MenuIcon>& icon) = 0;
};

// Where a popup opens, in physical pixels from the client area's top-left.
struct PopupPoint {
  int x = 0;
  int y = 0;
};

class MenuSystem {
 public:
  virtual ~MenuSystem() = default;
  virtual std::shared_ptr<MenuPeer> create(const MenuItemState& state) = 0;
  // Called on the UI thread with the id of every activated item that is not
  // predefined.
  virtual void on_activate(std::function<void(const std::string& id)> handler) = 0;
  // Shows `menu` (nullptr: none) as the menu bar of the window holding
  // `anchor`. False when that window is gone.
  virtual bool set_menu_bar(WebView& anchor, const std::shared_ptr<MenuPeer>& menu) = 0;
  // Opens `menu` as a context menu in the window holding `anchor`, at `at` or
  // at the mouse cursor. False when that window is gone.
  virtual bool popup(WebView& anchor, const std::shared_ptr<MenuPeer>& menu,
                     std::optional<PopupPoint> at) = 0;
  // The window's DPI divided by 96.
  virtual double scale_factor(WebView& anchor) = 0;
};

}  // namespace norve::platform
