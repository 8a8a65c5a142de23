/*
 * Tests the path command family as a plugin: make_path_plugin gets a flavour, an app identifier, a
 * KnownFolders source and, optionally, a callback for the current directory, and replies to
 * commands sent as invocations. call wraps a body in an Invocation and checks that the reply
 * arrives during invoke; outcome parses that reply as JSON and turns an error into the string
 * "error: " + message, so that one expected value can stand for either result. The
 * WindowsPathFamily fixture keeps the folder table and cwd as members that its plugin reads on
 * each call, so a test can change them between calls. The later tests cover the POSIX flavour, the
 * page script and process_current_dir.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/script_builder.hpp"
#include "commands/path.hpp"

namespace norve {
namespace {

using platform::KnownFolder;

// Folders as a table that a test can change between calls; a folder missing
// from the table is one the system cannot give.
class FakeFolders : public platform::KnownFolders {
 public:
  explicit FakeFolders(std::map<KnownFolder, std::string> folders) : folders_(std::move(folders)) {}
  // Counts every lookup, including misses, so a test can check how often the plugin asks; an
  // absent entry gives nullopt.
  std::optional<std::string> known_folder(KnownFolder folder) const override {
    // asked_ is mutable so that this const override can still count.
    ++asked_;
    auto it = folders_.find(folder);
    if (it == folders_.end()) return std::nullopt;
    return it->second;
  }
  // Adds or overwrites an entry, so the next call sees the new folder.
  void set(KnownFolder folder, std::string path) { folders_[folder] = std::move(path); }
  int asked() const { return asked_; }

 private:
  std::map<KnownFolder, std::string> folders_;
  mutable int asked_ = 0;
};

// The folders of a Windows machine, with none for Executable, Font and
// Runtime. Data and LocalData differ so that mixing them up shows.
std::map<KnownFolder, std::string> windows_folders() {
  // The Temp entry ends in a backslash; dir(12, "x") shows that appending to it adds no second
  // separator.
  return {
      {KnownFolder::kAudio, R"(C:\Users\u\Music)"},
      {KnownFolder::kCache, R"(C:\Users\u\AppData\Local)"},
      {KnownFolder::kConfig, R"(C:\Users\u\AppData\Roaming)"},
      {KnownFolder::kData, R"(C:\Users\u\AppData\RoamingData)"},
      {KnownFolder::kLocalData, R"(C:\Users\u\AppData\LocalData)"},
      {KnownFolder::kDocument, R"(C:\Users\u\Documents)"},
      {KnownFolder::kDownload, R"(C:\Users\u\Downloads)"},
      {KnownFolder::kPicture, R"(C:\Users\u\Pictures)"},
      {KnownFolder::kPublic, R"(C:\Users\Public)"},
      {KnownFolder::kVideo, R"(C:\Users\u\Videos)"},
      {KnownFolder::kResource, R"(C:\Program Files\Norve)"},
      {KnownFolder::kTemp, R"(C:\Users\u\AppData\Local\Temp\)"},
      {KnownFolder::kDesktop, R"(C:\Users\u\Desktop)"},
      {KnownFolder::kHome, R"(C:\Users\u)"},
      {KnownFolder::kTemplate, R"(C:\Users\u\Templates)"},
  };
}

// Joined under the app folders: number 13 gives the Config folder + "\app.zorva".
constexpr const char* kIdentifier = "app.zorva";

// Calls one command of the family and returns its reply.
CallReply call(Plugin& plugin, const std::string& command, CallBody body) {
  // The responder's callback fills this; it stays empty if the plugin never answers.
  std::optional<CallReply> reply;
  {
    Invocation inv;
    inv.command = command;
    // The call name carries the "plugin:path|" prefix, while inv.command holds the bare command
    // name.
    inv.call.command = "plugin:path|" + command;
    inv.call.body = std::move(body);
    inv.responder = Responder([&reply](CallReply r) { reply = std::move(r); }, command);
    EXPECT_TRUE(plugin.invoke(inv)) << command;
    // A responder still pending after invoke means the reply was deferred, which these tests treat
    // as a failure.
    EXPECT_FALSE(inv.responder.pending()) << command << " answered later than the call";
  }
  // Throwing makes the test fail instead of dereferencing an empty optional.
  if (!reply) throw std::logic_error("no reply to " + command);
  return *reply;
}

// The reply as a JSON value, or "error: " + the error string.
Json outcome(Plugin& plugin, const std::string& command, Json body) {
  CallReply reply = call(plugin, command, std::move(body));
  // Success and error replies are both JSON text; an error reply must be a JSON string, which the
  // check below requires.
  Json value = Json::parse(reply.text());
  if (reply.ok()) return value;
  EXPECT_TRUE(value.is_string()) << reply.text();
  return "error: " + value.get<std::string>();
}

Json error(const std::string& message) {
  return "error: " + message;
}

// For example arg_error("path", "normalize", r) gives "invalid args `path` for command
// `normalize`: " + r.
std::string arg_error(const std::string& key, const std::string& command,
                      const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

class WindowsPathFamily : public ::testing::Test {
 protected:
  FakeFolders folders{windows_folders()};
  // Read through the plugin's lambda on each resolve, so assigning cwd in a test changes later
  // results.
  std::string cwd = R"(E:\work)";
  // Declared after folders and cwd: members are built in declaration order, so both exist when the
  // plugin is made and the lambda reads cwd through this.
  std::shared_ptr<Plugin> plugin =
      make_path_plugin(PathFlavour::kWindows, kIdentifier, folders, [this] { return cwd; });

  // With no path the key is left out; passing a JSON null instead sends an explicit null, which
  // yields the same folder (see dir(21, nullptr)).
  Json dir(Json directory, std::optional<Json> path = std::nullopt) {
    Json body = {{"directory", std::move(directory)}};
    if (path) body["path"] = *path;
    return outcome(*plugin, "resolve_directory", body);
  }
};

// Numbers 13 to 17 put kIdentifier under a base folder (Config, Data, LocalData, Cache, then
// LocalData plus "logs"). 19, 20 and 22 give errors because the table lacks Executable, Font and
// Runtime; the POSIX test maps those three numbers to exactly those folders.
TEST_F(WindowsPathFamily, EveryDirectoryNumberNamesItsFolder) {
  const std::map<int, Json> expected = {
      {1, R"(C:\Users\u\Music)"},
      {2, R"(C:\Users\u\AppData\Local)"},
      {3, R"(C:\Users\u\AppData\Roaming)"},
      {4, R"(C:\Users\u\AppData\RoamingData)"},
      {5, R"(C:\Users\u\AppData\LocalData)"},
      {6, R"(C:\Users\u\Documents)"},
      {7, R"(C:\Users\u\Downloads)"},
      {8, R"(C:\Users\u\Pictures)"},
      {9, R"(C:\Users\Public)"},
      {10, R"(C:\Users\u\Videos)"},
      {11, R"(C:\Program Files\Norve)"},
      {12, R"(C:\Users\u\AppData\Local\Temp\)"},
      {13, R"(C:\Users\u\AppData\Roaming\app.zorva)"},
      {14, R"(C:\Users\u\AppData\RoamingData\app.zorva)"},
      {15, R"(C:\Users\u\AppData\LocalData\app.zorva)"},
      {16, R"(C:\Users\u\AppData\Local\app.zorva)"},
      {17, R"(C:\Users\u\AppData\LocalData\app.zorva\logs)"},
      {18, R"(C:\Users\u\Desktop)"},
      {19, error("unknown path")},
      {20, error("unknown path")},
      {21, R"(C:\Users\u)"},
      {22, error("unknown path")},
      {23, R"(C:\Users\u\Templates)"},
  };
  for (const auto& [number, folder] : expected) EXPECT_EQ(dir(number), folder) << number;
}

TEST_F(WindowsPathFamily, DirectoryNumberErrors) {
  // Every accepted number, in the order the error message lists them.
  const std::string one_of =
      "expected one of: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, "
      "21, 22, 23";
  auto reason = [](const std::string& r) {
    return error(arg_error("directory", "resolve_directory", r));
  };
  // Integers that fit u16 but fall outside 1..23 fail as an "invalid value" with the list;
  // anything else, including 1.0 and the string "1", fails as a type or range error against u16.
  const std::vector<std::pair<Json, Json>> cases = {
      {0, reason("invalid value: 0, " + one_of)},
      {24, reason("invalid value: 24, " + one_of)},
      {65535, reason("invalid value: 65535, " + one_of)},
      {-1, reason("invalid value: integer `-1`, expected u16")},
      {65536, reason("invalid value: integer `65536`, expected u16")},
      {1.5, reason("invalid type: floating point `1.5`, expected u16")},
      {1.0, reason("invalid type: floating point `1.0`, expected u16")},
      {"1", reason("invalid type: string \"1\", expected u16")},
      {nullptr, reason("invalid type: unit value, expected u16")},
      {Json::array({1}), reason("invalid type: sequence, expected u16")},
      {Json::object(), reason("invalid type: map, expected u16")},
  };
  for (const auto& [directory, expected] : cases) {
    EXPECT_EQ(dir(directory), expected) << directory.dump();
  }
  // A missing key is reported under that key's name, with the reason naming the command and the
  // key.
  EXPECT_EQ(outcome(*plugin, "resolve_directory", {{"path", "x"}}),
            reason("command resolve_directory missing required key directory"));
  // The number is read first, so its error wins over a bad path.
  EXPECT_EQ(dir(0, 5), reason("invalid value: 0, " + one_of));
  EXPECT_EQ(dir(21, 5), error(arg_error("path", "resolve_directory",
                                        "invalid type: integer `5`, expected a string")));
}

// An absolute path replaces the folder, a relative one is appended keeping its own slashes, a
// rooted path without a drive keeps the folder's drive, and null gives the folder itself.
TEST_F(WindowsPathFamily, AppendsThePathToTheFolder) {
  EXPECT_EQ(dir(21, R"(D:\data)"), R"(D:\data)");
  EXPECT_EQ(dir(21, "docs/a.txt"), R"(C:\Users\u\docs/a.txt)");
  EXPECT_EQ(dir(21, R"(\root)"), R"(C:\root)");
  EXPECT_EQ(dir(21, nullptr), R"(C:\Users\u)");
  EXPECT_EQ(dir(12, "x"), R"(C:\Users\u\AppData\Local\Temp\x)");
  EXPECT_EQ(dir(17, "today.log"), R"(C:\Users\u\AppData\LocalData\app.zorva\logs\today.log)");
}

// Number 11 goes through append_inside: ".." turns into "_up_", a root or drive into "_root_", and
// "." is dropped, so the result stays under the folder.
TEST_F(WindowsPathFamily, ResourcePathsStayInsideTheFolder) {
  const std::string folder = R"(C:\Program Files\Norve)";
  EXPECT_EQ(dir(11, "../x/./y"), folder + R"(\_up_\x\y)");
  EXPECT_EQ(dir(11, R"(\etc)"), folder + R"(\_root_\etc)");
  EXPECT_EQ(dir(11, R"(D:\data)"), folder + R"(\_root_\data)");
  EXPECT_EQ(dir(11, "icons/32x32.png"), folder + R"(\icons\32x32.png)");
  // Other folders take the path as given.
  EXPECT_EQ(dir(6, "../x"), R"(C:\Users\u\Documents\../x)");
}

// Three dir calls make three lookups, so nothing is cached. The verbatim prefix is removed from
// "\\?\C:\Users\v" but kept for "aux", a device name, matching the simplify_verbatim rules.
TEST_F(WindowsPathFamily, FoldersAreAskedOnEveryCallAndSimplified) {
  EXPECT_EQ(dir(21), R"(C:\Users\u)");
  folders.set(KnownFolder::kHome, R"(\\?\C:\Users\v)");
  EXPECT_EQ(dir(21), R"(C:\Users\v)");
  folders.set(KnownFolder::kHome, R"(\\?\C:\Users\aux)");
  EXPECT_EQ(dir(21, "x"), R"(\\?\C:\Users\aux\x)");
  EXPECT_EQ(folders.asked(), 3);
}

// With an empty table, the base folders and the app folders built on them (13 to 17 need Config,
// Data, LocalData or Cache) all report "unknown path".
TEST_F(WindowsPathFamily, AppFoldersNeedTheirBase) {
  FakeFolders empty({});
  auto bare = make_path_plugin(PathFlavour::kWindows, kIdentifier, empty, [] { return "C:\\"; });
  for (int number : {1, 3, 11, 12, 13, 14, 15, 16, 17, 21}) {
    EXPECT_EQ(outcome(*bare, "resolve_directory", {{"directory", number}}), error("unknown path"))
        << number;
  }
}

// Each round sends a body to a text command and compares the parsed reply; extra keys such as
// "extra" are ignored.
TEST_F(WindowsPathFamily, TextCommandsReplyWithJson) {
  struct Round {
    std::string command;
    Json body;
    Json reply;
  };
  const std::vector<Round> rounds = {
      {"normalize", {{"path", "a/./b/../c/"}}, R"(a\c\)"},
      {"join", {{"paths", {"a", "b/", "", "c"}}}, R"(a\b\c)"},
      {"join", {{"paths", Json::array()}}, "."},
      {"resolve", {{"paths", {"x", "..", "y"}}}, R"(E:\work\y)"},
      {"resolve", {{"paths", Json::array()}}, R"(E:\work)"},
      {"dirname", {{"path", R"(C:\a\b.txt)"}}, R"(C:\a)"},
      {"dirname", {{"path", R"(C:\)"}}, error("path does not have a parent")},
      {"extname", {{"path", "archive.tar.gz"}}, "gz"},
      {"extname", {{"path", ".bashrc"}}, error("path does not have an extension")},
      {"basename", {{"path", R"(C:\a\b.txt)"}, {"ext", ".txt"}}, "b"},
      {"basename", {{"path", R"(C:\a\b.txt)"}, {"ext", nullptr}}, "b.txt"},
      {"basename", {{"path", R"(C:\)"}}, error("path does not have a basename")},
      {"is_absolute", {{"path", R"(C:\x)"}}, true},
      {"is_absolute", {{"path", "C:x"}, {"extra", 1}}, false},
  };
  for (const Round& r : rounds) {
    EXPECT_EQ(outcome(*plugin, r.command, r.body), r.reply) << r.command << " " << r.body.dump();
  }
  // A string reply is sent as JSON text.
  EXPECT_EQ(call(*plugin, "dirname", Json{{"path", R"(C:\a\b)"}}).text(), R"("C:\\a")");
  EXPECT_EQ(call(*plugin, "is_absolute", Json{{"path", "x"}}).text(), "false");
}

TEST_F(WindowsPathFamily, ArgumentErrors) {
  EXPECT_EQ(outcome(*plugin, "normalize", Json::object()),
            error(arg_error("path", "normalize", "command normalize missing required key path")));
  EXPECT_EQ(outcome(*plugin, "join", {{"paths", {"a", 1}}}),
            error(arg_error("paths", "join", "invalid type: integer `1`, expected a string")));
  EXPECT_EQ(outcome(*plugin, "basename", {{"path", "a"}, {"ext", true}}),
            error(arg_error("ext", "basename", "invalid type: boolean `true`, expected a string")));
  // A bytes body cannot supply keys; the error reply is compared raw, as the JSON-encoded string.
  EXPECT_EQ(call(*plugin, "dirname", Bytes{1, 2}).text(),
            Json(arg_error("path", "dirname",
                           "command dirname expected a value for key path but the IPC call "
                           "used a bytes payload"))
                .dump());
}

TEST_F(WindowsPathFamily, ResolveReportsTheCurrentDirectoryFailure) {
  // The callback throws, and resolve prefixes the message with "failed to read current dir: ".
  auto failing = make_path_plugin(PathFlavour::kWindows, kIdentifier, folders, []() -> std::string {
    throw std::runtime_error("The system cannot find the path specified. (os error 3)");
  });
  EXPECT_EQ(outcome(*failing, "resolve", {{"paths", {R"(C:\x)"}}}),
            error("failed to read current dir: The system cannot find the path specified. (os "
                  "error 3)"));
  // The arguments are read first.
  EXPECT_EQ(outcome(*failing, "resolve", Json::object()),
            error(arg_error("paths", "resolve", "command resolve missing required key paths")));
}

// Names that differ by case or a trailing space, other spellings, and the empty name are all
// refused: invoke returns false and leaves the responder pending, which the test then abandons
// before inv goes out of scope.
TEST_F(WindowsPathFamily, OnlyTheEightNamesAreTaken) {
  for (const char* name : {"Normalize", "normalize ", "resolveDirectory", "sep", ""}) {
    Invocation inv;
    inv.command = name;
    inv.responder = Responder([](CallReply) {}, name);
    EXPECT_FALSE(plugin->invoke(inv)) << name;
    EXPECT_TRUE(inv.responder.pending()) << name;
    inv.responder.abandon();
  }
  EXPECT_EQ(plugin->name(), "path");
}

TEST(PathFamilyScript, CarriesTheFlavoursSeparatorAndDelimiter) {
  FakeFolders folders({});
  // No current-directory callback is passed here; only the script is compared.
  auto posix = make_path_plugin(PathFlavour::kPosix, kIdentifier, folders);
  auto windows = make_path_plugin(PathFlavour::kWindows, kIdentifier, folders);
  EXPECT_EQ(posix->page_script(), path_plugin_script("/", ":"));
  EXPECT_EQ(windows->page_script(), path_plugin_script("\\", ";"));
  EXPECT_NE(posix->page_script(), windows->page_script());
}

TEST(PosixPathFamily, LinuxFoldersAndText) {
  // There is no Home entry, so 21 fails; Data and LocalData share a path here.
  FakeFolders folders({
      {KnownFolder::kConfig, "/home/u/.config"},
      {KnownFolder::kData, "/home/u/.local/share"},
      {KnownFolder::kLocalData, "/home/u/.local/share"},
      {KnownFolder::kCache, "/home/u/.cache"},
      {KnownFolder::kResource, "/opt/norve"},
      {KnownFolder::kExecutable, "/home/u/.local/bin"},
      {KnownFolder::kFont, "/home/u/.local/share/fonts"},
      {KnownFolder::kRuntime, "/run/user/1000"},
      {KnownFolder::kTemp, "/tmp"},
  });
  auto plugin =
      make_path_plugin(PathFlavour::kPosix, kIdentifier, folders, [] { return "/home/u"; });
  auto dir = [&](int number, std::optional<std::string> path = std::nullopt) {
    Json body = {{"directory", number}};
    if (path) body["path"] = *path;
    return outcome(*plugin, "resolve_directory", body);
  };
  EXPECT_EQ(dir(13), "/home/u/.config/app.zorva");
  EXPECT_EQ(dir(16), "/home/u/.cache/app.zorva");
  EXPECT_EQ(dir(17), "/home/u/.local/share/app.zorva/logs");
  EXPECT_EQ(dir(19), "/home/u/.local/bin");
  EXPECT_EQ(dir(20), "/home/u/.local/share/fonts");
  EXPECT_EQ(dir(22), "/run/user/1000");
  EXPECT_EQ(dir(21), error("unknown path"));
  EXPECT_EQ(dir(11, "../x/./y"), "/opt/norve/_up_/x/y");
  EXPECT_EQ(dir(11, "/etc/passwd"), "/opt/norve/_root_/etc/passwd");
  // An absolute path replaces the Temp folder, unlike number 11 above.
  EXPECT_EQ(dir(12, "/var/tmp"), "/var/tmp");

  EXPECT_EQ(outcome(*plugin, "resolve", {{"paths", {"a", "../b"}}}), "/home/u/b");
  EXPECT_EQ(outcome(*plugin, "normalize", {{"path", "/"}}), "//");
  EXPECT_EQ(outcome(*plugin, "join", {{"paths", {"a", ".."}}}), ".");
  EXPECT_EQ(outcome(*plugin, "is_absolute", {{"path", "/x"}}), true);
}

TEST(ProcessCurrentDir, IsAnAbsolutePath) {
  // Checked with POSIX rules, under which only a leading "/" makes a path absolute.
  const std::string cwd = process_current_dir();
  EXPECT_TRUE(path_text::is_absolute(PathFlavour::kPosix, cwd)) << cwd;
}

}  // namespace
}  // namespace norve
