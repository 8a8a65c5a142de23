#pragma once
// The platform-free part of menus: item kinds, the item specs and options the
// page sends, accelerator texts and the icon pixel checks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/image.hpp"
#include "platform/menu.hpp"
#include "runtime/json.hpp"

namespace norve {

using platform::MenuKind;
using platform::PredefinedAction;

// "Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon".
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> parse_menu_kind(std::string_view name);
HandleKind handle_kind(MenuKind kind);

// Reads an accelerator text such as "Shift+Alt+K" or "CmdOrCtrl + F5":
// modifiers first, one main key last, joined by "+" with optional spaces;
// names compare without regard to case. Nothing for text it cannot read.
std::optional<platform::Accelerator> parse_accelerator(std::string_view text);

// The native icon names a menu icon may be given by.
bool is_native_icon(std::string_view name);

// The problem with an image used as a menu icon, or nothing when its bytes
// are whole RGBA pixels matching its size.
std::optional<std::string> icon_problem(const ImageResource& image);

// An icon spec: a native icon name or an image argument.
struct IconSpec {
  std::optional<std::string> native_name;
  std::optional<ImageArg> image;
};

// A predefined item's action and, for About, its metadata (image not yet
// resolved).
struct PredefinedSpec {
  PredefinedAction action = PredefinedAction::kSeparator;
  platform::AboutInfo about;
  std::optional<ImageArg> about_icon;
};

// The default label of a predefined item.
std::string predefined_text(PredefinedAction action);

// One element of an "items" array, in the first form it fits.
struct ItemSpec {
  enum class Form { kRef, kPredefined, kCheck, kIcon, kSubmenu, kPlain };
  Form form = Form::kPlain;
  std::uint32_t rid = 0;  // kRef
  MenuKind ref_kind = MenuKind::kMenuItem;
  std::optional<std::string> id;
  std::optional<std::string> text;
  std::optional<bool> enabled;
  bool checked = false;
  std::optional<std::string> accelerator;
  std::optional<std::uint32_t> handler;  // channel callback id
  std::optional<IconSpec> icon;
  PredefinedSpec predefined;
  std::vector<ItemSpec> items;
};

// The "options" of `new`.
struct MenuOptions {
  std::optional<std::string> id;
  std::optional<std::string> text;
  std::optional<bool> enabled;
  std::optional<bool> checked;
  std::optional<std::string> accelerator;
  std::optional<PredefinedSpec> item;
  std::optional<IconSpec> icon;
  std::optional<std::vector<ItemSpec>> items;
};

// Readers; each throws ArgError with the bare detail.
ItemSpec read_item_spec(const Json& value);
std::vector<ItemSpec> read_item_specs(const Json& value);
IconSpec read_icon_spec(const Json& value);
PredefinedSpec read_predefined_spec(const Json& value);
MenuOptions read_menu_options(const Json& value);
// A MenuItemRef [rid, kind].
std::pair<std::uint32_t, MenuKind> read_item_ref(const Json& value);

}  // namespace norve
