/*
 * Unit-tests the pure helpers behind menu commands: accelerator parsing, RGBA icon checks, reading
 * item specs and menu options from JSON, and menu kind names. describe and form_of reduce each
 * parsed result to a short text, so whole tables of cases can be compared. Every failure is
 * expected either as an empty result or as a thrown ArgError, whose message is compared.
 */
#include "commands/menu_model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/args.hpp"

namespace norve {
namespace {

// Modifiers always come out in the order C, S, A, W whatever order the text used, followed by the
// normalized key name.
std::string describe(const std::optional<platform::Accelerator>& a) {
  if (!a) return "none";
  std::string out;
  if (a->control) out += "C-";
  if (a->shift) out += "S-";
  if (a->alt) out += "A-";
  if (a->super) out += "W-";
  return out + a->key;
}

// Modifiers are matched without regard to case and may have spaces around "+". Letter keys are
// lowercased, and named or code-style keys such as "Enter", "Digit1" and "ArrowUp" map to the
// names shown. "F12" is kept, but "F0", "F25" and a zero-padded "F05" give no shortcut, as does a
// modifier after the key or a second main key.
TEST(Accelerator, ParsesModifiersAndOneMainKey) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Shift+Alt+K", "S-A-k"},
      {"Shift + Alt + K", "S-A-k"},
      {"ctrl+shift+k", "C-S-k"},
      {"CmdOrCtrl+S", "C-s"},
      {"CommandOrControl+Q", "C-q"},
      {"Super+F12", "W-F12"},
      {"Option+Space", "A-space"},
      {"F5", "F5"},
      {"Ctrl+Digit1", "C-1"},
      {"Ctrl+KeyZ", "C-z"},
      {"Alt+Enter", "A-Return"},
      {"Ctrl+PageDown", "C-Page_Down"},
      {"Ctrl+ArrowUp", "C-Up"},
      {"Ctrl+,", "C-comma"},
      {"Ctrl+=", "C-equal"},
      {"Control+Backspace", "C-BackSpace"},
      // Unreadable texts give no shortcut.
      {"", "none"},
      {"Ctrl+", "none"},
      {"Ctrl++K", "none"},
      {"Shift+Alt", "none"},
      {"Ctrl", "none"},
      {"K+Ctrl", "none"},
      {"Ctrl+KK", "none"},
      {"Hyper+K", "none"},
      {"F0", "none"},
      {"F25", "none"},
      {"Ctrl+F05", "none"},
      {"Ctrl+é", "none"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(describe(parse_accelerator(text)), expected);
  }
}

TEST(IconCheck, ReportsByteCountAndSizeMismatches) {
  // Sixteen bytes make four pixels, which fits 2x2, and an empty buffer fits 0x0. Ten bytes are
  // not a multiple of 4. Twelve bytes give three pixels where 2x2 needs four.
  EXPECT_EQ(icon_problem({Bytes(16, 0), 2, 2}), std::nullopt);
  EXPECT_EQ(icon_problem({Bytes{}, 0, 0}), std::nullopt);
  EXPECT_EQ(icon_problem({Bytes(10, 0), 3, 5}),
            "The length of the `rgba` argument (10) isn't divisible by 4, making it impossible "
            "to interpret as 32bpp RGBA pixels.");
  EXPECT_EQ(icon_problem({Bytes(12, 0), 2, 2}),
            "The specified dimensions (2x2) don't match the number of pixels supplied by the "
            "`rgba` argument (3). For those dimensions, the expected pixel count is 4.");
  // The product is taken without overflow.
  EXPECT_EQ(icon_problem({Bytes(4, 0), 65536, 65536}),
            "The specified dimensions (65536x65536) don't match the number of pixels supplied "
            "by the `rgba` argument (1). For those dimensions, the expected pixel count is "
            "4294967296.");
}

// How an item spec was read, in a few words.
std::string form_of(const std::string& json) {
  try {
    ItemSpec s = read_item_spec(Json::parse(json));
    // The switch has no default, so a form outside these cases falls out to "?"; an ArgError
    // thrown while reading becomes "error: <message>".
    switch (s.form) {
      case ItemSpec::Form::kRef:
        return "ref " + std::to_string(s.rid) + " " + std::string(menu_kind_name(s.ref_kind));
      case ItemSpec::Form::kPredefined:
        return "predefined " + predefined_text(s.predefined.action);
      case ItemSpec::Form::kCheck:
        return std::string("check ") + (s.checked ? "on" : "off");
      case ItemSpec::Form::kIcon:
        return "icon " + s.icon->native_name.value_or("image");
      case ItemSpec::Form::kSubmenu:
        return "submenu of " + std::to_string(s.items.size());
      case ItemSpec::Form::kPlain:
        return "plain " + s.text.value_or("") + (s.handler ? " handler" : "") +
               (s.id ? " id=" + *s.id : "");
    }
  } catch (const ArgError& e) {
    return std::string("error: ") + e.what();
  }
  return "?";
}

TEST(ItemSpecs, ReadInTheFirstFormThatFits) {
  // Every failure shares this single message, so a text that fits no form cannot be told apart by
  // its error.
  const std::string none = "error: data did not match any variant of untagged enum ItemSpec";
  // Forms are tried in turn. A ref needs exactly a non-negative id and a kind name with exact
  // case. An unknown "item", a non-bool "checked", a non-matching icon or a bad entry inside
  // "items" each fall back to a plain item. A wrongly typed "enabled" or "text", or a malformed
  // handler channel, fails outright. A capitalized icon name counts as a native icon and a
  // lowercase one as an image.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"([17, "Check"])", "ref 17 Check"},
      {R"([0, "Menu"])", "ref 0 Menu"},
      {R"([17, "check"])", none},
      {R"([-1, "Check"])", none},
      {R"([1, "Check", 2])", none},
      {R"({"item": "Separator"})", "predefined "},
      {R"({"item": "SelectAll", "text": "x", "checked": true})", "predefined Select All"},
      {R"({"item": {"About": null}, "text": "A"})", "predefined About"},
      {R"({"item": "Bogus", "text": "A"})", "plain A"},
      {R"({"text": "A", "checked": true})", "check on"},
      {R"({"text": "A", "checked": "yes"})", "plain A"},
      {R"({"text": "A", "icon": "Folder"})", "icon Folder"},
      {R"({"text": "A", "icon": "folder"})", "icon image"},
      {R"({"text": "A", "icon": {"rgba": [1,2,3,4], "width": 1, "height": 1}})", "icon image"},
      {R"({"text": "A", "icon": 1.5})", "plain A"},
      {R"({"text": "A", "items": []})", "submenu of 0"},
      {R"({"text": "A", "items": [{"text": "B"}, [3, "MenuItem"]]})", "submenu of 2"},
      {R"({"text": "A", "items": [{"nope": 1}]})", "plain A"},
      {R"({"text": "A"})", "plain A"},
      {R"({"text": "A", "id": "a", "handler": "__CHANNEL__:4"})", "plain A handler id=a"},
      {R"({"text": "A", "handler": "__CHANNEL__:x"})", none},
      {R"({"text": "A", "enabled": 1})", none},
      {R"({"text": 5})", none},
      {R"({})", none},
      {R"("A")", none},
      {"null", none},
  };
  for (const auto& [json, expected] : cases) {
    SCOPED_TRACE(json);
    EXPECT_EQ(form_of(json), expected);
  }
}

TEST(MenuOptions, ReadsFieldsAndRefusesWrongTypes) {
  // All fields are read in one pass, including a nested About action with its author list and
  // icon.
  MenuOptions o = read_menu_options(Json::parse(
      R"({"id": "open", "text": "Open", "enabled": false, "accelerator": "Ctrl+O",
          "icon": "User", "items": [{"text": "x"}], "item": {"About": {"name": "N",
          "authors": ["a", "b"], "icon": 3}}})"));
  EXPECT_EQ(o.id, "open");
  EXPECT_EQ(o.enabled, false);
  EXPECT_EQ(o.icon->native_name, "User");
  ASSERT_TRUE(o.items);
  EXPECT_EQ(o.items->size(), 1u);
  EXPECT_EQ(o.item->action, PredefinedAction::kAbout);
  EXPECT_EQ(o.item->about.authors, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(o.item->about_icon);
  // Null options read as all-empty, while a wrong field type, an unknown predefined action or a
  // non-object body throws ArgError.
  EXPECT_FALSE(read_menu_options(Json()).id);
  EXPECT_THROW(read_menu_options(Json::parse(R"({"text": 1})")), ArgError);
  EXPECT_THROW(read_menu_options(Json::parse(R"({"item": "Nope"})")), ArgError);
  EXPECT_THROW(read_menu_options(Json::parse("[]")), ArgError);
}

TEST(MenuKinds, NamesRoundTripExactly) {
  // Kind names round-trip exactly and are case-sensitive; native icon names are matched by exact
  // text, so "folder" is not one.
  for (auto name : {"Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon"}) {
    auto kind = parse_menu_kind(name);
    ASSERT_TRUE(kind) << name;
    EXPECT_EQ(menu_kind_name(*kind), name);
  }
  EXPECT_FALSE(parse_menu_kind("menu"));
  EXPECT_TRUE(is_native_icon("UserGuest"));
  EXPECT_FALSE(is_native_icon("folder"));
}

}  // namespace
}  // namespace norve
