/*
 * Builds GTK3 menus from platform menu peers. Each GtkMenuPeer holds an item's state and its
 * children, and each shell made from it (menu bar, submenu or popup) gets fresh widgets, so one
 * peer can be shown in several places at once. Setters change the stored state and then every live
 * widget made from that peer, so later shells copy the current state. Widgets are kept with a
 * strong reference and flagged when GTK destroys them, and each peer drops flagged widgets lazily
 * before it walks its lists. All activations go through one static signal handler, which syncs
 * check marks, runs a predefined action against the item's window and web view, or passes the
 * item's id to the handler the menu system installed.
 */
#include "platform/gtk/gtk_menu.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gtk/gtk_ui.hpp"
#include "platform/gtk/gtk_webview.hpp"

namespace norve::gtk {

namespace {

using platform::MenuKind;
using platform::PredefinedAction;

// The handler of non-predefined activations, set by the menu system.
std::function<void(const std::string&)>& activation_handler() {
  // A function-local static, so the handler exists before first use. on_activate replaces it, and
  // activated skips the call while it is empty.
  static std::function<void(const std::string&)> handler;
  return handler;
}

// Set while the host changes a check mark, so that the change is not taken
// for the user's activation.
bool g_syncing = false;

// Maps platform icon names to theme icon names. Unknown names give nullptr, which set_image treats
// as no icon.
const char* themed_icon(const std::string& name) {
  static const std::map<std::string, const char*> names = {
      {"Add", "list-add"},
      {"Advanced", "preferences-other"},
      {"Bluetooth", "bluetooth"},
      {"Bookmarks", "user-bookmarks"},
      {"Caution", "dialog-warning"},
      {"ColorPanel", "preferences-color"},
      {"ColumnView", "view-column"},
      {"Computer", "computer"},
      {"EnterFullScreen", "view-fullscreen"},
      {"Everyone", "system-users"},
      {"ExitFullScreen", "view-restore"},
      {"FlowView", "view-grid"},
      {"Folder", "folder"},
      {"FolderBurnable", "media-optical"},
      {"FolderSmart", "folder-saved-search"},
      {"FollowLinkFreestanding", "go-jump"},
      {"FontPanel", "preferences-desktop-font"},
      {"GoLeft", "go-previous"},
      {"GoRight", "go-next"},
      {"Home", "go-home"},
      {"IconView", "view-grid"},
      {"Info", "dialog-information"},
      {"InvalidDataFreestanding", "dialog-error"},
      {"LeftFacingTriangle", "pan-start-symbolic"},
      {"ListView", "view-list"},
      {"LockLocked", "changes-prevent"},
      {"LockUnlocked", "changes-allow"},
      {"MenuMixedState", "list-remove-symbolic"},
      {"MenuOnState", "object-select-symbolic"},
      {"MultipleDocuments", "edit-copy"},
      {"Network", "network-workgroup"},
      {"Path", "folder-open"},
      {"PreferencesGeneral", "preferences-system"},
      {"QuickLook", "edit-find"},
      {"RefreshFreestanding", "view-refresh"},
      {"Refresh", "view-refresh"},
      {"Remove", "list-remove"},
      {"RevealFreestanding", "edit-find"},
      {"RightFacingTriangle", "pan-end-symbolic"},
      {"Share", "emblem-shared"},
      {"Slideshow", "media-playback-start"},
      {"StatusAvailable", "user-available"},
      {"StatusNone", "user-offline"},
      {"StatusPartiallyAvailable", "user-away"},
      {"StatusUnavailable", "user-busy"},
      {"StopProgressFreestanding", "process-stop"},
      {"StopProgress", "process-stop"},
      {"TrashEmpty", "user-trash"},
      {"TrashFull", "user-trash-full"},
      {"User", "avatar-default"},
      {"UserAccounts", "system-users"},
      {"UserGroup", "system-users"},
      {"UserGuest", "avatar-default"},
  };
  auto it = names.find(name);
  return it == names.end() ? nullptr : it->second;
}

// Hides the image widget when there is no icon, when a named icon is unknown, or when a bitmap has
// zero size, so the item then shows only its label.
void set_image(GtkWidget* image, const std::optional<platform::MenuIcon>& icon) {
  if (!image) return;
  if (!icon) {
    gtk_image_clear(GTK_IMAGE(image));
    gtk_widget_hide(image);
    return;
  }
  if (!icon->native_name.empty()) {
    const char* name = themed_icon(icon->native_name);
    if (!name) {
      gtk_image_clear(GTK_IMAGE(image));
      gtk_widget_hide(image);
      return;
    }
    gtk_image_set_from_icon_name(GTK_IMAGE(image), name, GTK_ICON_SIZE_MENU);
  } else {
    // A zero width or height skips pixbuf creation. Any earlier image stays set in the widget but
    // is hidden.
    if (icon->width == 0 || icon->height == 0) {
      gtk_widget_hide(image);
      return;
    }
    GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    // The rgba buffer is read as 8-bit RGB with alpha and rows of width*4 bytes, so a 32x32 icon
    // takes 4096 bytes.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
        static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
    // 16 is kept if the menu icon size cannot be looked up. The bitmap is then scaled to a square
    // of that size, for example 32x32 down to 16x16.
    int size = 16;
    gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, nullptr);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, size, size, GDK_INTERP_BILINEAR);
    gtk_image_set_from_pixbuf(GTK_IMAGE(image), scaled);
    // The image holds its own reference to the pixbuf, so the local references can be released
    // here.
    g_object_unref(scaled);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }
  gtk_widget_show(image);
}

// Turns an accelerator into a GDK keyval and modifier mask, so "q" with control gives GDK_KEY_q
// and GDK_CONTROL_MASK. Both outputs are zeroed first, so on false the caller sees key 0 and no
// modifiers.
bool to_gtk(const std::optional<platform::Accelerator>& accel, guint& key, GdkModifierType& mods) {
  key = 0;
  mods = GdkModifierType(0);
  if (!accel) return false;
  key = gdk_keyval_from_name(accel->key.c_str());
  // An unknown key name yields GDK_KEY_VoidSymbol. Both it and 0 mean no shortcut.
  if (key == GDK_KEY_VoidSymbol || key == 0) {
    key = 0;
    return false;
  }
  int m = 0;
  if (accel->shift) m |= GDK_SHIFT_MASK;
  if (accel->control) m |= GDK_CONTROL_MASK;
  if (accel->alt) m |= GDK_MOD1_MASK;
  if (accel->super) m |= GDK_SUPER_MASK;
  mods = GdkModifierType(m);
  return true;
}

// True once the widget's "destroy" signal has run, as recorded by track.
bool dead(GtkWidget* widget) {
  return g_object_get_data(G_OBJECT(widget), "norve-dead") != nullptr;
}

// Marks a tracked widget whose window system object is gone.
void track(GtkWidget* widget) {
  // ref_sink takes over the floating reference or adds one. This keeps the pointer in items_ or
  // shells_ valid after GTK destroys the widget, until prune releases it.
  g_object_ref_sink(widget);
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     g_object_set_data(G_OBJECT(w), "norve-dead", GINT_TO_POINTER(1));
                   }),
                   nullptr);
}

// A gtk_container_forall callback. It stores the first WebKitWebView found depth-first in *out,
// and returns at once for every widget visited after that.
void find_webview(GtkWidget* widget, gpointer out) {
  auto** found = static_cast<WebKitWebView**>(out);
  if (*found) return;
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    *found = WEBKIT_WEB_VIEW(widget);
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), find_webview, out);
  }
}

// The window a menu item is shown in: up through submenus and popups.
GtkWindow* window_of_item(GtkWidget* item) {
  GtkWidget* at = item;
  // Each submenu or popup hop goes to the menu's attach widget. The guard caps the walk at 64
  // steps. A detached menu, a non-window top-level or an exhausted guard all give nullptr.
  for (int guard = 0; at && guard < 64; ++guard) {
    GtkWidget* parent = gtk_widget_get_parent(at);
    if (parent && GTK_IS_MENU(parent)) {
      at = gtk_menu_get_attach_widget(GTK_MENU(parent));
      continue;
    }
    GtkWidget* top = gtk_widget_get_toplevel(at);
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  }
  return nullptr;
}

// Opens a non-modal about dialog filled only from the fields that are set. The dialog destroys
// itself on any response.
void show_about(GtkWindow* parent, const platform::AboutInfo& about) {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* d = GTK_ABOUT_DIALOG(dialog);
  if (about.name) gtk_about_dialog_set_program_name(d, about.name->c_str());
  if (about.version) gtk_about_dialog_set_version(d, about.version->c_str());
  if (about.comments) gtk_about_dialog_set_comments(d, about.comments->c_str());
  if (about.copyright) gtk_about_dialog_set_copyright(d, about.copyright->c_str());
  if (about.license) gtk_about_dialog_set_license(d, about.license->c_str());
  if (about.website) gtk_about_dialog_set_website(d, about.website->c_str());
  if (about.website_label) gtk_about_dialog_set_website_label(d, about.website_label->c_str());
  if (!about.authors.empty()) {
    std::vector<const char*> authors;
    for (const auto& a : about.authors) authors.push_back(a.c_str());
    // gtk_about_dialog_set_authors takes a nullptr-terminated array.
    authors.push_back(nullptr);
    gtk_about_dialog_set_authors(d, authors.data());
  }
  // Uses the same RGBA layout as set_image, but the logo is shown unscaled.
  if (about.icon && about.icon->width && about.icon->height) {
    GBytes* bytes = g_bytes_new(about.icon->rgba.data(), about.icon->rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(about.icon->width),
        static_cast<int>(about.icon->height), static_cast<int>(about.icon->width * 4));
    gtk_about_dialog_set_logo(d, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }
  // parent is nullptr when the item's window was not found. The dialog then has no transient
  // parent.
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

class GtkMenuPeer;

// What an item widget carries: its peer (weakly) and its id.
struct ItemData {
  // Weak, so a widget does not keep its peer alive. activated locks it and skips the check sync
  // once the peer is gone.
  std::weak_ptr<GtkMenuPeer> peer;
  std::string id;
  MenuKind kind;
  PredefinedAction action;
  // Copied so that kAbout can show the dialog from the widget's data alone.
  platform::AboutInfo about;
  // nullptr for popup items, so shortcuts are bound only for menu bars and their submenus.
  GtkAccelGroup* group = nullptr;  // where its shortcut lives, or none
};

// A container made for this peer, with the accel group its items use, so children inserted later
// get the same group.
struct Shell {
  GtkWidget* widget;  // GtkMenuBar or GtkMenu
  GtkAccelGroup* group;
};

// create makes these with make_shared, which weak_from_this in make_item relies on. Children are
// owned by their parent peer.
class GtkMenuPeer : public platform::MenuPeer, public std::enable_shared_from_this<GtkMenuPeer> {
 public:
  explicit GtkMenuPeer(platform::MenuItemState state) : state_(std::move(state)) {}

  // Hands the release of track's references to invoke_on_ui. This includes widgets that are
  // already destroyed but not yet pruned, since their reference is still held.
  ~GtkMenuPeer() override {
    std::vector<GtkWidget*> widgets = items_;
    for (const auto& shell : shells_) widgets.push_back(shell.widget);
    invoke_on_ui([widgets] {
      for (GtkWidget* w : widgets) g_object_unref(w);
    });
  }

  // A new shell showing this container's children.
  GtkWidget* make_shell(bool bar, GtkAccelGroup* group) {
    GtkWidget* shell = bar ? gtk_menu_bar_new() : gtk_menu_new();
    track(shell);
    // A bar takes no group here, because set_menu_bar attaches the group to the window instead.
    if (!bar && group) gtk_menu_set_accel_group(GTK_MENU(shell), group);
    // Each child builds a fresh widget. A submenu child recurses through make_item back into
    // make_shell.
    for (const auto& child : children_)
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), child->make_item(group));
    shells_.push_back({shell, group});
    return shell;
  }

  // A new widget showing this item.
  GtkWidget* make_item(GtkAccelGroup* group) {
    // Pruning here stops items_ from growing with dead widgets when items are built again and
    // again, for example one popup per right click.
    prune();
    GtkWidget* item = nullptr;
    if (state_.kind == MenuKind::kPredefined && state_.predefined == PredefinedAction::kSeparator) {
      item = gtk_separator_menu_item_new();
    } else {
      item = state_.kind == MenuKind::kCheck ? gtk_check_menu_item_new() : gtk_menu_item_new();
      // The image comes first and the label takes the remaining width.
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      GtkWidget* image = gtk_image_new();
      GtkWidget* label = gtk_accel_label_new(state_.text.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
      gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item), box);
      gtk_widget_show_all(box);
      // These keys let set_text, set_icon and apply_accelerator find the label and image later.
      // Separators have neither, and those paths check for null.
      g_object_set_data(G_OBJECT(item), "norve-label", label);
      g_object_set_data(G_OBJECT(item), "norve-image", image);
      set_image(image, state_.icon);
      if (state_.kind == MenuKind::kCheck) {
        // set_active fires "activate" when it changes the state. The flag makes activated ignore
        // this host-made change.
        g_syncing = true;
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), state_.checked);
        g_syncing = false;
      }
      if (state_.kind == MenuKind::kSubmenu) {
        // The submenu shell belongs to this same peer and uses the same accel group, so its items'
        // shortcuts work from the bar's window.
        GtkWidget* submenu = make_shell(false, group);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
      }
    }
    // Owned by the widget: the destroy notify deletes it when the widget is finalized.
    auto* data = new ItemData{weak_from_this(),  state_.id,    state_.kind,
                              state_.predefined, state_.about, group};
    g_object_set_data_full(G_OBJECT(item), "norve-item", data,
                           [](gpointer p) { delete static_cast<ItemData*>(p); });
    // One static handler serves every item. It finds the peer through the item's ItemData, not
    // through user data.
    g_signal_connect(item, "activate", G_CALLBACK(activated), nullptr);
    gtk_widget_set_sensitive(item, state_.enabled);
    // There is no old accelerator, so only the current one is added.
    apply_accelerator(item, std::nullopt, state_.accelerator);
    gtk_widget_show(item);
    track(item);
    items_.push_back(item);
    return item;
  }

  // Adds the child to the model and a new widget for it to every live shell at the same index. The
  // position is clamped, so inserting at 10 into 3 children appends at index 3.
  void insert(std::size_t position, const std::shared_ptr<platform::MenuPeer>& child) override {
    auto peer = std::static_pointer_cast<GtkMenuPeer>(child);
    prune();
    position = std::min(position, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position), peer);
    for (const auto& shell : shells_) {
      gtk_menu_shell_insert(GTK_MENU_SHELL(shell.widget), peer->make_item(shell.group),
                            static_cast<gint>(position));
    }
  }

  void remove(std::size_t position) override {
    prune();
    // Out-of-range positions change nothing.
    if (position >= children_.size()) return;
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
    for (const auto& shell : shells_) {
      // Relies on each shell's children matching children_ one to one. The returned list is new
      // and is freed below. The child's peer drops the destroyed widget on its next prune.
      GList* list = gtk_container_get_children(GTK_CONTAINER(shell.widget));
      if (auto* widget =
              static_cast<GtkWidget*>(g_list_nth_data(list, static_cast<guint>(position))))
        gtk_widget_destroy(widget);
      g_list_free(list);
    }
  }

  // Items made later copy the stored text. Separators have no label and are skipped.
  void set_text(const std::string& text) override {
    state_.text = text;
    for (GtkWidget* item : live_items()) {
      if (auto* label = g_object_get_data(G_OBJECT(item), "norve-label"))
        gtk_label_set_text(GTK_LABEL(label), text.c_str());
    }
  }

  void set_enabled(bool enabled) override {
    state_.enabled = enabled;
    for (GtkWidget* item : live_items()) gtk_widget_set_sensitive(item, enabled);
  }

  // Updates the stored state and every live check widget. Because sync_checks raises the flag, the
  // host's change is never reported as a user activation.
  void set_checked(bool checked) override {
    state_.checked = checked;
    sync_checks();
  }

  bool checked() const override { return state_.checked; }

  // The previous accelerator is kept so each item removes the old binding before adding the new
  // one. Going from Ctrl+S to Ctrl+Shift+S unbinds the first and then binds the second.
  void set_accelerator(const std::optional<platform::Accelerator>& accelerator) override {
    auto old = state_.accelerator;
    state_.accelerator = accelerator;
    for (GtkWidget* item : live_items()) apply_accelerator(item, old, accelerator);
  }

  void set_icon(const std::optional<platform::MenuIcon>& icon) override {
    state_.icon = icon;
    for (GtkWidget* item : live_items())
      set_image(static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(item), "norve-image")), icon);
  }

  // The user toggled one instance of a check item: every instance follows.
  void user_toggled(GtkWidget* item) {
    // Reads the state the click left on this widget and copies it to every other instance.
    state_.checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    sync_checks();
  }

 private:
  // Ignored while syncing and for submenus. Predefined items run perform and are not reported.
  // Every other item, check items included, reports its id.
  static void activated(GtkWidget* item, gpointer) {
    if (g_syncing) return;
    auto* data = static_cast<ItemData*>(g_object_get_data(G_OBJECT(item), "norve-item"));
    if (!data) return;
    if (data->kind == MenuKind::kSubmenu) return;  // opening a submenu is no activation
    if (data->kind == MenuKind::kCheck) {
      if (auto peer = data->peer.lock()) peer->user_toggled(item);
    }
    if (data->kind == MenuKind::kPredefined) {
      perform(item, *data);
      return;
    }
    // Check items reach this line after syncing, so the handler runs with the new checked state
    // already stored.
    if (activation_handler()) activation_handler()(data->id);
  }

  static void perform(GtkWidget* item, const ItemData& data) {
    // Editing commands go to the first web view in the item's window and do nothing without one.
    // Window actions need the window.
    GtkWindow* window = window_of_item(item);
    WebKitWebView* view = nullptr;
    if (window) find_webview(GTK_WIDGET(window), &view);
    auto edit = [view](const char* command) {
      if (view) webkit_web_view_execute_editing_command(view, command);
    };
    switch (data.action) {
      case PredefinedAction::kCopy:
        return edit(WEBKIT_EDITING_COMMAND_COPY);
      case PredefinedAction::kCut:
        return edit(WEBKIT_EDITING_COMMAND_CUT);
      case PredefinedAction::kPaste:
        return edit(WEBKIT_EDITING_COMMAND_PASTE);
      case PredefinedAction::kSelectAll:
        return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      case PredefinedAction::kUndo:
        return edit(WEBKIT_EDITING_COMMAND_UNDO);
      case PredefinedAction::kRedo:
        return edit(WEBKIT_EDITING_COMMAND_REDO);
      case PredefinedAction::kMinimize:
        if (window) gtk_window_iconify(window);
        return;
      case PredefinedAction::kMaximize:
        if (window) {
          if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
          else
            gtk_window_maximize(window);
        }
        return;
      case PredefinedAction::kFullscreen:
        if (window) {
          GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
          // Toggles by the GDK window state. Without a GDK window it goes fullscreen.
          if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN))
            gtk_window_unfullscreen(window);
          else
            gtk_window_fullscreen(window);
        }
        return;
      case PredefinedAction::kHide:
        if (window) gtk_widget_hide(GTK_WIDGET(window));
        return;
      case PredefinedAction::kCloseWindow:
        if (window) gtk_window_close(window);
        return;
      case PredefinedAction::kQuit:
        // Leaves the innermost gtk_main loop. When no gtk_main loop is running, nothing happens.
        if (gtk_main_level() > 0) gtk_main_quit();
        return;
      case PredefinedAction::kAbout:
        show_about(window, data.about);
        return;
      default:
        return;  // separators, Services, HideOthers, ShowAll: nothing on this system
    }
  }

  // Binds or unbinds only when the item has an accel group. The label's shortcut text is set
  // either way, so popup items show the shortcut without a binding.
  void apply_accelerator(GtkWidget* item, const std::optional<platform::Accelerator>& old,
                         const std::optional<platform::Accelerator>& now) {
    auto* data = static_cast<ItemData*>(g_object_get_data(G_OBJECT(item), "norve-item"));
    guint key = 0;
    GdkModifierType mods{};
    if (data && data->group && to_gtk(old, key, mods))
      gtk_widget_remove_accelerator(item, data->group, key, mods);
    bool has = to_gtk(now, key, mods);
    if (data && data->group && has)
      gtk_widget_add_accelerator(item, "activate", data->group, key, mods, GTK_ACCEL_VISIBLE);
    if (auto* label = g_object_get_data(G_OBJECT(item), "norve-label"))
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), has ? key : 0,
                                has ? mods : GdkModifierType(0));
  }

  void sync_checks() {
    // The flag stays raised for the whole loop, since each set_active may fire "activate".
    g_syncing = true;
    for (GtkWidget* item : live_items()) {
      if (GTK_IS_CHECK_MENU_ITEM(item))
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), state_.checked);
    }
    g_syncing = false;
  }

  // Returns a copy taken after pruning, so callers walk only widgets that are still alive.
  std::vector<GtkWidget*> live_items() {
    prune();
    return items_;
  }

  // Lets go of widgets the window system has destroyed.
  void prune() {
    // Each widget is tested exactly once by remove_if. The unref releases the reference taken in
    // track.
    auto gone = [](GtkWidget* w) {
      if (!dead(w)) return false;
      g_object_unref(w);
      return true;
    };
    items_.erase(std::remove_if(items_.begin(), items_.end(), gone), items_.end());
    shells_.erase(std::remove_if(shells_.begin(), shells_.end(),
                                 [&](const Shell& s) { return gone(s.widget); }),
                  shells_.end());
  }

  platform::MenuItemState state_;
  // Owning, so a submenu's peer lives as long as its parent.
  std::vector<std::shared_ptr<GtkMenuPeer>> children_;
  std::vector<GtkWidget*> items_;  // referenced
  std::vector<Shell> shells_;      // referenced

  friend class GtkMenus;
};

GtkWebViewImpl* gtk_view(platform::WebView& anchor) {
  auto* view = dynamic_cast<GtkWebViewImpl*>(&anchor);
  return view && view->alive() ? view : nullptr;
}

class GtkMenus : public platform::MenuSystem {
 public:
  std::shared_ptr<platform::MenuPeer> create(const platform::MenuItemState& state) override {
    return std::make_shared<GtkMenuPeer>(state);
  }

  // A single handler serves all menus, and a later call replaces it.
  void on_activate(std::function<void(const std::string& id)> handler) override {
    activation_handler() = std::move(handler);
  }

  // Needs the web view's parent to be a GtkBox inside a GtkWindow. Any earlier bar is destroyed
  // first, so a null menu just removes the bar and still returns true.
  bool set_menu_bar(platform::WebView& anchor,
                    const std::shared_ptr<platform::MenuPeer>& menu) override {
    GtkWebViewImpl* view = gtk_view(anchor);
    if (!view) return false;
    GtkWidget* content = gtk_widget_get_parent(GTK_WIDGET(view->view()));
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view->view()));
    if (!content || !GTK_IS_BOX(content) || !GTK_IS_WINDOW(top)) return false;
    if (auto* old =
            static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(content), "norve-menubar"))) {
      g_object_set_data(G_OBJECT(content), "norve-menubar", nullptr);
      gtk_widget_destroy(old);
    }
    if (!menu) return true;
    // One accel group per window. It is made with the first bar, and the window owns it through
    // the data's destroy notify.
    auto* group = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(top), "norve-accel"));
    if (!group) {
      group = gtk_accel_group_new();
      gtk_window_add_accel_group(GTK_WINDOW(top), group);
      g_object_set_data_full(G_OBJECT(top), "norve-accel", group, g_object_unref);
    }
    GtkWidget* bar = std::static_pointer_cast<GtkMenuPeer>(menu)->make_shell(true, group);
    gtk_box_pack_start(GTK_BOX(content), bar, FALSE, FALSE, 0);
    // Index 0 places the bar above the web view in the box.
    gtk_box_reorder_child(GTK_BOX(content), bar, 0);
    gtk_widget_show_all(bar);
    g_object_set_data(G_OBJECT(content), "norve-menubar", bar);
    return true;
  }

  bool popup(platform::WebView& anchor, const std::shared_ptr<platform::MenuPeer>& menu,
             std::optional<platform::PopupPoint> at) override {
    GtkWebViewImpl* view = gtk_view(anchor);
    if (!view) return false;
    GtkWidget* widget = GTK_WIDGET(view->view());
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
    if (!GTK_IS_WINDOW(top) || !window) return false;
    // A fresh shell with no accel group is built for each popup. Attaching it to the web view lets
    // window_of_item find the window.
    GtkWidget* shell = std::static_pointer_cast<GtkMenuPeer>(menu)->make_shell(false, nullptr);
    gtk_menu_attach_to_widget(GTK_MENU(shell), widget, nullptr);
    // The popup goes away once it is closed (after any activation ran).
    g_signal_connect(shell, "deactivate", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                       // Destroying the shell frees its widgets, and the peer drops its references
                       // on its next prune.
                       g_idle_add(
                           +[](gpointer p) -> gboolean {
                             gtk_widget_destroy(GTK_WIDGET(p));
                             return G_SOURCE_REMOVE;
                           },
                           w);
                     }),
                     nullptr);
    GdkRectangle rect{0, 0, 1, 1};
    if (at) {
      // `at` is divided by the window's scale factor to give GDK's units, so (300, 201) at scale 2
      // becomes (150, 100).
      int scale = std::max(1, gtk_widget_get_scale_factor(top));
      rect.x = at->x / scale;
      rect.y = at->y / scale;
    } else {
      // Without a point, the menu opens at the pointer relative to the top-level's GDK window.
      // With no pointer device, it opens at (0, 0).
      GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (pointer) gdk_window_get_device_position(window, pointer, &rect.x, &rect.y, nullptr);
    }
    gtk_widget_show_all(shell);
    gtk_menu_popup_at_rect(GTK_MENU(shell), window, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
    return true;
  }

  // GTK's integer scale of the view, for example 2.0 on a doubled display.
  double scale_factor(platform::WebView& anchor) override {
    GtkWebViewImpl* view = gtk_view(anchor);
    if (!view) return 1.0;
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(view->view())));
  }
};

}  // namespace

// Every menu system made here shares the single activation handler and the sync flag.
std::unique_ptr<platform::MenuSystem> create_menu_system() {
  return std::make_unique<GtkMenus>();
}

}  // namespace norve::gtk
