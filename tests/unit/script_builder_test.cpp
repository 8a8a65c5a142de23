/*
 * Tests the bridge script builder. json_template_literal turns a JSON value into a JSON.parse('…')
 * expression. fill_template swaps __TEMPLATE_ and __RAW_ placeholders in a single pass.
 * build_bridge_scripts assembles the ordered page scripts from a BridgeConfig and a transport
 * script built separately from an invoke key. Later tests check that the key stays in the
 * transport alone and that no placeholder survives. When Node.js is on the path, a JavaScript
 * loader must also give the same texts, and each text must compile.
 */
#include "bridge/script_builder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace norve {
namespace {

// The search resumes one byte after each hit, so overlapping occurrences count too.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(JsonTemplateLiteral, EscapesBackslashesAndSingleQuotesOfTheJsonText) {
  struct Case {
    Json value;
    std::string expected;
  };
  // The value is dumped to JSON, then each backslash and single quote of that text is escaped;
  // double quotes stay as the JSON writes them because the literal is single-quoted.
  const Case cases[] = {
      {"windows", R"(JSON.parse('"windows"'))"},
      {"\\", R"(JSON.parse('"\\\\"'))"},  // JSON "\\" -> each backslash escaped
      {"it's", R"(JSON.parse('"it\'s"'))"},
      {"a\"b", R"(JSON.parse('"a\\"b"'))"},
      {"line\nbreak", R"(JSON.parse('"line\\nbreak"'))"},
      {Json{{"pattern", "brownfield"}}, R"(JSON.parse('{"pattern":"brownfield"}'))"},
      {Json::array({1, nullptr, true}), R"(JSON.parse('[1,null,true]'))"},
      {"", R"(JSON.parse('""'))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_template_literal(c.value), c.expected) << c.value.dump();
  }
}

TEST(JsonTemplateLiteral, RefusesAStringThatIsNotUtf8) {
  // Text that is not UTF-8 cannot be dumped and is refused with std::invalid_argument.
  EXPECT_THROW(json_template_literal(std::string("\xff\xfe")), std::invalid_argument);
}

TEST(FillTemplate, ReplacesTemplateAndRawPlaceholders) {
  const std::string filled = fill_template(
      "const a = __TEMPLATE_first_value__; __RAW_body__\nconst b = __TEMPLATE_first_value__",
      {{"first_value", "x'y"}}, {{"body", "run()"}});
  // Every occurrence is replaced, and "x'y" becomes its JSON string with the quote escaped.
  EXPECT_EQ(filled, "const a = JSON.parse('\"x\\'y\"'); run()\nconst b = JSON.parse('\"x\\'y\"')");
}

TEST(FillTemplate, DoesNotSearchInsertedText) {
  // A value that itself looks like a placeholder is inserted as it stands.
  EXPECT_EQ(
      fill_template("__RAW_a__;__TEMPLATE_b__", {{"b", "__RAW_c__"}}, {{"a", "__TEMPLATE_d__"}}),
      "__TEMPLATE_d__;JSON.parse('\"__RAW_c__\"')");
}

TEST(FillTemplate, NamesTheFirstPlaceholderWithoutValue) {
  struct Case {
    std::string script;
    std::string named;
  };
  // Every case gets template value "given" and raw value "body", so only other names fail. The
  // message names the placeholder as written, an unclosed one up to where it stops, and an empty
  // name still counts as a placeholder.
  const Case cases[] = {
      {"x = __TEMPLATE_given__ + __TEMPLATE_missing__", "__TEMPLATE_missing__"},
      {"__RAW_absent__", "__RAW_absent__"},
      // A raw value does not fill a template placeholder of the same name.
      {"__TEMPLATE_body__", "__TEMPLATE_body__"},
      {"y = __TEMPLATE_unclosed;", "__TEMPLATE_unclosed"},
      {"__RAW___", "__RAW___"},
  };
  for (const auto& c : cases) {
    try {
      fill_template(c.script, {{"given", 1}}, {{"body", ""}});
      // Reached only when no exception was thrown.
      ADD_FAILURE() << "no error for " << c.script;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos)
          << c.script << " -> " << e.what();
    }
  }
}

class BridgeList : public ::testing::Test {
 protected:
  // Searched for in every script to find where the key ends up.
  static constexpr const char* kKey = "rK8#.w?Zq(}v]b$0@x:A";
  // Built once per test from the key and the OS name; the list under test receives it ready-made.
  std::string transport = build_transport_script(kKey, "linux");

  // Two plugin scripts, two page API scripts and one init script, so the place of each group can
  // be seen.
  BridgeConfig config() const {
    BridgeConfig c;
    c.plugin_scripts = {"shellLinks()", "openerLinks()"};
    c.page_api_scripts = {"var __VELTO_IIFE__ = {}", "openerApi()"};
    c.init_scripts = {"ownInit()"};
    return c;
  }
};

TEST_F(BridgeList, PutsTheScriptsInOrderAndWrapsOnlyTheFamilyScripts) {
  const auto list = build_bridge_scripts(config(), transport);
  // Four fixed entries plus 2 + 2 + 1 from the config make 9.
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[1].text, transport);
  EXPECT_NE(list[0].text.find("'isVelto'"), std::string::npos);
  EXPECT_NE(list[2].text.find("'metadata'"), std::string::npos);
  // Entry 3 is the core bundle: a comment header, then its body inside an immediately invoked
  // function.
  const std::string& bundle = list[3].text;
  EXPECT_EQ(bundle.rfind("//", 0), 0u) << "the bundle starts with its comment header";
  EXPECT_NE(bundle.find("\n;(function () {\n"), std::string::npos);
  EXPECT_EQ(bundle.substr(bundle.size() - 5), "})()\n");
  // Only plugin scripts get the function wrapper; page API and init scripts are copied as given.
  EXPECT_EQ(list[4].text, "(function () { shellLinks() })();");
  EXPECT_EQ(list[5].text, "(function () { openerLinks() })();");
  EXPECT_EQ(list[6].text, "var __VELTO_IIFE__ = {}");
  EXPECT_EQ(list[7].text, "openerApi()");
  EXPECT_EQ(list[8].text, "ownInit()");
  // Every entry is marked for the main frame only.
  for (const auto& script : list) EXPECT_TRUE(script.main_frame_only);
}

TEST_F(BridgeList, CoreBundleHoldsTheFivePiecesInOrder) {
  // The first occurrence of each marker stands for one piece, and the checks below fix their
  // order.
  const std::string bundle = build_bridge_scripts(config(), transport)[3].text;
  const std::size_t pattern = bundle.find("'__VELTO_PATTERN__'");
  const std::size_t dispatcher = bundle.find("'ipc'");
  const std::size_t registry = bundle.find("transformCallback");
  const std::size_t delivery = bundle.find(std::string(kListenersFunction));
  // Only the first and last markers are asserted present; a missing middle one gives npos and
  // fails a less-than check.
  ASSERT_NE(pattern, std::string::npos);
  ASSERT_NE(delivery, std::string::npos);
  EXPECT_LT(pattern, dispatcher);
  EXPECT_LT(dispatcher, registry);
  EXPECT_LT(registry, delivery);
  // The listener registry name is embedded through json_template_literal.
  EXPECT_NE(bundle.find(json_template_literal(std::string(kListenersObject))), std::string::npos);
  EXPECT_NE(bundle.find(R"(JSON.parse('{"pattern":"brownfield"}'))"), std::string::npos);
}

TEST_F(BridgeList, LeavesOutThePageApiWhenSwitchedOff) {
  auto c = config();
  c.global_page_api = false;
  const auto list = build_bridge_scripts(c, transport);
  // Both page API scripts are dropped, 9 - 2 = 7, and the init script moves up to entry 6.
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[5].text, "(function () { openerLinks() })();");
  EXPECT_EQ(list[6].text, "ownInit()");
}

TEST_F(BridgeList, FreezesThePrototypeOnlyWhenAsked) {
  for (const bool freeze : {false, true}) {
    auto c = config();
    c.freeze_prototype = freeze;
    const auto list = build_bridge_scripts(c, transport);
    std::size_t total = 0;
    // Summed over every entry, so the freeze appears once in all and that once is in the bundle.
    for (const auto& script : list) total += count(script.text, "Object.freeze(Object.prototype)");
    EXPECT_EQ(total, freeze ? 1u : 0u) << "freeze_prototype " << freeze;
    EXPECT_EQ(count(list[3].text, "Object.freeze(Object.prototype)"), freeze ? 1u : 0u);
  }
}

TEST_F(BridgeList, FillsSchemeOsNameAndLabels) {
  auto c = config();
  // A quote and a backslash in the labels check that both are embedded escaped in the metadata
  // entry.
  c.window_label = "win'1";
  c.webview_label = "view\\2";
  c.os_name = "windows";
  c.use_https_scheme = true;
  auto list = build_bridge_scripts(c, transport);
  EXPECT_NE(list[2].text.find(json_template_literal("win'1")), std::string::npos);
  EXPECT_NE(list[2].text.find(json_template_literal("view\\2")), std::string::npos);
  // use_https_scheme picks whether "https" or "http" is written into the bundle.
  EXPECT_NE(list[3].text.find(R"(JSON.parse('"https"'))"), std::string::npos);
  EXPECT_NE(list[3].text.find(R"(JSON.parse('"windows"'))"), std::string::npos);

  c.use_https_scheme = false;
  list = build_bridge_scripts(c, transport);
  EXPECT_EQ(list[3].text.find(R"(JSON.parse('"https"'))"), std::string::npos);
  EXPECT_NE(list[3].text.find(R"(JSON.parse('"http"'))"), std::string::npos);
}

TEST_F(BridgeList, HoldsTheInvokeKeyOnlyInTheTransport) {
  // The raw key appears exactly once in the transport, inside its JSON.parse literal.
  EXPECT_EQ(count(transport, kKey), 1u);
  EXPECT_NE(transport.find(json_template_literal(kKey)), std::string::npos);
  EXPECT_NE(transport.find(json_template_literal(std::string(kFetchChannelDataCommand))),
            std::string::npos);
  const auto list = build_bridge_scripts(config(), transport);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Entry 1 is the transport itself.
    if (i == 1) continue;
    EXPECT_EQ(list[i].text.find(kKey), std::string::npos) << "entry " << i;
  }
  EXPECT_EQ(ipc_post_message_script().find(kKey), std::string::npos);
  // Another key gives another transport; nothing else of the run changes.
  EXPECT_EQ(count(build_transport_script("other-key", "linux"), kKey), 0u);
}

TEST_F(BridgeList, LeavesNoPlaceholderInAnyScript) {
  auto c = config();
  // The three family scripts replace the plain plugin entries so that their own placeholders are
  // checked too.
  c.plugin_scripts = {path_plugin_script("/", ":"), event_plugin_script(),
                      drag_region_script("linux")};
  auto all = build_bridge_scripts(c, transport);
  // The post-message script is not part of the list, so it is added here to be checked as well.
  all.push_back({ipc_post_message_script(), true});
  for (const auto& script : all) {
    EXPECT_EQ(script.text.find("__TEMPLATE_"), std::string::npos) << script.text.substr(0, 80);
    EXPECT_EQ(script.text.find("__RAW_"), std::string::npos) << script.text.substr(0, 80);
  }
}

TEST(FamilyScripts, FillTheirValues) {
  EXPECT_NE(
      path_plugin_script("/", ":").find(R"(sep: JSON.parse('"/"'), delimiter: JSON.parse('":"'))"),
      std::string::npos);
  // A backslash separator is doubled by JSON and doubled again by the literal's escaping, four in
  // all.
  EXPECT_NE(path_plugin_script("\\", ";").find(R"(sep: JSON.parse('"\\\\"'))"), std::string::npos);
  EXPECT_NE(drag_region_script("windows").find(R"(JSON.parse('"windows"'))"), std::string::npos);
  const std::string event = event_plugin_script();
  // The event plugin's unregisterListener body is exactly what unlisten_js builds from "event" and
  // "eventId".
  EXPECT_NE(
      event.find("unregisterListener: (event, eventId) => " + unlisten_js("event", "eventId")),
      std::string::npos);
}

TEST(UnlistenJs, UsesTheGivenExpressionsAndTheRegistry) {
  // Both arguments are JavaScript expressions inserted as they stand: a quoted event name and a
  // numeric id.
  const std::string js = unlisten_js("'velto://focus'", "7");
  EXPECT_NE(js.find("window['" + std::string(kListenersObject) + "']"), std::string::npos);
  EXPECT_NE(js.find("['velto://focus']"), std::string::npos);
  EXPECT_NE(js.find("[7]"), std::string::npos);
  EXPECT_NE(js.find("unregisterCallback(listener.handlerId)"), std::string::npos);
  // Pins the lengths of the two registry names.
  EXPECT_EQ(kListenersFunction.size(), 43u);
  EXPECT_EQ(kListenersObject.size(), 41u);
}

// The page-script tests fill the scripts with their own loader
// (tests/js/load.js); this checks that it yields the host's texts exactly and
// that every text compiles as a script.
TEST(PageScriptLoader, MatchesTheHostBuilderAndCompiles) {
  // Without node on the path the test is skipped, not failed.
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node not found";
  // The source tree: NORVE_SOURCE_DIR, else three levels above this file.
  const char* source_dir = std::getenv("NORVE_SOURCE_DIR");
  const auto root =
      source_dir != nullptr
          ? std::filesystem::path(source_dir)
          : std::filesystem::absolute(__FILE__).parent_path().parent_path().parent_path();
  // The process id keeps concurrent runs from sharing one directory.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("norve-script-builder-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  // These settings must match those check.js passes to buildBridge, or the lists would differ for
  // that reason alone.
  BridgeConfig config;
  // A quote and a backslash in the label exercise escaping in both builders.
  config.window_label = "it's \\ main";
  config.freeze_prototype = true;
  config.plugin_scripts = {path_plugin_script("/", ":"), event_plugin_script(),
                           drag_region_script("linux")};
  config.page_api_scripts = {"var __VELTO_IIFE__ = {}"};
  // Handed to both builders, to check.js through input.json.
  const std::string key = "Kx4#v.9?aZ]q{w+0@b:(";
  auto list = build_bridge_scripts(config, build_transport_script(key, "linux"));
  // The post-message script goes first because check.js puts readScript('ipc-post-message') before
  // the loader's list.
  list.insert(list.begin(), {ipc_post_message_script(), true});
  Json texts = Json::array();
  for (const auto& script : list) texts.push_back(script.text);
  const Json input = {{"host", texts}, {"windowLabel", config.window_label}, {"key", key}};
  // The temporary stream is flushed and closed at the end of the statement, before node reads the
  // file.
  std::ofstream(dir / "input.json") << input.dump();

  // Compiles every host text, then prints the loader's list for the same
  // settings.
  std::ofstream(dir / "check.js") << R"js(
const fs = require('fs')
const vm = require('vm')
const l = require(process.env.NORVE_SOURCE_DIR + '/tests/js/load.js')
const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'))
for (const text of input.host) new vm.Script(text)
const list = l.buildBridge({
  windowLabel: input.windowLabel,
  freezePrototype: true,
  pluginScripts: [l.pathPluginScript('/', ':'), l.eventPluginScript(), l.dragRegionScript('linux')],
  pageApiScripts: ['var __VELTO_IIFE__ = {}']
}, l.buildTransport(input.key, 'linux'))
process.stdout.write(JSON.stringify([l.readScript('ipc-post-message'), ...list]))
)js";
  // NORVE_SOURCE_DIR is set for node because check.js finds the loader through it; stderr is
  // joined to stdout so a compile error or crash shows in the failure messages.
  const std::string command = "NORVE_SOURCE_DIR='" + root.string() + "' node '" +
                              (dir / "check.js").string() + "' '" + (dir / "input.json").string() +
                              "' 2>&1";
  std::string output;
  // If popen fails, output stays empty and the array check below fails.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    // Reads until fread returns 0 at the end of the child's output.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // A nonzero status means node failed, for instance when a host text does not compile as a
    // script.
    EXPECT_EQ(pclose(pipe), 0) << output;
  }
  // Removed before the asserts, since a failing ASSERT returns from the test at once.
  std::filesystem::remove_all(dir);

  // With exceptions off, bad output parses to a discarded value that is not an array, and the next
  // line reports it with the output.
  const Json page = Json::parse(output, nullptr, false);
  ASSERT_TRUE(page.is_array()) << output;
  ASSERT_EQ(page.size(), texts.size());
  // Each loader text must equal the host text at the same index.
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(page[i], texts[i]) << "entry " << i;
}

}  // namespace
}  // namespace norve
