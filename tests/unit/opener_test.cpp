/*
 * Tests the opener plugin through FamilyHarness and a fake shell that records each open, run or
 * reveal request. open_url is checked against the permission table's opener scopes, both the
 * embedded one and replacements built with table_with_scope. It is checked with and without a
 * program, including the errors for refused or malformed input. reveal_item_in_dir is run on a
 * real temporary folder tree to show how paths are resolved and grouped. A last test checks that
 * answers sent from worker threads let the application end on the caller's thread.
 */
#include "plugins/opener/opener.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "permissions/table.hpp"
#include "plugins/shell/shell.hpp"
#include "support/family_harness.hpp"

namespace norve {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::FakeShell;
using testing::FamilyHarness;
using testing::reply_text;
using Request = FakeShell::Request;

// The product's table with the opener's global scope replaced.
std::shared_ptr<const PermissionTable> table_with_scope(ScopeSet scope) {
  // The product table is copied, so changing the copy's opener scope leaves the shared original
  // untouched.
  auto table = std::make_shared<PermissionTable>(*build_permission_table());
  table->global_scopes["opener"] = std::move(scope);
  return table;
}

Json url_entry(std::string pattern) {
  return Json{{"url", std::move(pattern)}};
}

Json url_entry(std::string pattern, Json app) {
  return Json{{"url", std::move(pattern)}, {"app", std::move(app)}};
}

// A null "with" leaves the key out entirely, which is not the same as sending "with": null; that
// case is tested on its own below.
Json open_body(const std::string& url, Json with = Json()) {
  Json body{{"url", url}};
  if (!with.is_null()) body["with"] = std::move(with);
  return body;
}

class OpenerFamily : public ::testing::Test {
 protected:
  // true selects the variant with the link page script, built on the product's own permission
  // table.
  FamilyHarness harness{make_opener_plugin(true), build_permission_table()};
};

TEST_F(OpenerFamily, EmbeddedScopeOpensOnlyTheFourSchemesInLowerCaseWithoutAProgram) {
  struct Case {
    std::string url;
    bool allowed;
  };
  // Only lowercase "http:", "https:", "mailto:" and "tel:" at the very start are allowed, even
  // with nothing after them. Upper or mixed case, other schemes, a leading space and a missing
  // colon are refused.
  const std::vector<Case> cases = {
      {"https://example.com/a/b?q=1&r=%20#frag", true},
      {"http://example.com", true},
      {"http://", true},
      {"mailto:someone@example.com?subject=Hi there", true},
      {"mailto:", true},
      {"tel:+49 30 1234", true},
      {"tel:", true},
      {"HTTPS://example.com", false},
      {"Https://example.com", false},
      {"MAILTO:someone@example.com", false},
      {"TEL:123", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/file", false},
      {"https:/example.com", false},
      {"https:example.com", false},
      {" https://example.com", false},
      {"mailto", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    size_t before = harness.shell().requests().size();
    auto reply = harness.call("open_url", open_body(c.url));
    auto requests = harness.shell().requests();
    if (c.allowed) {
      EXPECT_EQ(reply_text(reply), "ok null");
      ASSERT_EQ(requests.size(), before + 1);
      // An allowed URL without a program becomes an "open" request for that exact URL.
      EXPECT_EQ(requests.back(), (Request{"open", c.url, {}}));
    } else {
      EXPECT_EQ(reply_text(reply), error_of("Not allowed to open url " + c.url));
      EXPECT_EQ(requests.size(), before);
    }
  }
  // A null program is no program; any named program is refused and named.
  EXPECT_EQ(reply_text(harness.call("open_url", Json{{"url", "tel:1"}, {"with", nullptr}})),
            "ok null");
  // Every named program is refused, the empty name included, and the error repeats the program
  // after " with ".
  for (const std::string with : {"firefox", "", "xdg-open"}) {
    for (const std::string url : {"https://example.com/", "mailto:", "file:///x"}) {
      EXPECT_EQ(reply_text(harness.call("open_url", open_body(url, with))),
                error_of("Not allowed to open url " + url + " with " + with));
    }
  }
  // Seven allowed URLs plus the call with a null program give 8 requests; no refused call adds
  // one.
  EXPECT_EQ(harness.shell().requests().size(), 8u);  // the allowed cases, the null program
}

TEST_F(OpenerFamily, ArgumentsAreRequiredAndTyped) {
  // Argument errors name the field and command and describe the wrong JSON type. They are raised
  // before any shell request is made.
  EXPECT_EQ(reply_text(harness.call("open_url", Json::object())),
            error_of("invalid args `url` for command `open_url`: command open_url missing "
                     "required key url"));
  EXPECT_EQ(reply_text(harness.call("open_url", Json{{"url", 5}})),
            error_of("invalid args `url` for command `open_url`: invalid type: integer `5`, "
                     "expected a string"));
  EXPECT_EQ(reply_text(harness.call("open_url", Json{{"url", "https://x"}, {"with", true}})),
            error_of("invalid args `with` for command `open_url`: invalid type: boolean "
                     "`true`, expected a string"));
  EXPECT_EQ(reply_text(harness.call("reveal_item_in_dir", Json{{"paths", "/tmp"}})),
            error_of("invalid args `paths` for command `reveal_item_in_dir`: invalid type: "
                     "string \"/tmp\", expected a sequence"));
  EXPECT_TRUE(harness.shell().requests().empty());
}

TEST_F(OpenerFamily, SystemFailuresCarryTheSystemText) {
  // A shell failure is reported as its message followed by "(os error N)", here 95.
  harness.shell().fail_with(platform::ShellError("Operation not supported", 95));
  EXPECT_EQ(reply_text(harness.call("open_url", open_body("https://example.com/"))),
            error_of("Operation not supported (os error 95)"));
}

TEST_F(OpenerFamily, OpenPathHasNoHandlerAndOnlyTheOpenLinksFamilyHasAScript) {
  // Commands are matched by exact name, so "Open_url" is unknown, like open_path. Both calls
  // return no reply at all instead of an error.
  EXPECT_FALSE(harness.call("open_path", Json{{"path", "/tmp"}}).has_value());
  EXPECT_FALSE(harness.call("Open_url", open_body("https://x")).has_value());
  EXPECT_TRUE(harness.shell().requests().empty());

  std::string script = harness.family().page_script();
  // The page script must have every template placeholder filled and carry the command name and the
  // four allowed schemes. The variant built with false has no script but keeps the name "opener".
  EXPECT_EQ(script, opener_link_script());
  EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);
  EXPECT_NE(script.find(R"("plugin:opener|open_url")"), std::string::npos);
  EXPECT_NE(script.find(R"(["http:","https:","mailto:","tel:"])"), std::string::npos);
  EXPECT_EQ(make_opener_plugin(false)->page_script(), "");
  EXPECT_EQ(make_opener_plugin(false)->name(), "opener");
}

TEST_F(OpenerFamily, GlobalScopeIsConvertedOnceAndKeptByTheGate) {
  ASSERT_EQ(reply_text(harness.call("open_url", open_body("https://a"))), "ok null");
  const Gate& gate = Host::of(harness.app()).gate();
  bool converted_again = false;
  // The converter passed here must not run, which shows that the first open_url already converted
  // and cached the global scope.
  auto cached = gate.global_scope<OpenerScope>("opener", [&](const ScopeSet& s) {
    converted_again = true;
    return convert_opener_scope(s);
  });
  EXPECT_FALSE(converted_again);
  // The embedded scope converts into four URL entries; mailto comes first and https last, with no
  // deny entries.
  ASSERT_EQ(cached->allow.size(), 4u);
  EXPECT_EQ(cached->allow[0], (OpenerScopeEntry{OpenerScopeEntry::Kind::kUrl, "mailto:*", {}, {}}));
  EXPECT_EQ(cached->allow[3].url, "https://*");
  EXPECT_TRUE(cached->deny.empty());
}

TEST(OpenerScope, ProgramRulesDenyEntriesAndCommandScopes) {
  ScopeSet scope;
  // The "app" value decides which programs may go with a URL: a string allows only that exact
  // program, true allows any, and false allows none. An entry without "app" allows only a call
  // without a program.
  scope.allow = {url_entry("https://program.example/*", "firefox"),
                 url_entry("https://any.example/*", true),
                 url_entry("https://none.example/*", false), url_entry("https://*"),
                 Json{{"path", "https://path.example/*"}}};
  // A deny entry blocks a matching URL whatever the program is.
  scope.deny = {url_entry("https://*/blocked*", true)};
  FamilyHarness harness{make_opener_plugin(false), table_with_scope(scope)};

  struct Case {
    std::string url;
    std::optional<std::string> with;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://program.example/x", "firefox", true},
      {"https://program.example/x", "Firefox", false},  // byte-equal program names
      {"https://program.example/x", "firefox ", false},
      {"https://program.example/x", std::nullopt, true},  // the default rule of "https://*"
      {"https://any.example/x", "whatever", true},
      {"https://any.example/x", std::nullopt, true},
      {"https://none.example/x", "firefox", false},
      {"https://none.example/x", std::nullopt, true},
      {"https://path.example/x", "firefox", false},  // path entries never match a URL
      {"https://example.com/blocked", std::nullopt, false},
      {"https://any.example/blocked", "whatever", false},
      {"http://example.com", std::nullopt, false},  // no longer in the scope
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " with " + c.with.value_or("<none>"));
    size_t before = harness.shell().requests().size();
    // The case's program, when present, is sent as "with"; otherwise the key is left out.
    auto reply = harness.call("open_url", open_body(c.url, c.with ? Json(*c.with) : Json()));
    if (c.allowed) {
      EXPECT_EQ(reply_text(reply), "ok null");
      auto requests = harness.shell().requests();
      ASSERT_EQ(requests.size(), before + 1);
      if (c.with) {
        // With a program, the request runs that program with the URL as its only argument; without
        // one, the URL is opened directly.
        EXPECT_EQ(requests.back(), (Request{"run", *c.with, {c.url}}));
      } else {
        EXPECT_EQ(requests.back(), (Request{"open", c.url, {}}));
      }
    } else {
      std::string text = "Not allowed to open url " + c.url;
      if (c.with) text += " with " + *c.with;
      EXPECT_EQ(reply_text(reply), error_of(text));
      EXPECT_EQ(harness.shell().requests().size(), before);
    }
  }

  // A grant's command scope comes before the global one, and its deny
  // entries count as well.
  auto table = std::make_shared<PermissionTable>(*table_with_scope(scope));
  // Key 7 is the scope id named by the grant below, so these allow and deny entries apply only to
  // calls made with that grant.
  table->command_scopes[7] =
      ScopeSet{{url_entry("ftp://*")}, {url_entry("https://deny.example/*")}};
  FamilyHarness scoped{make_opener_plugin(false), table};
  CommandGrant grant{{}, {"main"}, {}, 7};
  EXPECT_EQ(reply_text(scoped.call("open_url", open_body("ftp://files.example/"), {grant})),
            "ok null");
  EXPECT_EQ(reply_text(scoped.call("open_url", open_body("ftp://files.example/"))),
            error_of("Not allowed to open url ftp://files.example/"));
  EXPECT_EQ(reply_text(scoped.call("open_url", open_body("https://deny.example/"), {grant})),
            error_of("Not allowed to open url https://deny.example/"));
  EXPECT_EQ(reply_text(scoped.call("open_url", open_body("https://deny.example/"))), "ok null");
}

TEST(OpenerScope, EntriesThatAreNotUrlOrPathMapsAreRejected) {
  // A path entry with a null value is still read as a path entry, and a null "app" reads as the
  // default rule.
  EXPECT_EQ(opener_scope_entry(Json{{"path", nullptr}}).kind, OpenerScopeEntry::Kind::kPath);
  EXPECT_EQ(opener_scope_entry(url_entry("x", "prog")).app,
            (AppRule{AppRule::Kind::kProgram, false, "prog"}));
  EXPECT_EQ(opener_scope_entry(url_entry("x", nullptr)).app, AppRule{});
  // Anything other than a map with a "url" string or a "path" string or null throws
  // invalid_argument, as does an "app" that is neither a string, a bool nor null.
  for (const Json& bad : {Json("https://*"), Json(), Json::array({url_entry("x")}),
                          Json{{"uri", "https://*"}}, Json{{"url", 1}}, Json{{"path", true}},
                          url_entry("x", 3), url_entry("x", Json::object())}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_THROW(opener_scope_entry(bad), std::invalid_argument);
  }
  // A bad stored entry fails the call with its description and is not cached.
  FamilyHarness harness{make_opener_plugin(false),
                        table_with_scope(ScopeSet{{url_entry("https://*"), Json(42)}, {}})};
  // The same error comes back on the second call, so a failed conversion is not cached and is
  // tried again each time.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(reply_text(harness.call("open_url", open_body("https://a"))),
              error_of("opener scope entry must be a map, not 42"));
  }
  EXPECT_TRUE(harness.shell().requests().empty());
}

// A folder tree for reveal: dir1/{a b.txt, c.txt, link -> a b.txt}, dir2/d.
class Reveal : public OpenerFamily {
 protected:
  void SetUp() override {
    // The temporary directory is canonicalized so expected paths match the canonical paths the
    // plugin reports. The seed and test name keep each run's tree apart, and the tree is removed
    // first in case an earlier run left it behind.
    root = fs::canonical(fs::temp_directory_path()) /
           ("norve-reveal-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "dir1");
    fs::create_directories(root / "dir2");
    for (const auto& p : {root / "dir1" / "a b.txt", root / "dir1" / "c.txt", root / "dir2" / "d"})
      std::ofstream(p) << "x";
    // The link lives in dir2 but points at a file in dir1, so it tests that links are resolved
    // before grouping.
    fs::create_symlink(root / "dir1" / "a b.txt", root / "dir2" / "link");
  }
  void TearDown() override { fs::remove_all(root); }

  std::optional<CallReply> reveal(const std::vector<std::string>& paths) {
    return harness.call("reveal_item_in_dir", Json{{"paths", paths}});
  }

  fs::path root;
};

TEST_F(Reveal, GroupsCanonicalPathsByFolder) {
  const std::string dir1 = (root / "dir1").string(), dir2 = (root / "dir2").string();
  const std::string a = dir1 + "/a b.txt", c = dir1 + "/c.txt", d = dir2 + "/d";

  // An empty path list succeeds without any shell request.
  EXPECT_EQ(reply_text(reveal({})), "ok null");
  EXPECT_TRUE(harness.shell().requests().empty());

  // Two files of one folder, one of them reached through "..": one view.
  EXPECT_EQ(reply_text(reveal({a, dir2 + "/../dir1/c.txt"})), "ok null");
  // ".." is resolved, so both files land in one reveal of dir1, listed in the order given.
  EXPECT_EQ(harness.shell().requests(), (std::vector<Request>{{"reveal", dir1, {a, c}}}));

  // Two folders: one view each. The link resolves to its target, which joins
  // the first folder's group; the folder itself is revealed in the root.
  EXPECT_EQ(reply_text(reveal({d, dir2 + "/link", c, dir1})), "ok null");
  auto requests = harness.shell().requests();
  // One request from the earlier call plus three new ones. The order of the new views is not
  // fixed, so they are sorted by target before comparing.
  ASSERT_EQ(requests.size(), 4u);
  std::vector<Request> views(requests.begin() + 1, requests.end());
  std::sort(views.begin(), views.end(),
            [](const Request& x, const Request& y) { return x.target < y.target; });
  EXPECT_EQ(views, (std::vector<Request>{{"reveal", root.string(), {dir1}},
                                         {"reveal", dir1, {a, c}},
                                         {"reveal", dir2, {d}}}));
}

TEST_F(Reveal, FailsOnTheFirstPathThatCannotBeShown) {
  const std::string a = (root / "dir1" / "a b.txt").string();
  struct Case {
    std::vector<std::string> paths;
    std::string error;
  };
  // Errors come from resolving each path: a missing file or parent gives error 2, an empty path is
  // treated as missing, a file used as a folder gives error 20, and an embedded NUL gives error
  // 22. "/" has no parent to reveal it in, and so does any path whose ".." chain climbs up to "/".
  const std::vector<Case> cases = {
      {{a, (root / "missing").string()}, "No such file or directory (os error 2)"},
      {{(root / "missing" / "x").string()}, "No such file or directory (os error 2)"},
      {{""}, "No such file or directory (os error 2)"},
      {{a + "/x"}, "Not a directory (os error 20)"},
      {{std::string("/tmp\0/x", 7)}, "Invalid argument (os error 22)"},
      {{"/"}, "Path doesn't have a parent: /"},
      {{a, (root / "..").string() + "/" + root.filename().string() + "/../../../../../../../.."},
       "Path doesn't have a parent: /"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(reply_text(reveal(c.paths)), error_of(c.error));
  }
  // Nothing is shown when any path fails, even paths before it.
  EXPECT_TRUE(harness.shell().requests().empty());

  // Once the paths resolve, a failure of the shell's reveal is reported as that call's error.
  harness.shell().fail_with(platform::ShellError("No application is registered", 95));
  EXPECT_EQ(reply_text(reveal({a})), error_of("No application is registered (os error 95)"));
}

// Families that answer from the worker pool. The caller may let the
// application go as soon as the reply is there; the worker's task must not
// hold the last reference then, or the application would end on its own
// worker, which cannot join itself (the process aborts).
TEST(WorkerAnswers, ApplicationLetGoRightAfterTheReplyEndsOnTheCallersThread) {
  struct Case {
    std::shared_ptr<Plugin> family;
    std::string command;
    Json body;
  };
  const Case cases[] = {
      {make_opener_plugin(true), "open_url", open_body("https://example.com/")},
      {make_shell_plugin(Json{{"open", true}}), "open", Json{{"path", "https://example.com/"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    testing::FakePlatform platform;
    AppBuilder builder(platform.random());
    builder.plugin(c.family);
    auto app = std::make_shared<App>(platform, std::move(builder));
    AppContext context;
    context.permissions = build_permission_table();
    app->manage(std::make_shared<Host>(*app, std::move(context), HostOptions{}));
    // The weak reference counts the strong references that remain, without holding one itself.
    const std::weak_ptr<App> weak = app;

    // The reply, sent on the worker, waits until the caller holds no more
    // than one reference; whatever the task itself holds stays held until
    // the caller has let go.
    std::promise<bool> replied;
    Invocation inv;
    inv.app = app;
    inv.call.command = "plugin:" + c.family->name() + "|" + c.command;
    inv.call.body = c.body;
    inv.command = c.command;
    inv.window_label = "main";
    inv.webview_label = "main";
    inv.responder = Responder(
        [&replied, weak](CallReply reply) {
          replied.set_value(reply.ok());
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          // Waiting for the count to drop to one gives the caller time to release its own
          // references, so any reference the task still holds is the last one; the ten-second
          // limit keeps a stuck test from hanging forever.
          while (weak.use_count() > 1 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::yield();
        },
        c.command);
    ASSERT_TRUE(c.family->invoke(inv));
    // The invocation's reference is dropped at once, so only the local app and whatever the worker
    // task holds keep the application alive.
    inv.app.reset();
    auto reply = replied.get_future();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(reply.get());
    // If a task still held the application, it would end on the worker after this line and
    // expired() would fail.
    app.reset();  // the pool drains here, on this thread
    EXPECT_TRUE(weak.expired()) << "a worker task still holds the application";
  }
}

}  // namespace
}  // namespace norve
