/*
 * Implements the menu commands. Each handler reads its arguments on the calling thread, then hands
 * a closure to run, which executes it on the UI thread with the calling web view's handle table
 * locked and wrapped in a Build, and answers with the closure's JSON result. Build creates
 * MenuObjects with a platform peer, nests them while refusing cycles, and queues the click
 * channels of new items, which reach the shared MenuState only after the whole build has
 * succeeded. MenuState maps item ids to channels under a mutex, because activated is driven by the
 * platform's on_activate callback installed in setup. Objects go back to the page as table handle
 * ids paired with their item ids.
 */
#include "commands/menu.hpp"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/channel_end.hpp"
#include "commands/handles.hpp"
#include "commands/image.hpp"
#include "commands/menu_model.hpp"
#include "runtime/app.hpp"
#include "runtime/args.hpp"

namespace norve {

namespace {

using platform::MenuIcon;
using platform::MenuItemState;

// Thrown when a container command gets a kind other than Menu or Submenu, when an item command
// gets a kind it does not accept, and when a reference names a top-level Menu as an item.
constexpr std::string_view kUnexpectedKind = "unexpected menu item kind";

// One menu object. Its fields and children change on the UI thread only;
// the table entries and parent menus that share it keep it alive.
struct MenuObject {
  MenuKind kind = MenuKind::kMenuItem;
  // Key of the channel map. It is generated when the page gives none, and page ids are not checked
  // for duplicates.
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<platform::Accelerator> accelerator;
  PredefinedAction predefined = PredefinedAction::kSeparator;
  // Kept in the same order as the peer's entries, so index i here is position i in the native
  // menu, and insert and remove use one index for both.
  std::vector<std::shared_ptr<MenuObject>> children;
  // Created by MenuSystem::create in make. Children's peers are inserted into it alongside the
  // vector.
  std::shared_ptr<platform::MenuPeer> peer;
};
using ObjectPtr = std::shared_ptr<MenuObject>;

// State of the family for the whole application.
struct MenuState {
  std::string app_name;
  std::string app_version;
  // fetch_add hands out 0, 1, 2 and so on, so the first generated id is __menu_item_0, even when
  // several calls run at once.
  std::atomic<std::uint64_t> next_id{0};

  // MenuClickChannels: item id -> the channel its activations go to.
  std::mutex channels_mutex;
  std::map<std::string, ChannelEnd> channels;

  // UI thread only.
  ObjectPtr app_menu;
  // Window label mapped to the menu set as that window's bar. set_as_app_menu skips these windows.
  std::map<std::string, ObjectPtr> window_menus;

  void register_channel(const std::string& id, ChannelEnd end) {
    std::lock_guard lock(channels_mutex);
    // A later item with the same id replaces the earlier channel, so only the latest one receives
    // activations.
    channels.insert_or_assign(id, std::move(end));
  }
  void activated(const std::string& id) {
    // The channel is copied out and the lock is released before sending, so a slow send does not
    // hold up registration.
    std::optional<ChannelEnd> end;
    {
      std::lock_guard lock(channels_mutex);
      auto it = channels.find(id);
      // Activations for ids with no registered channel are dropped.
      if (it == channels.end()) return;
      end = it->second;
    }
    end->send_json(id);  // a page that cannot take it any more loses it
  }
};

// Throws "menu error: ..." texts.
[[noreturn]] void menu_error(std::string_view detail) {
  throw std::runtime_error("menu error: " + std::string(detail));
}

// Called first inside run, so a platform without menus fails before the table is locked.
platform::MenuSystem& menu_system(App& app) {
  auto* menus = app.platform().menus();
  if (!menus) menu_error("native menus are not available on this system");
  return *menus;
}

// The work of one call that builds objects: the calling web view's table,
// held locked, and the channels to register once everything succeeded.
struct Build {
  App& app;
  const Invocation& inv;
  MenuState& state;
  platform::MenuSystem& menus;
  HandleTable::Locked& table;
  // Pairs of item id and channel number taken from the handlers of new items. They are held back
  // until commit_channels, so a build that throws registers none of them.
  std::vector<std::pair<std::string, std::uint32_t>> channels;

  // Page-given ids are used as they stand; otherwise the next counter value is taken, for example
  // __menu_item_3.
  std::string id_or_generated(const std::optional<std::string>& id) {
    if (id) return *id;
    return "__menu_item_" + std::to_string(state.next_id.fetch_add(1));
  }

  // A native name takes precedence and skips the image entirely; otherwise the image form is
  // turned into pixels.
  MenuIcon icon(const IconSpec& spec) {
    MenuIcon out;
    if (spec.native_name) {
      out.native_name = *spec.native_name;
      return out;
    }
    return pixels(*spec.image);
  }

  // Resolves the argument against the already-locked table (a handle id shares the table's image),
  // then rejects it with icon_problem's text before copying its width, height and pixels into the
  // icon.
  MenuIcon pixels(const ImageArg& arg) {
    auto image = resolve_image(arg, table);
    if (auto problem = icon_problem(*image)) throw std::runtime_error(*problem);
    MenuIcon out;
    out.width = image->width;
    out.height = image->height;
    out.rgba = image->rgba;
    return out;
  }

  // Copies the state into a new object and asks the platform for its peer. Children are attached
  // afterwards with add_children.
  ObjectPtr make(MenuItemState s) {
    auto object = std::make_shared<MenuObject>();
    object->kind = s.kind;
    object->id = s.id;
    object->text = s.text;
    object->enabled = s.enabled;
    object->accelerator = s.accelerator;
    object->predefined = s.predefined;
    object->peer = menus.create(s);
    return object;
  }

  // Text is chosen in order: explicit text, then "About <name>" for an About item whose about data
  // has a name, then predefined_text for the action. For example, About with name "Foo" and no
  // text gives "About Foo".
  MenuItemState predefined_state(const PredefinedSpec& spec, const std::optional<std::string>& text,
                                 const std::optional<std::string>& id) {
    MenuItemState s;
    s.kind = MenuKind::kPredefined;
    s.id = id_or_generated(id);
    s.predefined = spec.action;
    s.about = spec.about;
    // An about icon given as an image argument is turned into pixels and replaces the icon carried
    // in spec.about.
    if (spec.about_icon) s.about.icon = pixels(*spec.about_icon);
    if (text) {
      s.text = *text;
    } else if (spec.action == PredefinedAction::kAbout && spec.about.name) {
      s.text = "About " + *spec.about.name;
    } else {
      s.text = predefined_text(spec.action);
    }
    return s;
  }

  // When the table yields no object for this id under the handle kind of `kind`, fails with the
  // bad-handle message.
  ObjectPtr existing(std::uint32_t rid, MenuKind kind) {
    auto object = table.find_as<MenuObject>(rid, handle_kind(kind));
    if (!object) throw std::runtime_error(bad_handle_message(rid));
    return object;
  }

  // Turns one item spec into an object. A reference returns the existing object unchanged, a
  // predefined spec skips id, enabled and accelerator, and every other form builds a new peer;
  // submenu children are resolved before their parent is made.
  ObjectPtr resolve(const ItemSpec& spec) {
    using Form = ItemSpec::Form;
    if (spec.form == Form::kRef) {
      // A top-level Menu can only be a root, never an item of another menu.
      if (spec.ref_kind == MenuKind::kMenu) throw std::runtime_error(std::string(kUnexpectedKind));
      return existing(spec.rid, spec.ref_kind);
    }
    MenuItemState s;
    if (spec.form == Form::kPredefined)
      return make(predefined_state(spec.predefined, spec.text, std::nullopt));
    s.id = id_or_generated(spec.id);
    s.text = spec.text.value_or("");
    s.enabled = spec.enabled.value_or(true);
    if (spec.accelerator) s.accelerator = parse_accelerator(*spec.accelerator);
    std::vector<ObjectPtr> children;
    switch (spec.form) {
      case Form::kCheck:
        s.kind = MenuKind::kCheck;
        s.checked = spec.checked;
        break;
      case Form::kIcon:
        s.kind = MenuKind::kIcon;
        s.icon = icon(*spec.icon);
        break;
      case Form::kSubmenu:
        s.kind = MenuKind::kSubmenu;
        if (spec.icon) s.icon = icon(*spec.icon);
        // Recurses depth first: nested submenu specs are built before this one, each queueing its
        // own handler in `channels`.
        children = resolve_all(spec.items);
        break;
      default:
        s.kind = MenuKind::kMenuItem;
        break;
    }
    ObjectPtr object = make(std::move(s));
    // For forms other than Submenu the list is empty and nothing is added.
    add_children(*object, 0, children);
    // Only queued here; commit_channels registers it after the whole call has succeeded.
    if (spec.handler) channels.emplace_back(object->id, *spec.handler);
    return object;
  }

  std::vector<ObjectPtr> resolve_all(const std::vector<ItemSpec>& specs) {
    std::vector<ObjectPtr> out;
    out.reserve(specs.size());
    for (const auto& spec : specs) out.push_back(resolve(spec));
    return out;
  }

  // Each queued handler becomes a channel back to the calling web view. The queue is then emptied,
  // so a second commit adds nothing.
  void commit_channels() {
    for (auto& [id, callback] : channels)
      state.register_channel(id, ChannelEnd(inv.app, inv.webview_label, callback));
    channels.clear();
  }

  // True when `inner` is `outer` or one of its descendants.
  static bool contains(const MenuObject& outer, const MenuObject* inner) {
    if (&outer == inner) return true;
    for (const auto& child : outer.children)
      if (contains(*child, inner)) return true;
    return false;
  }

  // Checks every child for containing the parent before changing anything, so a cycle error leaves
  // both the vector and the peer as they were. A position past the end is clamped, so inserting at
  // 10 into 3 children appends. Each later child goes one place after the previous one, keeping
  // the given order.
  static void add_children(MenuObject& parent, std::size_t position,
                           const std::vector<ObjectPtr>& children) {
    for (const auto& child : children) {
      if (contains(*child, &parent)) menu_error("a menu cannot contain itself");
    }
    position = std::min(position, parent.children.size());
    for (const auto& child : children) {
      parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(position),
                             child);
      parent.peer->insert(position, child->peer);
      ++position;
    }
  }
};

// Runs `work` on the UI thread with the calling web view's table locked and
// answers with its result.
template <class F>
void run(Invocation& inv, MenuState& state, F work) {
  // Written inside the UI-thread closure. run_on_ui waits for it, since the commands wait for the
  // UI thread, so it is set before resolve.
  Json result;
  App& app = *inv.app;
  app.platform().run_on_ui([&] {
    platform::MenuSystem& menus = menu_system(app);
    HandleTable& table = webview_table(inv);
    // The lock lasts for the whole closure, so every lookup and insert of one command sees the
    // same table.
    HandleTable::Locked locked = table.lock();
    Build build{app, inv, state, menus, locked, {}};
    result = work(build);
  });
  inv.responder.resolve(result);
}

// Unknown names fail with a message listing the six kinds, attached to the "kind" argument.
MenuKind read_kind(const Args& args) {
  std::string name = args.get<std::string>("kind");
  auto kind = parse_menu_kind(name);
  if (!kind) {
    throw args.error("kind", "unknown variant `" + name +
                                 "`, expected one of `Menu`, `MenuItem`, `Predefined`, "
                                 "`Submenu`, `Check`, `Icon`");
  }
  return *kind;
}

void require_kind(MenuKind kind, std::initializer_list<MenuKind> accepted) {
  for (MenuKind k : accepted)
    if (k == kind) return;
  throw std::runtime_error(std::string(kUnexpectedKind));
}

constexpr std::initializer_list<MenuKind> kContainers = {MenuKind::kMenu, MenuKind::kSubmenu};

// Puts the object into the table under its kind's handle kind and answers [handle id, item id].
// triple_of adds the kind name.
Json pair_of(Build& b, const ObjectPtr& object) {
  std::uint32_t rid = b.table.insert(handle_kind(object->kind), object);
  return Json::array({rid, object->id});
}

Json triple_of(Build& b, const ObjectPtr& object) {
  std::uint32_t rid = b.table.insert(handle_kind(object->kind), object);
  return Json::array({rid, object->id, std::string(menu_kind_name(object->kind))});
}

// The web view through which the window `label` is reached, or nullptr.
std::shared_ptr<platform::WebView> anchor_of(App& app, const std::string& label) {
  for (const auto& view : app.webviews())
    if (app.window_of(view->label()) == label) return view;
  return nullptr;
}

// Popup position: {"Physical": {x, y}} in pixels or {"Logical": {x, y}}.
struct PopupAt {
  bool logical = false;
  double x = 0, y = 0;
};

// A missing or null `at` means no position. Physical coordinates must be 32-bit integers and
// Logical ones may be any numbers; every shape error is reported under the "at" argument.
std::optional<PopupAt> read_popup_at(const Args& args) {
  const Json* v = args.raw("at");
  if (v == nullptr || v->is_null()) return std::nullopt;
  try {
    // Exactly one key is allowed, so an object holding both Physical and Logical fails.
    if (!v->is_object() || v->size() != 1) args_detail::throw_invalid_type(*v, "enum Position");
    PopupAt at;
    auto entry = v->begin();
    const std::string& key = entry.key();
    const Json& point = entry.value();
    if (key == "Physical") {
      if (!point.is_object() || !point.contains("x") || !point.contains("y"))
        args_detail::throw_invalid_type(point, "struct PhysicalPosition");
      at.x = from_json<std::int32_t>(point.at("x"));
      at.y = from_json<std::int32_t>(point.at("y"));
    } else if (key == "Logical") {
      if (!point.is_object() || !point.contains("x") || !point.contains("y"))
        args_detail::throw_invalid_type(point, "struct LogicalPosition");
      at.logical = true;
      at.x = from_json<double>(point.at("x"));
      at.y = from_json<double>(point.at("y"));
    } else {
      throw ArgError("unknown variant `" + key + "`, expected `Physical` or `Logical`");
    }
    return at;
  } catch (const ArgError& e) {
    throw args.error("at", e.what());
  }
}

// Each handler captures a shared pointer to the state, so the state lives as long as any
// registered command.
void install(CommandTable& t, std::shared_ptr<MenuState> state) {
  auto on = [&t, state](std::string name, auto work) {
    t.on(name, [state, work](Invocation& inv) { work(inv, *state); });
  };

  // The arguments are read before switching to the UI thread, so bad input fails without touching
  // the table.
  on("new", [](Invocation& inv, MenuState& state) {
    Args args(inv.call.body, inv.command);
    MenuKind kind = read_kind(args);
    MenuOptions options;
    try {
      const Json* raw = args.raw("options");
      options = read_menu_options(raw ? *raw : Json());
    } catch (const ArgError& e) {
      throw args.error("options", e.what());
    }
    std::uint32_t handler = read_channel_arg(args, "handler");
    run(inv, state, [&](Build& b) {
      MenuItemState s;
      s.kind = kind;
      std::vector<ObjectPtr> children;
      if (kind == MenuKind::kPredefined) {
        // A Predefined kind needs options.item, and its absence is reported under "options".
        if (!options.item) throw args.error("options", "missing field `item`");
        s = b.predefined_state(*options.item, options.text, options.id);
      } else {
        s.id = b.id_or_generated(options.id);
        // A top-level Menu never gets text.
        if (kind != MenuKind::kMenu) s.text = options.text.value_or("");
        s.enabled = options.enabled.value_or(true);
        if (kind == MenuKind::kCheck) s.checked = options.checked.value_or(false);
        if ((kind == MenuKind::kMenuItem || kind == MenuKind::kCheck || kind == MenuKind::kIcon) &&
            options.accelerator)
          s.accelerator = parse_accelerator(*options.accelerator);
        if (kind == MenuKind::kIcon) {
          // An Icon item without an icon gets a fixed default MenuIcon built from "User" with no
          // pixel data.
          s.icon = options.icon ? b.icon(*options.icon) : MenuIcon{"User", 0, 0, {}};
        } else if (kind == MenuKind::kSubmenu && options.icon) {
          s.icon = b.icon(*options.icon);
        }
        if ((kind == MenuKind::kMenu || kind == MenuKind::kSubmenu) && options.items)
          children = b.resolve_all(*options.items);
      }
      ObjectPtr object = b.make(std::move(s));
      Build::add_children(*object, 0, children);
      // The handle is inserted before the channels are committed. The new object's own handler is
      // then registered whatever its kind, replacing any earlier channel with the same id.
      Json answer = pair_of(b, object);
      b.commit_channels();
      state.register_channel(object->id, ChannelEnd(inv.app, inv.webview_label, handler));
      return answer;
    });
  });

  // Builds a fixed bar of File, Edit, Window and Help submenus of predefined items. Window and
  // Help get fixed ids and the rest get generated ones; no channel is registered here.
  on("create_default", [](Invocation& inv, MenuState& state) {
    run(inv, state, [&](Build& b) {
      auto submenu = [&](std::string text, std::optional<std::string> id,
                         std::vector<PredefinedSpec> items) {
        MenuItemState s;
        s.kind = MenuKind::kSubmenu;
        s.id = b.id_or_generated(id);
        s.text = std::move(text);
        ObjectPtr object = b.make(std::move(s));
        std::vector<ObjectPtr> children;
        for (const auto& item : items)
          children.push_back(b.make(b.predefined_state(item, std::nullopt, std::nullopt)));
        Build::add_children(*object, 0, children);
        return object;
      };
      auto p = [](PredefinedAction a) {
        PredefinedSpec spec;
        spec.action = a;
        return spec;
      };
      using A = PredefinedAction;
      PredefinedSpec about = p(A::kAbout);
      // Filled from make_menu_plugin's arguments, so the Help item's text becomes "About <app
      // name>".
      about.about.name = state.app_name;
      about.about.version = state.app_version;
      MenuItemState menu;
      menu.kind = MenuKind::kMenu;
      menu.id = b.id_or_generated(std::nullopt);
      ObjectPtr object = b.make(std::move(menu));
      Build::add_children(*object, 0,
                          {submenu("File", std::nullopt, {p(A::kCloseWindow), p(A::kQuit)}),
                           submenu("Edit", std::nullopt,
                                   {p(A::kUndo), p(A::kRedo), p(A::kSeparator), p(A::kCut),
                                    p(A::kCopy), p(A::kPaste), p(A::kSelectAll)}),
                           submenu("Window", "__velto_window_menu__",
                                   {p(A::kMinimize), p(A::kMaximize), p(A::kCloseWindow)}),
                           submenu("Help", "__velto_help_menu__", {about})});
      return pair_of(b, object);
    });
  });

  // One body serves three commands: append adds at the end, prepend at 0, and insert at the page's
  // position, which add_children clamps. Only Menu and Submenu targets are accepted.
  auto add = [&on](std::string name, bool has_position, bool at_start) {
    on(name, [has_position, at_start](Invocation& inv, MenuState& state) {
      Args args(inv.call.body, inv.command);
      auto rid = args.get<std::uint32_t>("rid");
      MenuKind kind = read_kind(args);
      std::vector<ItemSpec> specs;
      try {
        specs = read_item_specs(args.require("items"));
      } catch (const ArgError& e) {
        throw args.error("items", e.what());
      }
      std::size_t position = has_position ? args.get<std::size_t>("position") : 0;
      require_kind(kind, kContainers);
      run(inv, state, [&](Build& b) {
        ObjectPtr target = b.existing(rid, kind);
        auto children = b.resolve_all(specs);
        std::size_t at = has_position ? position : at_start ? 0 : target->children.size();
        Build::add_children(*target, at, children);
        b.commit_channels();
        return Json(nullptr);
      });
    });
  };
  add("append", false, false);
  add("prepend", false, true);
  add("insert", true, false);

  // Finds the child by object identity and removes the first match from both the vector and the
  // peer at the same index. The table entry of the child is not touched.
  on("remove", [](Invocation& inv, MenuState& state) {
    Args args(inv.call.body, inv.command);
    auto rid = args.get<std::uint32_t>("rid");
    MenuKind kind = read_kind(args);
    std::pair<std::uint32_t, MenuKind> item;
    try {
      item = read_item_ref(args.require("item"));
    } catch (const ArgError& e) {
      throw args.error("item", e.what());
    }
    require_kind(kind, kContainers);
    run(inv, state, [&](Build& b) {
      ObjectPtr target = b.existing(rid, kind);
      ObjectPtr child = b.existing(item.first, item.second);
      auto& list = target->children;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == child) {
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
          target->peer->remove(i);
          return Json(nullptr);
        }
      }
      // menu_error never returns, so the closure still yields Json on every path.
      menu_error("This menu item is not a child of this `Menu` or `Submenu`");
    });
  });

  // An out-of-range position answers null instead of failing. Otherwise the removed item is
  // answered as [handle id, item id, kind name] under a new table entry.
  on("remove_at", [](Invocation& inv, MenuState& state) {
    Args args(inv.call.body, inv.command);
    auto rid = args.get<std::uint32_t>("rid");
    MenuKind kind = read_kind(args);
    auto position = args.get<std::size_t>("position");
    require_kind(kind, kContainers);
    run(inv, state, [&](Build& b) {
      ObjectPtr target = b.existing(rid, kind);
      if (position >= target->children.size()) return Json(nullptr);
      ObjectPtr child = target->children[position];
      target->children.erase(target->children.begin() + static_cast<std::ptrdiff_t>(position));
      target->peer->remove(position);
      return triple_of(b, child);
    });
  });

  // Each child is inserted into the table for the answer, so every call adds one entry per child.
  on("items", [](Invocation& inv, MenuState& state) {
    Args args(inv.call.body, inv.command);
    auto rid = args.get<std::uint32_t>("rid");
    MenuKind kind = read_kind(args);
    require_kind(kind, kContainers);
    run(inv, state, [&](Build& b) {
      ObjectPtr target = b.existing(rid, kind);
      Json out = Json::array();
      for (const auto& child : target->children) out.push_back(triple_of(b, child));
      return out;
    });
  });

  // Only direct children are searched, and the first with a matching id wins.
  on("get", [](Invocation& inv, MenuState& state) {
    Args args(inv.call.body, inv.command);
    auto rid = args.get<std::uint32_t>("rid");
    MenuKind kind = read_kind(args);
    auto id = args.get<std::string>("id");
    require_kind(kind, kContainers);
    run(inv, state, [&](Build& b) {
      ObjectPtr target = b.existing(rid, kind);
      for (const auto& child : target->children)
        if (child->id == id) return triple_of(b, child);
      return Json(nullptr);
    });
  });

  // The anchor is the named window or the caller's own, and an unknown window answers null without
  // showing anything. Logical coordinates are multiplied by the anchor's scale factor and rounded:
  // (10.4, 5) at scale 1.5 becomes (16, 8). Without `at`, the point stays empty.
  on("popup", [](Invocation& inv, MenuState& state) {
    Args args(inv.call.body, inv.command);
    auto rid = args.get<std::uint32_t>("rid");
    MenuKind kind = read_kind(args);
    auto window = args.get_optional<std::string>("window");
    auto at = read_popup_at(args);
    require_kind(kind, kContainers);
    run(inv, state, [&](Build& b) {
      ObjectPtr target = b.existing(rid, kind);
      auto anchor = anchor_of(b.app, window.value_or(inv.window_label));
      if (!anchor) return Json(nullptr);
      std::optional<platform::PopupPoint> point;
      if (at) {
        double scale = at->logical ? b.menus.scale_factor(*anchor) : 1.0;
        point = platform::PopupPoint{static_cast<int>(std::lround(at->x * scale)),
                                     static_cast<int>(std::lround(at->y * scale))};
      }
      b.menus.popup(*anchor, target->peer, point);
      return Json(nullptr);
    });
  });

  // Swaps in the new app menu and shows it on each window, then answers the previous app menu, if
  // any, under a fresh handle.
  on("set_as_app_menu", [](Invocation& inv, MenuState& state) {
    Args args(inv.call.body, inv.command);
    auto rid = args.get<std::uint32_t>("rid");
    run(inv, state, [&](Build& b) {
      ObjectPtr menu = b.existing(rid, MenuKind::kMenu);
      ObjectPtr old = std::exchange(state.app_menu, menu);
      // Windows without a menu of their own show the application's.
      std::set<std::string> done;
      for (const auto& view : b.app.webviews()) {
        std::string label = b.app.window_of(view->label());
        // `done` keeps a window with several web views from being set more than once.
        if (!done.insert(label).second || state.window_menus.contains(label)) continue;
        b.menus.set_menu_bar(*view, menu->peer);
      }
      return old ? pair_of(b, old) : Json(nullptr);
    });
  });

  // An unknown window or a false result from set_menu_bar answers null and leaves window_menus
  // unchanged. On success the menu replaces the window's entry, and the previous one is answered.
  on("set_as_window_menu", [](Invocation& inv, MenuState& state) {
    Args args(inv.call.body, inv.command);
    auto rid = args.get<std::uint32_t>("rid");
    auto window = args.get_optional<std::string>("window");
    run(inv, state, [&](Build& b) {
      ObjectPtr menu = b.existing(rid, MenuKind::kMenu);
      std::string label = window.value_or(inv.window_label);
      auto anchor = anchor_of(b.app, label);
      if (!anchor || !b.menus.set_menu_bar(*anchor, menu->peer)) return Json(nullptr);
      ObjectPtr old = std::exchange(state.window_menus[label], menu);
      return old ? pair_of(b, old) : Json(nullptr);
    });
  });

  // Both commands only require a numeric rid and answer null; no menu is changed.
  for (std::string name : {"set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"}) {
    on(name, [](Invocation& inv, MenuState&) {
      Args args(inv.call.body, inv.command);
      args.get<std::uint32_t>("rid");
      inv.responder.resolve(nullptr);
    });
  }

  // Commands on one item: read "rid" and "kind", check the kind, look it up.
  auto item_command = [&on](std::string name, std::vector<MenuKind> accepted, auto read_more,
                            auto apply) {
    // The extra value is read before the kind check, so an argument error is reported ahead of a
    // kind error.
    on(name, [accepted, read_more, apply](Invocation& inv, MenuState& state) {
      Args args(inv.call.body, inv.command);
      auto rid = args.get<std::uint32_t>("rid");
      MenuKind kind = read_kind(args);
      auto extra = read_more(args);
      if (std::find(accepted.begin(), accepted.end(), kind) == accepted.end())
        throw std::runtime_error(std::string(kUnexpectedKind));
      run(inv, state, [&](Build& b) { return apply(b, *b.existing(rid, kind), extra); });
    });
  };
  // The int value stands for "no extra argument" in the commands that read nothing more.
  auto nothing = [](const Args&) { return 0; };
  // Every kind but Menu carries text; the enable commands also exclude Predefined.
  const std::vector<MenuKind> kTexts = {MenuKind::kMenuItem, MenuKind::kPredefined,
                                        MenuKind::kSubmenu, MenuKind::kCheck, MenuKind::kIcon};
  const std::vector<MenuKind> kEnables = {MenuKind::kMenuItem, MenuKind::kSubmenu, MenuKind::kCheck,
                                          MenuKind::kIcon};

  // Answers the text kept in the object, which set_text updates together with the peer.
  item_command("text", kTexts, nothing, [](Build&, MenuObject& o, int) { return Json(o.text); });
  item_command(
      "set_text", kTexts, [](const Args& a) { return a.get<std::string>("text"); },
      [](Build&, MenuObject& o, const std::string& text) {
        o.text = text;
        o.peer->set_text(text);
        return Json(nullptr);
      });
  item_command("is_enabled", kEnables, nothing,
               [](Build&, MenuObject& o, int) { return Json(o.enabled); });
  item_command(
      "set_enabled", kEnables, [](const Args& a) { return a.get<bool>("enabled"); },
      [](Build&, MenuObject& o, bool enabled) {
        o.enabled = enabled;
        o.peer->set_enabled(enabled);
        return Json(nullptr);
      });
  item_command(
      "set_accelerator", std::vector{MenuKind::kMenuItem, MenuKind::kCheck, MenuKind::kIcon},
      [](const Args& a) { return a.get_optional<std::string>("accelerator"); },
      [](Build&, MenuObject& o, const std::optional<std::string>& text) {
        // Text the parser cannot read removes the shortcut, without an error.
        o.accelerator = text ? parse_accelerator(*text) : std::nullopt;
        // A null accelerator argument clears the shortcut as well.
        o.peer->set_accelerator(o.accelerator);
        return Json(nullptr);
      });
  // A null or missing icon clears it. Unlike text and enabled, the icon is kept only in the peer,
  // not in the object.
  item_command(
      "set_icon", std::vector{MenuKind::kSubmenu, MenuKind::kIcon},
      [](const Args& a) {
        const Json* raw = a.raw("icon");
        try {
          return raw && !raw->is_null() ? std::optional<IconSpec>(read_icon_spec(*raw))
                                        : std::nullopt;
        } catch (const ArgError& e) {
          throw a.error("icon", e.what());
        }
      },
      [](Build& b, MenuObject& o, const std::optional<IconSpec>& spec) {
        std::optional<MenuIcon> icon;
        if (spec) icon = b.icon(*spec);
        o.peer->set_icon(icon);
        return Json(nullptr);
      });

  // Checked state is read from the peer, since MenuObject keeps no copy of it.
  on("is_checked", [](Invocation& inv, MenuState& state) {
    Args args(inv.call.body, inv.command);
    auto rid = args.get<std::uint32_t>("rid");
    run(inv, state,
        [&](Build& b) { return Json(b.existing(rid, MenuKind::kCheck)->peer->checked()); });
  });
  on("set_checked", [](Invocation& inv, MenuState& state) {
    Args args(inv.call.body, inv.command);
    auto rid = args.get<std::uint32_t>("rid");
    auto checked = args.get<bool>("checked");
    run(inv, state, [&](Build& b) {
      b.existing(rid, MenuKind::kCheck)->peer->set_checked(checked);
      return Json(nullptr);
    });
  });
}

// The family; its state is made in setup, where the activation handler is
// installed with the platform's menus.
class MenuPlugin : public CommandTable {
 public:
  explicit MenuPlugin(std::shared_ptr<MenuState> state)
      : CommandTable("menu"), state_(std::move(state)) {
    install(*this, state_);
  }
  // Without platform menus no activation handler is installed, and every command then fails in
  // menu_system.
  void setup(App& app) override {
    if (auto* menus = app.platform().menus())
      menus->on_activate([state = state_](const std::string& id) { state->activated(id); });
  }

 private:
  std::shared_ptr<MenuState> state_;
};

}  // namespace

// The state is shared by the plugin and every command closure.
std::shared_ptr<Plugin> make_menu_plugin(std::string app_name, std::string app_version) {
  auto state = std::make_shared<MenuState>();
  state->app_name = std::move(app_name);
  state->app_version = std::move(app_version);
  return std::make_shared<MenuPlugin>(std::move(state));
}

}  // namespace norve
