/*
 * Turns the JSON arguments the page sends for menus into plain menu descriptions, and checks
 * accelerator texts and icon pixel data, without creating any platform menu. `read_menu_options`
 * and `read_item_specs` take whole arguments apart. Each array element goes through
 * `read_item_spec`, which tries the item forms in a fixed order through `read_payload` and keeps
 * the first one that parses. Submenus recurse back into `read_item_specs`. Icons and predefined
 * items have their own readers backed by the fixed name tables below. `parse_accelerator` splits
 * "+"-joined text into modifiers and one main key, and the readers report every failure by
 * throwing ArgError.
 */
#include "commands/menu_model.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "bridge/channel.hpp"
#include "runtime/args.hpp"

namespace norve {

namespace {

// `menu_kind_name` and `parse_menu_kind` both scan this table. These spellings are therefore what
// kinds print as, and also what an item ref must match exactly, case included.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKindNames = {{
    {MenuKind::kMenu, "Menu"},
    {MenuKind::kMenuItem, "MenuItem"},
    {MenuKind::kPredefined, "Predefined"},
    {MenuKind::kSubmenu, "Submenu"},
    {MenuKind::kCheck, "Check"},
    {MenuKind::kIcon, "Icon"},
}};

// `is_native_icon` searches this list linearly by exact, case-sensitive text, so order does not
// matter. `read_icon_spec` sends any string not listed here to `read_image_arg` instead.
constexpr std::array<std::string_view, 56> kNativeIcons = {"Add",
                                                           "Advanced",
                                                           "Bluetooth",
                                                           "Bookmarks",
                                                           "Caution",
                                                           "ColorPanel",
                                                           "ColumnView",
                                                           "Computer",
                                                           "EnterFullScreen",
                                                           "Everyone",
                                                           "ExitFullScreen",
                                                           "FlowView",
                                                           "Folder",
                                                           "FolderBurnable",
                                                           "FolderSmart",
                                                           "FollowLinkFreestanding",
                                                           "FontPanel",
                                                           "GoLeft",
                                                           "GoRight",
                                                           "Home",
                                                           "IChatTheater",
                                                           "IconView",
                                                           "Info",
                                                           "InvalidDataFreestanding",
                                                           "LeftFacingTriangle",
                                                           "ListView",
                                                           "LockLocked",
                                                           "LockUnlocked",
                                                           "MenuMixedState",
                                                           "MenuOnState",
                                                           "MobileMe",
                                                           "MultipleDocuments",
                                                           "Network",
                                                           "Path",
                                                           "PreferencesGeneral",
                                                           "QuickLook",
                                                           "RefreshFreestanding",
                                                           "Refresh",
                                                           "Remove",
                                                           "RevealFreestanding",
                                                           "RightFacingTriangle",
                                                           "Share",
                                                           "Slideshow",
                                                           "SmartBadge",
                                                           "StatusAvailable",
                                                           "StatusNone",
                                                           "StatusPartiallyAvailable",
                                                           "StatusUnavailable",
                                                           "StopProgressFreestanding",
                                                           "StopProgress",
                                                           "TrashEmpty",
                                                           "TrashFull",
                                                           "User",
                                                           "UserAccounts",
                                                           "UserGroup",
                                                           "UserGuest"};

// `name` is the spelling `read_predefined_spec` matches in the page's argument; `text` is the
// default label `predefined_text` returns.
struct PredefinedName {
  std::string_view name;
  PredefinedAction action;
  std::string_view text;
};
// About has no entry because it comes as an object carrying metadata; `read_predefined_spec` and
// `predefined_text` handle it separately. Separator's label is empty.
constexpr std::array<PredefinedName, 16> kPredefined = {{
    {"Separator", PredefinedAction::kSeparator, ""},
    {"Copy", PredefinedAction::kCopy, "Copy"},
    {"Cut", PredefinedAction::kCut, "Cut"},
    {"Paste", PredefinedAction::kPaste, "Paste"},
    {"SelectAll", PredefinedAction::kSelectAll, "Select All"},
    {"Undo", PredefinedAction::kUndo, "Undo"},
    {"Redo", PredefinedAction::kRedo, "Redo"},
    {"Minimize", PredefinedAction::kMinimize, "Minimize"},
    {"Maximize", PredefinedAction::kMaximize, "Maximize"},
    {"Fullscreen", PredefinedAction::kFullscreen, "Toggle Full Screen"},
    {"Hide", PredefinedAction::kHide, "Hide"},
    {"HideOthers", PredefinedAction::kHideOthers, "Hide Others"},
    {"ShowAll", PredefinedAction::kShowAll, "Show All"},
    {"CloseWindow", PredefinedAction::kCloseWindow, "Close Window"},
    {"Quit", PredefinedAction::kQuit, "Quit"},
    {"Services", PredefinedAction::kServices, "Services"},
}};

// Key names (lower case) and the keysym each stands for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 44> kNamedKeys = {{
    {"space", "space"},
    {"tab", "Tab"},
    {"enter", "Return"},
    {"return", "Return"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"up", "Up"},
    {"arrowup", "Up"},
    {"down", "Down"},
    {"arrowdown", "Down"},
    {"left", "Left"},
    {"arrowleft", "Left"},
    {"right", "Right"},
    {"arrowright", "Right"},
    {"comma", "comma"},
    {",", "comma"},
    {"period", "period"},
    {".", "period"},
    {"minus", "minus"},
    {"-", "minus"},
    {"equal", "equal"},
    {"=", "equal"},
    {"plus", "plus"},
    {"slash", "slash"},
    {"/", "slash"},
    {"backslash", "backslash"},
    {"\\", "backslash"},
    {"semicolon", "semicolon"},
    {";", "semicolon"},
    {"quote", "apostrophe"},
    {"'", "apostrophe"},
    {"backquote", "grave"},
    {"`", "grave"},
    {"bracketleft", "bracketleft"},
    {"bracketright", "bracketright"},
    {"printscreen", "Print"},
}};

// Lower-cases byte by byte. The cast to unsigned char keeps bytes above 127 from reaching tolower
// as negative values, which would be undefined.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Strips only the space character, not tabs. "Ctrl+\tK" therefore leaves "\tK", which `key_name`
// then rejects.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Sets the modifier `name` names; false when it names none.
bool apply_modifier(const std::string& name, platform::Accelerator& out) {
  // The names arrive already lower-cased by `parse_accelerator`, so only lower-case spellings need
  // listing here.
  if (name == "shift") {
    out.shift = true;
  } else if (name == "ctrl" || name == "control" || name == "cmdorctrl" ||
             name == "commandorcontrol" || name == "cmdorcontrol" || name == "commandorctrl") {
    // Every CmdOrCtrl spelling sets `control`; only the four names tested next set `super`.
    out.control = true;
  } else if (name == "alt" || name == "option") {
    out.alt = true;
  } else if (name == "super" || name == "cmd" || name == "command" || name == "meta") {
    out.super = true;
  } else {
    return false;
  }
  return true;
}

// Maps a lower-cased main-key token to the key text stored in the accelerator, or nothing when the
// token names no key. "k" gives "k", "keyk" gives "k", "digit5" gives "5", "f12" gives "F12", and
// "esc" gives "Escape".
std::optional<std::string> key_name(const std::string& name) {
  auto is_alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  // Letters come back lower case because the token was lowered before this point.
  if (name.size() == 1 && is_alnum(name[0])) return name;
  // Only "key" followed by exactly one letter is accepted, so "keyab" falls through and fails.
  if (name.size() == 4 && name.starts_with("key") &&
      std::isalpha(static_cast<unsigned char>(name[3])))
    return name.substr(3);
  if (name.size() == 6 && name.starts_with("digit") &&
      std::isdigit(static_cast<unsigned char>(name[5])))
    return name.substr(5);
  // An "f" followed by one or two digits. At most two digits means `stoi` cannot overflow here.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    int n = std::stoi(name.substr(1));
    // The check on `name[1]` rejects a leading zero: "f01" parses to 1 but is refused. "f25" fails
    // the range, and in both cases the later table lookup is skipped.
    if (n >= 1 && n <= 24 && name[1] != '0') return "F" + std::to_string(n);
    return std::nullopt;
  }
  // "+" can never reach this lookup, because `parse_accelerator` splits on it before calling here.
  for (const auto& [text, keysym] : kNamedKeys)
    if (text == name) return std::string(keysym);
  return std::nullopt;
}

// Being [[noreturn]] lets `read_item_spec` end on this call without a return statement, and lets
// `read_icon_spec` use it inside a catch.
[[noreturn]] void no_variant(std::string_view type) {
  throw ArgError("data did not match any variant of untagged enum " + std::string(type));
}

// An optional member of `object`: absent or null gives nothing; any other
// value is read as T (and throws when it does not fit).
template <class T>
std::optional<T> member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return from_json<T>(*it);
}

// A key holding null counts as absent. A required field sent as null is therefore reported as
// missing rather than as the wrong type.
bool has(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && !it->is_null();
}

// An absent or null "handler" gives no callback id; any other value is handed to
// `parse_channel_ref` to produce one.
std::optional<std::uint32_t> handler_of(const Json& object) {
  auto it = object.find("handler");
  if (it == object.end() || it->is_null()) return std::nullopt;
  return parse_channel_ref(*it);
}

// The optional fields every item payload shares.
void read_common(const Json& v, ItemSpec& out) {
  out.id = member<std::string>(v, "id");
  out.enabled = member<bool>(v, "enabled");
}

// Reads `v` strictly as the single form given, throwing ArgError when a required field is missing
// or has the wrong type. `read_item_spec` relies on that throw to move on to the next form. Each
// case fills only its own form's fields and leaves the rest at their defaults.
ItemSpec read_payload(const Json& v, ItemSpec::Form form) {
  ItemSpec out;
  out.form = form;
  switch (form) {
    // The one form that is not an object: `read_item_ref` expects a two-element array and throws
    // for anything else.
    case ItemSpec::Form::kRef: {
      auto [rid, kind] = read_item_ref(v);
      out.rid = rid;
      out.ref_kind = kind;
      return out;
    }
    // Recognised by its "item" field. "text" is only an optional override of the default label.
    case ItemSpec::Form::kPredefined:
      if (!has(v, "item")) throw ArgError("missing field `item`");
      out.predefined = read_predefined_spec(v.at("item"));
      out.text = member<std::string>(v, "text");
      return out;
    // Needs both "text" and "checked". Because Check is tried before Plain, an object carrying a
    // "checked" value is read as a check item.
    case ItemSpec::Form::kCheck:
      if (!has(v, "text") || !has(v, "checked")) throw ArgError("missing field");
      out.text = from_json<std::string>(v.at("text"));
      out.checked = from_json<bool>(v.at("checked"));
      out.handler = handler_of(v);
      read_common(v, out);
      out.accelerator = member<std::string>(v, "accelerator");
      return out;
    // An "icon" that is neither a native name nor a readable image makes `read_icon_spec` throw,
    // and the object is then tried as the later forms.
    case ItemSpec::Form::kIcon:
      if (!has(v, "text") || !has(v, "icon")) throw ArgError("missing field");
      out.text = from_json<std::string>(v.at("text"));
      out.icon = read_icon_spec(v.at("icon"));
      out.handler = handler_of(v);
      read_common(v, out);
      out.accelerator = member<std::string>(v, "accelerator");
      return out;
    // Child items are read recursively, and one bad child makes this form throw. Plain is tried
    // afterwards, so an object whose "items" fail but whose "text" is a string ends up read as a
    // plain item.
    case ItemSpec::Form::kSubmenu:
      if (!has(v, "text") || !has(v, "items")) throw ArgError("missing field");
      out.text = from_json<std::string>(v.at("text"));
      out.items = read_item_specs(v.at("items"));
      read_common(v, out);
      // A submenu takes an optional icon but no handler or accelerator.
      if (has(v, "icon")) out.icon = read_icon_spec(v.at("icon"));
      return out;
    // Tried last and needing only "text", so it takes any object that fit none of the earlier
    // forms.
    case ItemSpec::Form::kPlain:
      if (!has(v, "text")) throw ArgError("missing field `text`");
      out.text = from_json<std::string>(v.at("text"));
      out.handler = handler_of(v);
      read_common(v, out);
      out.accelerator = member<std::string>(v, "accelerator");
      return out;
  }
  // Reached only for a `form` value outside the listed enumerators.
  throw ArgError("unreachable item form");
}

}  // namespace

// Gives an empty view for a kind value that is not in the table.
std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [k, name] : kKindNames)
    if (k == kind) return name;
  return "";
}

// Case-sensitive exact match: "menu" gives nothing, "Menu" gives `kMenu`.
std::optional<MenuKind> parse_menu_kind(std::string_view name) {
  for (const auto& [k, n] : kKindNames)
    if (n == name) return k;
  return std::nullopt;
}

// One-to-one mapping; the return after the switch only covers values outside the enumerators.
HandleKind handle_kind(MenuKind kind) {
  switch (kind) {
    case MenuKind::kMenu:
      return HandleKind::kMenu;
    case MenuKind::kSubmenu:
      return HandleKind::kSubmenu;
    case MenuKind::kMenuItem:
      return HandleKind::kMenuItem;
    case MenuKind::kCheck:
      return HandleKind::kCheck;
    case MenuKind::kIcon:
      return HandleKind::kIcon;
    case MenuKind::kPredefined:
      return HandleKind::kPredefined;
  }
  return HandleKind::kMenuItem;
}

// Worked through: "CmdOrCtrl + F5" splits at "+" into "CmdOrCtrl " and " F5". These trim and lower
// to "cmdorctrl" and "f5"; the first sets `control` and the last becomes key "F5".
std::optional<platform::Accelerator> parse_accelerator(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    std::string_view token = trim(
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    // An empty token anywhere rejects the whole text. This is also why "+" itself cannot serve as
    // the main key.
    if (token.empty()) return std::nullopt;  // "", "Ctrl+", "Ctrl++K"
    tokens.push_back(lower(token));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  platform::Accelerator out;
  // Every token except the last must be a modifier; "Ctrl+K+L" fails because "k" is not one.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
    if (!apply_modifier(tokens[i], out)) return std::nullopt;
  // `probe` is a throwaway, so testing whether the last token is a modifier does not set anything
  // in `out`. "Ctrl+Shift" is refused because it has no main key.
  platform::Accelerator probe;
  if (apply_modifier(tokens.back(), probe)) return std::nullopt;  // no main key
  auto key = key_name(tokens.back());
  if (!key) return std::nullopt;
  out.key = *key;
  return out;
}

bool is_native_icon(std::string_view name) {
  return std::find(kNativeIcons.begin(), kNativeIcons.end(), name) != kNativeIcons.end();
}

// Runs two checks in order and reports the first that fails. For example, a width of 2 and a
// height of 3 need 24 bytes; 20 bytes pass the divisibility check but give 5 pixels against the
// expected 6.
std::optional<std::string> icon_problem(const ImageResource& image) {
  std::size_t bytes = image.rgba.size();
  if (bytes % 4 != 0) {
    return "The length of the `rgba` argument (" + std::to_string(bytes) +
           ") isn't divisible by 4, making it impossible to interpret as 32bpp RGBA pixels.";
  }
  std::uint64_t pixels = bytes / 4;
  // The multiplication is done in 64 bits so large dimensions cannot wrap around and falsely
  // match.
  std::uint64_t expected = std::uint64_t(image.width) * image.height;
  if (pixels != expected) {
    return "The specified dimensions (" + std::to_string(image.width) + "x" +
           std::to_string(image.height) +
           ") don't match the number of pixels supplied by the `rgba` argument (" +
           std::to_string(pixels) + "). For those dimensions, the expected pixel count is " +
           std::to_string(expected) + ".";
  }
  return std::nullopt;
}

// About is answered first because it has no entry in `kPredefined`. An action found in neither
// place, like Separator, gives an empty label.
std::string predefined_text(PredefinedAction action) {
  if (action == PredefinedAction::kAbout) return "About";
  for (const auto& p : kPredefined)
    if (p.action == action) return std::string(p.text);
  return "";
}

// For example, [7, "Check"] gives rid 7 and `kCheck`. The kind name must match `kKindNames`
// exactly.
std::pair<std::uint32_t, MenuKind> read_item_ref(const Json& value) {
  if (!value.is_array()) args_detail::throw_invalid_type(value, "a tuple of size 2");
  if (value.size() != 2)
    throw ArgError("invalid length " + std::to_string(value.size()) +
                   ", expected a tuple of size 2");
  // `from_json` throws when the first element does not fit in a u32.
  auto rid = from_json<std::uint32_t>(value[0]);
  std::string name = from_json<std::string>(value[1]);
  auto kind = parse_menu_kind(name);
  if (!kind) {
    throw ArgError(
        "unknown variant `" + name +
        "`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`");
  }
  return {rid, *kind};
}

// A string that is a native icon name wins outright. Any other value, an unknown string included,
// is read as an image argument.
IconSpec read_icon_spec(const Json& value) {
  IconSpec out;
  if (value.is_string() && is_native_icon(value.get<std::string>())) {
    out.native_name = value.get<std::string>();
    return out;
  }
  try {
    out.image = read_image_arg(value);
  } catch (const ArgError&) {
    // The image reader's own detail is dropped and replaced by the generic untagged-enum message.
    no_variant("Icon");
  }
  return out;
}

// Accepts two shapes: a string naming an entry of `kPredefined`, or an object whose single key is
// "About". The string "About" matches neither and throws.
PredefinedSpec read_predefined_spec(const Json& value) {
  PredefinedSpec out;
  if (value.is_string()) {
    for (const auto& p : kPredefined) {
      if (p.name == value.get<std::string>()) {
        out.action = p.action;
        return out;
      }
    }
  } else if (value.is_object() && value.size() == 1 && value.contains("About")) {
    out.action = PredefinedAction::kAbout;
    const Json& meta = value.at("About");
    // {"About": null} gives an About item with empty metadata.
    if (meta.is_null()) return out;
    if (!meta.is_object()) args_detail::throw_invalid_type(meta, "struct AboutMetadata");
    auto& about = out.about;
    about.name = member<std::string>(meta, "name");
    about.version = member<std::string>(meta, "version");
    about.short_version = member<std::string>(meta, "shortVersion");
    // Authors are assigned only when present, so an absent or null list leaves the default.
    if (auto authors = member<std::vector<std::string>>(meta, "authors")) about.authors = *authors;
    about.comments = member<std::string>(meta, "comments");
    about.copyright = member<std::string>(meta, "copyright");
    about.license = member<std::string>(meta, "license");
    about.website = member<std::string>(meta, "website");
    about.website_label = member<std::string>(meta, "websiteLabel");
    about.credits = member<std::string>(meta, "credits");
    // The icon is kept as an unresolved ImageArg, to be turned into pixels later.
    if (has(meta, "icon")) out.about_icon = read_image_arg(meta.at("icon"));
    return out;
  }
  // Both unknown names and any other shape end here.
  throw ArgError("unknown variant " + describe_unexpected(value) +
                 ", expected a predefined menu item");
}

// The order matters: earlier forms take precedence over later ones that would also fit, as
// described in `read_payload`.
ItemSpec read_item_spec(const Json& value) {
  using Form = ItemSpec::Form;
  for (Form form :
       {Form::kRef, Form::kPredefined, Form::kCheck, Form::kIcon, Form::kSubmenu, Form::kPlain}) {
    // Only the ref form can be a non-object, so the other forms skip arrays and scalars without
    // trying them.
    if (form != Form::kRef && !value.is_object()) continue;
    try {
      return read_payload(value, form);
    } catch (const ArgError&) {
      // Try the next form.
    }
  }
  no_variant("ItemSpec");
}

// One element that fits no form makes the whole array fail.
std::vector<ItemSpec> read_item_specs(const Json& value) {
  if (!value.is_array()) args_detail::throw_invalid_type(value, "a sequence");
  std::vector<ItemSpec> out;
  out.reserve(value.size());
  for (const auto& item : value) out.push_back(read_item_spec(item));
  return out;
}

// Null gives all-empty options. Each field is read on its own, with no form inference, so any mix
// of fields is accepted.
MenuOptions read_menu_options(const Json& value) {
  MenuOptions out;
  if (value.is_null()) return out;
  if (!value.is_object()) args_detail::throw_invalid_type(value, "struct NewOptions");
  out.id = member<std::string>(value, "id");
  out.text = member<std::string>(value, "text");
  out.enabled = member<bool>(value, "enabled");
  out.checked = member<bool>(value, "checked");
  out.accelerator = member<std::string>(value, "accelerator");
  if (has(value, "item")) out.item = read_predefined_spec(value.at("item"));
  if (has(value, "icon")) out.icon = read_icon_spec(value.at("icon"));
  if (has(value, "items")) out.items = read_item_specs(value.at("items"));
  return out;
}

}  // namespace norve
