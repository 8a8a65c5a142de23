/*
 * Tests the greet command handler by calling it directly, without any dispatch in between. The run
 * helper builds an Invocation whose responder appends every reply to a shared vector. It reports
 * whether the handler took the command, whether the responder was still pending afterwards, and
 * the replies sent. The tests cover the greeting text for varied names, the exact error text for
 * malformed bodies, and the refusal of every command name other than the exact "greet".
 */
#include "app/greet.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace norve {
namespace {

// Runs the greet handler for `command` with `body`; records whether the
// handler took the call and every reply it sent.
struct Outcome {
  bool taken = false;
  bool pending_after = false;
  std::vector<CallReply> replies;
};

Outcome run(const std::string& command, CallBody body) {
  // The vector sits behind a shared_ptr so the lambda stored in the Responder and this function
  // both reach the same replies.
  auto replies = std::make_shared<std::vector<CallReply>>();
  Outcome out;
  {
    Invocation inv;
    inv.command = command;
    inv.call.command = command;
    inv.call.body = std::move(body);
    inv.responder =
        Responder([replies](CallReply r) { replies->push_back(std::move(r)); }, command);
    // A fresh handler is built for each run; its bool result says whether it took the command.
    out.taken = make_greet_handler()(inv);
    out.pending_after = inv.responder.pending();
    out.replies = *replies;  // before the responder's own fallback on destruction
  }
  return out;
}

std::string greeting(const std::string& name) {
  return "Hello, " + name + "! You've been greeted from Brask!";
}

TEST(Greet, AnswersWithTheGreeting) {
  const std::string names[] = {
      "World", "", "say \"hi\" \\ back", "J\xC3\xBCrgen \xE6\x97\xA5\xE6\x9C\xAC", " spaced ",
  };
  for (const auto& name : names) {
    // The extra key shows that unknown keys in the body do not stop the call.
    Outcome out = run("greet", Json{{"name", name}, {"extra", 1}});
    ASSERT_TRUE(out.taken);
    ASSERT_EQ(out.replies.size(), 1u) << name;
    EXPECT_EQ(out.replies[0].kind(), CallReply::Kind::kJson);
    EXPECT_EQ(Json::parse(out.replies[0].text()), Json(greeting(name)));
  }
  // Compared as raw text, not parsed JSON, so this also fixes how the reply string is serialized.
  Outcome empty = run("greet", Json{{"name", ""}});
  ASSERT_EQ(empty.replies.size(), 1u);
  EXPECT_EQ(empty.replies[0].text(), R"("Hello, ! You've been greeted from Brask!")");
}

TEST(Greet, ArgumentErrorsRejectTheCall) {
  // Every argument error carries this prefix, followed by the reason.
  const std::string w = "invalid args `name` for command `greet`: ";
  struct Case {
    CallBody body;
    std::string error;
  };
  const Case cases[] = {
      {Json::parse(R"({"name":5})"), w + "invalid type: integer `5`, expected a borrowed string"},
      {Json::parse(R"({"name":null})"), w + "invalid type: unit value, expected a borrowed string"},
      {Json::parse(R"({"name":["World"]})"),
       w + "invalid type: sequence, expected a borrowed string"},
      {Json::parse(R"({"Name":"World"})"), w + "command greet missing required key name"},
      {Json::parse(R"(["World"])"), w + "command greet missing required key name"},
      {Json::parse(R"("World")"), w + "command greet missing required key name"},
      {Bytes{'W'},
       w + "command greet expected a value for key name but the IPC call used a bytes payload"},
  };
  // A malformed body is still taken by the handler, and it gets exactly one reply, of the error
  // kind.
  for (const auto& c : cases) {
    Outcome out = run("greet", c.body);
    ASSERT_TRUE(out.taken);
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(out.replies[0].kind(), CallReply::Kind::kError);
    EXPECT_EQ(Json::parse(out.replies[0].text()), Json(c.error));
  }
}

TEST(Greet, OtherNamesAreNotTaken) {
  // Case changes, surrounding spaces, prefixes, longer names, the plugin-qualified form and the
  // empty name are all refused; the responder then stays pending and gets no reply.
  for (const char* name :
       {"Greet", "GREET", "greet ", " greet", "greeter", "gree", "plugin:app|greet", ""}) {
    Outcome out = run(name, Json{{"name", "World"}});
    EXPECT_FALSE(out.taken) << name;
    EXPECT_TRUE(out.pending_after) << name;
    EXPECT_TRUE(out.replies.empty()) << name;
  }
}

}  // namespace
}  // namespace norve
