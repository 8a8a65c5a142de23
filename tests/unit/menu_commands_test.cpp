/*
 * Drives the menu plugin's commands end to end against a fake native menu system that records the
 * trees, window bars and popups it is asked to show. Each test builds an App on MenuPlatform,
 * starts the "main" webview and sets the plugin up, in that order. It then sends commands through
 * call(), which turns a reply into JSON text or an "error: " line. Answers describe items as [rid,
 * id, kind] arrays, and later commands name an item by that rid, usually together with its kind.
 */
#include "commands/menu.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "bridge/host.hpp"
#include "commands/handles.hpp"
#include "commands/image.hpp"
#include "permissions/table.hpp"
#include "support/fake_platform.hpp"
#include "support/main_webview.hpp"

namespace norve {
namespace {

// A native side that keeps the tree it is told to show.
struct FakePeer : platform::MenuPeer {
  // The peer starts with the state it was created from, and the setters below change only that
  // copy, so tests can read back what the plugin pushed to the native side.
  explicit FakePeer(platform::MenuItemState s) : state(std::move(s)) {}
  // Children are kept at the exact positions the plugin asks for; the cast assumes every child was
  // made by FakeMenus::create.
  void insert(std::size_t at, const std::shared_ptr<platform::MenuPeer>& child) override {
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at),
                    std::static_pointer_cast<FakePeer>(child));
  }
  void remove(std::size_t at) override {
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
  }
  void set_text(const std::string& t) override { state.text = t; }
  void set_enabled(bool e) override { state.enabled = e; }
  void set_checked(bool c) override { state.checked = c; }
  bool checked() const override { return state.checked; }
  void set_accelerator(const std::optional<platform::Accelerator>& a) override {
    state.accelerator = a;
  }
  void set_icon(const std::optional<platform::MenuIcon>& i) override { state.icon = i; }

  platform::MenuItemState state;
  std::vector<std::shared_ptr<FakePeer>> children;
};

// Records instead of showing: the activation handler is kept so tests can fire item ids by hand,
// bars are keyed by the anchor webview's label, and each popup becomes a text line.
struct FakeMenus : platform::MenuSystem {
  std::shared_ptr<platform::MenuPeer> create(const platform::MenuItemState& s) override {
    return std::make_shared<FakePeer>(s);
  }
  void on_activate(std::function<void(const std::string&)> h) override { activate = std::move(h); }
  bool set_menu_bar(platform::WebView& anchor,
                    const std::shared_ptr<platform::MenuPeer>& menu) override {
    // Setting a bar for the same webview again replaces the stored menu, so the map holds only the
    // latest one per label.
    bars[anchor.label()] = std::static_pointer_cast<FakePeer>(menu);
    return true;
  }
  bool popup(platform::WebView& anchor, const std::shared_ptr<platform::MenuPeer>&,
             std::optional<platform::PopupPoint> at) override {
    // A popup with a point is logged as "label x,y" and one without as "label cursor", so a test
    // can tell which placement was used.
    popups.push_back(anchor.label() +
                     (at ? " " + std::to_string(at->x) + "," + std::to_string(at->y) : " cursor"));
    return true;
  }
  // A fixed factor of 1.5 lets a logical popup point be checked against its scaled value.
  double scale_factor(platform::WebView&) override { return 1.5; }

  std::function<void(const std::string&)> activate;
  std::map<std::string, std::shared_ptr<FakePeer>> bars;
  std::vector<std::string> popups;
};

struct MenuPlatform : testing::FakePlatform {
  // Hands out the single fake menu system, so everything the plugin shows lands in fake_menus.
  platform::MenuSystem* menus() override { return &fake_menus; }
  FakeMenus fake_menus;
};

class MenuCommands : public ::testing::Test {
 protected:
  // The webview must be running before setup, and setup must run before any command is invoked.
  void SetUp() override {
    app = std::make_shared<App>(platform, AppBuilder(platform.random()));
    view = testing::start_main_webview(platform, *app);
    menu->setup(*app);
  }

  // The JSON text of the answer, or "error: <message>".
  std::string call(const std::string& command, const std::string& body) {
    // The reply slot is shared with the responder callback, which runs whenever the plugin
    // answers, possibly after invoke returns.
    auto reply = std::make_shared<std::optional<CallReply>>();
    Invocation inv;
    inv.app = app;
    inv.command = command;
    inv.call.body = Json::parse(body);
    inv.webview_label = "main";
    inv.window_label = "main";
    inv.responder = Responder([reply](CallReply r) { *reply = std::move(r); }, command);
    // An exception thrown by invoke is turned into a rejection through the same responder, so it
    // surfaces as "error: ..." like any other failed command.
    try {
      EXPECT_TRUE(menu->invoke(inv));
    } catch (const std::exception& e) {
      inv.responder.reject(e.what());
    }
    // "no reply" marks a command that never answered. An error reply carries a JSON string, which
    // is decoded so its bare message can be compared.
    if (!reply->has_value()) return "no reply";
    if (!(*reply)->ok()) return "error: " + Json::parse((*reply)->text()).get<std::string>();
    return (*reply)->text();
  }

  // Answers that describe an item or menu are arrays whose first element is the resource id.
  std::uint32_t rid_of(const std::string& answer) { return Json::parse(answer)[0]; }

  MenuPlatform platform;
  std::shared_ptr<App> app;
  std::shared_ptr<testing::FakeWebView> view;
  // The first argument is the application name; the default menu's help entry reads "About NORVE"
  // because of it.
  std::shared_ptr<Plugin> menu = make_menu_plugin("NORVE", "0.1.0");
};

// Two items share the id "open", so the second registration's channel 12 replaces channel 11.
// Activating "open" runs exactly one callback on channel 12, and an id with no registration runs
// none.
TEST_F(MenuCommands, NewItemAnswersItsIdAndActivationsGoToTheLatestChannel) {
  auto first = call("new", R"({"kind": "MenuItem", "options": {"text": "Open", "id": "open"},
                              "handler": "__CHANNEL__:11"})");
  EXPECT_EQ(Json::parse(first)[1], "open");
  call("new", R"({"kind": "Check", "options": {"text": "Again", "id": "open"},
                  "handler": "__CHANNEL__:12"})");
  // Clearing first leaves only the scripts caused by the two activations below.
  view->clear_scripts();
  platform.fake_menus.activate("open");
  platform.fake_menus.activate("unregistered");
  ASSERT_EQ(view->scripts().size(), 1u);
  EXPECT_EQ(view->scripts()[0],
            R"(window.__VELTO_INTERNALS__.runCallback(12, { message: "open", index: 0 }))");
}

TEST_F(MenuCommands, BuildsChangesAndReadsBackATree) {
  auto made = call("new", R"({"kind": "Menu", "options": {"items": [
      {"text": "A", "id": "a", "accelerator": "Ctrl+A"},
      {"text": "B", "checked": true, "id": "b"},
      {"item": "Separator"},
      {"text": "Sub", "id": "sub", "items": [{"text": "C", "id": "c"}]}]},
      "handler": "__CHANNEL__:1"})");
  std::uint32_t menu_rid = rid_of(made);
  std::string rid = std::to_string(menu_rid);
  // The children come back in order as [rid, id, kind]. The item with "checked" becomes a Check,
  // the separator becomes a Predefined item and the one with "items" becomes a Submenu.
  auto items = Json::parse(call("items", R"({"rid": )" + rid + R"(, "kind": "Menu"})"));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0][1], "a");
  EXPECT_EQ(items[1][2], "Check");
  EXPECT_EQ(items[2][2], "Predefined");
  EXPECT_EQ(items[3][2], "Submenu");
  // Asking again hands out fresh handles for the same items.
  auto again = Json::parse(call("items", R"({"rid": )" + rid + R"(, "kind": "Menu"})"));
  EXPECT_NE(items[0][0], again[0][0]);
  std::string check = items[1][0].dump();
  // is_checked takes no kind and works only on a Check handle. A plain item's rid is reported as
  // an invalid resource id.
  EXPECT_EQ(call("is_checked", R"({"rid": )" + check + "}"), "true");
  EXPECT_EQ(call("set_checked", R"({"rid": )" + check + R"(, "checked": false})"), "null");
  EXPECT_EQ(call("is_checked", R"({"rid": )" + check + "}"), "false");
  EXPECT_EQ(call("is_checked", R"({"rid": )" + items[0][0].dump() + "}"),
            "error: The resource id " + items[0][0].dump() + " is invalid.");

  std::string a = items[0][0].dump();
  // text and set_text name the item's kind. Asking a Menu for its text, or appending to a
  // MenuItem, is refused with "unexpected menu item kind".
  EXPECT_EQ(call("set_text", R"({"rid": )" + a + R"(, "kind": "MenuItem", "text": "A2"})"), "null");
  EXPECT_EQ(call("text", R"({"rid": )" + a + R"(, "kind": "MenuItem"})"), R"("A2")");
  EXPECT_EQ(call("text", R"({"rid": )" + rid + R"(, "kind": "Menu"})"),
            "error: unexpected menu item kind");
  EXPECT_EQ(call("append", R"({"rid": )" + a + R"(, "kind": "MenuItem", "items": []})"),
            "error: unexpected menu item kind");
  // "Ctrl+" parses to no shortcut, and setting it still answers null instead of failing.
  EXPECT_EQ(call("set_accelerator", R"({"rid": )" + a + R"(, "kind": "MenuItem",
                                        "accelerator": "Ctrl+"})"),
            "null");

  // Closing a handle leaves the item in its menu.
  EXPECT_TRUE(HandleTables::of(*app).close(items[0][0], "main", "main"));
  // get finds a direct child by id even after that child's handle was closed. The id "c" sits
  // inside the submenu and is not found.
  EXPECT_EQ(Json::parse(call("get", R"({"rid": )" + rid + R"(, "kind": "Menu", "id": "a"})"))[1],
            "a");
  EXPECT_EQ(call("get", R"({"rid": )" + rid + R"(, "kind": "Menu", "id": "c"})"), "null");

  // Position 2 is the separator, so remove_at hands back a Predefined item. Position 9 is past the
  // end and answers null.
  auto removed = Json::parse(call("remove_at", R"({"rid": )" + rid + R"(, "kind": "Menu",
                                                   "position": 2})"));
  EXPECT_EQ(removed[2], "Predefined");
  EXPECT_EQ(call("remove_at", R"({"rid": )" + rid + R"(, "kind": "Menu", "position": 9})"), "null");
  // The separator is already out of the menu, so removing it again fails. Prepending it restores
  // four children.
  EXPECT_EQ(call("remove", R"({"rid": )" + rid + R"(, "kind": "Menu", "item": )" +
                               Json::array({removed[0], removed[2]}).dump() + "}"),
            "error: menu error: This menu item is not a child of this `Menu` or `Submenu`");
  EXPECT_EQ(call("prepend", R"({"rid": )" + rid + R"(, "kind": "Menu", "items": [)" +
                                Json::array({removed[0], removed[2]}).dump() + "]}"),
            "null");
  EXPECT_EQ(Json::parse(call("items", R"({"rid": )" + rid + R"(, "kind": "Menu"})")).size(), 4u);
}

TEST_F(MenuCommands, WindowMenuPopupAndDefaultMenu) {
  auto first = call("create_default", "{}");
  // A "new" Menu with null options is empty. That is why the bar checked below, after this menu
  // replaces the default one, has no children.
  auto second = call("new", R"({"kind": "Menu", "options": null, "handler": "__CHANNEL__:2"})");
  std::string r1 = std::to_string(rid_of(first)), r2 = std::to_string(rid_of(second));
  EXPECT_EQ(call("set_as_window_menu", R"({"rid": )" + r1 + R"(, "window": null})"), "null");
  // Replacing a window menu answers the menu that was shown before, here the default one.
  auto replaced = Json::parse(call("set_as_window_menu", R"({"rid": )" + r2 + "}"));
  EXPECT_EQ(replaced[1], Json::parse(first)[1]);
  // A window label that matches no webview answers null and leaves the current bar as it is.
  EXPECT_EQ(call("set_as_window_menu", R"({"rid": )" + r1 + R"(, "window": "nowhere"})"), "null");
  auto bar = platform.fake_menus.bars.at("main");
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->children.empty());  // the second menu is the one shown

  // A popup for an unknown window answers null but shows nothing, so only the next two calls
  // appear in the log.
  EXPECT_EQ(call("popup", R"({"rid": )" + r1 + R"(, "kind": "Menu", "window": "nowhere",
                              "at": null})"),
            "null");
  // A null window falls back to "main". The logical point (10, 3) is scaled by 1.5 to (15, 4.5)
  // and logged as "15,5", while a physical point is passed through unscaled, negatives included.
  EXPECT_EQ(call("popup", R"({"rid": )" + r1 + R"(, "kind": "Menu", "window": null,
                              "at": {"Logical": {"x": 10, "y": 3}}})"),
            "null");
  EXPECT_EQ(call("popup", R"({"rid": )" + r1 + R"(, "kind": "Menu", "window": "main",
                              "at": {"Physical": {"x": -4, "y": 7}}})"),
            "null");
  EXPECT_EQ(platform.fake_menus.popups, (std::vector<std::string>{"main 15,5", "main -4,7"}));

  // The default menu has four submenus. The third and fourth carry fixed ids, the second holds
  // seven entries, and the help submenu's first entry is named after the application.
  auto subs = Json::parse(call("items", R"({"rid": )" + r1 + R"(, "kind": "Menu"})"));
  ASSERT_EQ(subs.size(), 4u);
  EXPECT_EQ(subs[2][1], "__velto_window_menu__");
  EXPECT_EQ(subs[3][1], "__velto_help_menu__");
  auto edit =
      Json::parse(call("items", R"({"rid": )" + subs[1][0].dump() + R"(, "kind": "Submenu"})"));
  EXPECT_EQ(edit.size(), 7u);
  auto help =
      Json::parse(call("items", R"({"rid": )" + subs[3][0].dump() + R"(, "kind": "Submenu"})"));
  EXPECT_EQ(call("text", R"({"rid": )" + help[0][0].dump() + R"(, "kind": "Predefined"})"),
            R"("About NORVE")");
}

TEST_F(MenuCommands, IconChecksAndFailedNewStoresNothing) {
  // Each bad icon must fail "new" with its own message. A string is taken as a file path and a
  // plain array as raw bytes, the RGBA checks fire on length and size, and a number is looked up
  // as a resource id.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("folder")", "error: expected RGBA image data, found a file path"},
      {"[1,2,3]", "error: expected RGBA image data, found raw bytes"},
      {R"({"rgba": [1,2,3,4,5], "width": 1, "height": 1})",
       "error: The length of the `rgba` argument (5) isn't divisible by 4, making it impossible "
       "to interpret as 32bpp RGBA pixels."},
      {R"({"rgba": [1,2,3,4], "width": 2, "height": 1})",
       "error: The specified dimensions (2x1) don't match the number of pixels supplied by the "
       "`rgba` argument (1). For those dimensions, the expected pixel count is 2."},
      {"4000", "error: The resource id 4000 is invalid."},
  };
  for (const auto& [icon, expected] : cases) {
    SCOPED_TRACE(icon);
    EXPECT_EQ(call("new", R"({"kind": "Icon", "options": {"id": "bad", "icon": )" + icon +
                              R"(}, "handler": "__CHANNEL__:3"})"),
              expected);
  }
  // Failed "new" calls leave no handle in the "main" webview's table and no activation route for
  // the id "bad".
  EXPECT_EQ(HandleTables::of(*app).webview("main").lock().size(), 0u);
  view->clear_scripts();
  // The failed calls registered no channel and made no channel end.
  platform.fake_menus.activate("bad");
  EXPECT_TRUE(view->scripts().empty());

  // An Icon item without an icon succeeds, while a Predefined item needs the "item" field inside
  // its options.
  auto ok =
      call("new", R"({"kind": "Icon", "options": {"text": "I"}, "handler": "__CHANNEL__:3"})");
  ASSERT_NE(ok.rfind("error", 0), 0u) << ok;
  EXPECT_EQ(call("new", R"({"kind": "Predefined", "options": {}, "handler": "__CHANNEL__:3"})"),
            "error: invalid args `options` for command `new`: missing field `item`");
}

}  // namespace
}  // namespace norve
