/*
 * Table-driven tests for the path_text functions under the Windows and POSIX flavours: normalize,
 * join, resolve, dirname, extname, basename, is_absolute, append, append_inside,
 * simplify_verbatim, separator and delimiter. outcome runs an operation and turns a PathError into
 * "error: " + its message, so a single expected string column holds both results and failures. The
 * check_single, check_basename and check_absolute helpers run one table each, reporting the
 * failing input; join, resolve, append and the verbatim cases loop in their own tests. Each table
 * notes, case by case, how prefixes, roots, "." and ".." and trailing separators are handled.
 */
#include "commands/path_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norve {
namespace {

constexpr PathFlavour kWin = PathFlavour::kWindows;
constexpr PathFlavour kPosix = PathFlavour::kPosix;

// An operation's result, or "error: " followed by the text it failed with,
// so that one table holds both.
std::string outcome(const std::function<std::string()>& operation) {
  try {
    return operation();
  } catch (const PathError& e) {
    return std::string("error: ") + e.what();
  }
}

// The prefixes match outcome's, so these compare directly with its result.
const std::string kNoParent = "error: path does not have a parent";
const std::string kNoExtension = "error: path does not have an extension";
const std::string kNoBasename = "error: path does not have a basename";

struct Case {
  std::string path;
  std::string expected;
};

struct ListCase {
  std::vector<std::string> paths;
  std::string expected;
};

struct BasenameCase {
  std::string path;
  std::optional<std::string> ext;
  std::string expected;
};

struct AppendCase {
  std::string base;
  std::string path;
  std::string expected;
};

struct AbsoluteCase {
  std::string path;
  bool expected;
};

// Formats a list for failure messages: {"a", "b"} gives "['a' 'b' ]".
std::string show(const std::vector<std::string>& paths) {
  std::string out = "[";
  for (const auto& p : paths) out += "'" + p + "' ";
  return out + "]";
}

// A plain function pointer with the (flavour, string_view) signature, so normalize, dirname and
// extname can be passed directly.
void check_single(PathFlavour flavour, const std::vector<Case>& cases,
                  std::string (*operation)(PathFlavour, std::string_view)) {
  for (const Case& c : cases) {
    EXPECT_EQ(outcome([&] { return operation(flavour, c.path); }), c.expected)
        << "path: '" << c.path << "'";
  }
}

void check_basename(PathFlavour flavour, const std::vector<BasenameCase>& cases) {
  for (const BasenameCase& c : cases) {
    // The string_view points into c.ext, which outlives the call inside the lambda.
    auto ext = c.ext ? std::optional<std::string_view>(*c.ext) : std::nullopt;
    EXPECT_EQ(outcome([&] { return path_text::basename(flavour, c.path, ext); }), c.expected)
        << "path: '" << c.path << "' ext: '" << c.ext.value_or("(none)") << "'";
  }
}

void check_absolute(PathFlavour flavour, const std::vector<AbsoluteCase>& cases) {
  for (const AbsoluteCase& c : cases) {
    EXPECT_EQ(path_text::is_absolute(flavour, c.path), c.expected) << "path: '" << c.path << "'";
  }
}

// ---------------------------------------------------------------------------
// Windows flavour

TEST(WindowsPathText, Normalize) {
  // Both slashes become "\", "." is removed and ".." drops the name before it, and a trailing
  // separator is kept: "a/./b/../c/" gives "a\c\". "a/.." gives an empty string while "a/../"
  // keeps the separator as "\".
  check_single(kWin,
               {
                   {"a/./b/../c/", R"(a\c\)"},
                   {".", "."},
                   {"..", ".."},
                   {"a/..", ""},
                   {"", ""},
                   {"/", R"(\\)"},
                   {"\\", R"(\\)"},
                   {R"(C:\)", R"(C:\\)"},
                   {R"(C:\a\b\)", R"(C:\a\b\)"},
                   {"C:/a/../..", R"(C:\)"},
                   // A name after a bare drive is put behind a separator.
                   {"C:x", R"(C:\x)"},
                   {"c:", "c:"},
                   // ".." never climbs above the start of a relative path.
                   {"../a", "a"},
                   {"./a/.", "a"},
                   {R"(a\\\b//c)", R"(a\b\c)"},
                   {"a/../", R"(\)"},
                   // The prefix keeps its own spelling; the root is written as "\".
                   {"//server/share/x/../y", R"(//server/share\y)"},
                   {R"(\\server\share)", R"(\\server\share\)"},
                   {R"(\\.\COM1\x\..)", R"(\\.\COM1\)"},
                   // A two-slash start without a share is a root and a name.
                   {R"(\\server)", R"(\server)"},
                   {R"(\\?\C:\Users\x)", R"(C:\Users\x)"},
                   {R"(\\?\C:\a\.\b)", R"(C:\a\b)"},
                   {R"(\\?\C:\CON)", R"(\\?\C:\CON)"},
                   // In a verbatim path the slash is part of the name.
                   {R"(\\?\C:\a/b)", R"(\\?\C:\a/b)"},
                   {R"(\\?\UNC\server\share\x)", R"(\\?\UNC\server\share\x)"},
               },
               path_text::normalize);
}

TEST(WindowsPathText, Join) {
  // An empty list, or one that normalizes to nothing, gives "."; empty elements add no separator,
  // and the joined text is normalized, so "\\?\C:\a", "..", "b" ends as "C:\b".
  const std::vector<ListCase> cases = {
      {{"a", "b/", "", "c"}, R"(a\b\c)"},
      {{}, "."},
      {{"a", ".."}, "."},
      {{""}, "."},
      // Joined as text: an absolute element in the middle does not replace.
      {{"a", R"(C:\b)"}, R"(a\C:\b)"},
      {{R"(C:\)", "x"}, R"(C:\x)"},
      {{"C:", "x"}, R"(C:\x)"},
      {{"/", "x", "y/"}, R"(\x\y)"},
      {{R"(\\?\C:\a)", "..", "b"}, R"(C:\b)"},
      {{"a", "..", "..", "b"}, "b"},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(path_text::join(kWin, c.paths), c.expected) << show(c.paths);
  }
}

TEST(WindowsPathText, Resolve) {
  struct ResolveCase {
    std::string cwd;
    std::vector<std::string> paths;
    std::string expected;
  };
  // Starts from cwd; an element with a prefix and root replaces the result, and the rest are
  // appended and normalized. Three ".." from E:\cwd stop at E:\, and a verbatim cwd is simplified
  // unless a name in it is a device name.
  const std::vector<ResolveCase> cases = {
      {R"(E:\cwd)", {R"(C:\base)", "x", "..", "y"}, R"(C:\base\y)"},
      {R"(E:\cwd)", {"x", R"(D:\z)"}, R"(D:\z)"},
      {R"(E:\cwd)", {}, R"(E:\cwd)"},
      {R"(E:\cwd)", {"a", "./b/"}, R"(E:\cwd\a\b)"},
      {R"(E:\cwd)", {"..", "..", ".."}, R"(E:\)"},
      // A rooted element without a prefix keeps the drive it lands on.
      {R"(E:\cwd)", {"x", R"(\y)"}, R"(E:\y)"},
      {R"(E:\cwd)", {R"(\\srv\share\a)", "..", ".."}, R"(\\srv\share\)"},
      // Names are appended by the append rule: no separator after a bare drive.
      {R"(E:\cwd)", {"D:", "x"}, "D:x"},
      {R"(\\?\C:\w)", {"x"}, R"(C:\w\x)"},
      {R"(\\?\C:\w)", {"nul"}, R"(\\?\C:\w\nul)"},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(path_text::resolve(kWin, c.cwd, c.paths), c.expected)
        << "cwd: " << c.cwd << " paths: " << show(c.paths);
  }
}

TEST(WindowsPathText, Dirname) {
  // The last component is dropped after normalizing, so "a/./b" gives "a"; a single relative name
  // gives "", and a path that is only a prefix, a root or nothing has no parent.
  check_single(kWin,
               {
                   {R"(C:\a\b.txt)", R"(C:\a)"},
                   {R"(C:\a)", R"(C:\)"},
                   {"b.txt", ""},
                   {".", ""},
                   {"a/b/", "a"},
                   {"a/./b", "a"},
                   {"./a", "."},
                   {"C:a", "C:"},
                   {R"(\\server\share\a)", R"(\\server\share\)"},
                   {R"(\\?\C:\a\b)", R"(C:\a)"},
                   {R"(\\?\C:\a)", R"(C:\)"},
                   {R"(\\?\C:\con\b)", R"(\\?\C:\con)"},
                   {R"(C:\)", kNoParent},
                   {"C:", kNoParent},
                   {"", kNoParent},
                   {"/", kNoParent},
                   {R"(\\server\share)", kNoParent},
                   {R"(\\server\share\)", kNoParent},
                   {R"(\\?\C:\)", kNoParent},
                   {R"(\\.\pipe)", kNoParent},
               },
               path_text::dirname);
}

TEST(WindowsPathText, Extname) {
  // The text after the last dot of the last component, without the dot; a name whose only dot is
  // its first character (".bashrc") has none, but "..x" gives "x", and "." or ".." components have
  // none.
  check_single(kWin,
               {
                   {"archive.tar.gz", "gz"},
                   {"name.", ""},
                   {R"(C:\a\b.txt)", "txt"},
                   {"a.txt/", "txt"},
                   {"..x", "x"},
                   {".bashrc", kNoExtension},
                   {R"(C:\dir.d\file)", kNoExtension},
                   {"a/..", kNoExtension},
                   {"a/.", kNoExtension},
                   {"..", kNoExtension},
                   {"", kNoExtension},
                   {R"(C:\)", kNoExtension},
                   {"C:", kNoExtension},
               },
               path_text::extname);
}

TEST(WindowsPathText, Basename) {
  // ext is removed once and only as a suffix: "a.txt.txt" with ".txt" gives "a.txt", a suffix
  // equal to the whole name leaves "", and an empty or non-matching ext changes nothing.
  check_basename(kWin, {
                           {R"(C:\a\b.txt)", ".txt", "b"},
                           {R"(C:\a\b.txt)", "b.txt", ""},
                           {R"(C:\a\b.txt)", ".md", "b.txt"},
                           {R"(C:\a\b.txt)", "txt", "b."},
                           {R"(C:\a\b.txt)", std::nullopt, "b.txt"},
                           {R"(C:\a\b.txt)", "", "b.txt"},
                           {"a.txt.txt", ".txt", "a.txt"},
                           {"a/.", std::nullopt, "a"},
                           {"dir/", std::nullopt, "dir"},
                           {R"(\\?\C:\x/y)", std::nullopt, "x/y"},
                           {"", std::nullopt, kNoBasename},
                           {R"(C:\)", std::nullopt, kNoBasename},
                           {"a/..", ".", kNoBasename},
                           {R"(\\server\share)", std::nullopt, kNoBasename},
                       });
}

TEST(WindowsPathText, IsAbsolute) {
  // True only with a prefix and a root: a drive root, any verbatim prefix, or a share with both
  // server and share. A rooted "\x", a bare drive and "\\server" alone are not.
  check_absolute(kWin, {
                           {R"(C:\x)", true},
                           {"C:/x", true},
                           {R"(\\?\C:\x)", true},
                           {R"(\\?\name)", true},
                           {R"(\\?\UNC\server\share)", true},
                           {R"(\\server\share)", true},
                           {"//server/share/x", true},
                           {R"(\\.\COM1)", true},
                           {R"(\x)", false},
                           {"C:x", false},
                           {"C:", false},
                           {"x", false},
                           {"", false},
                           {R"(\\server)", false},
                       });
}

TEST(WindowsPathText, AppendRule) {
  // A separator is added unless the base is empty, ends in one or is a bare drive; a rooted path
  // keeps only the base's prefix ("\\srv\sh\a" + "/b" gives "\\srv\sh/b"), and a path with its own
  // prefix replaces the base.
  const std::vector<AppendCase> cases = {
      {R"(C:\a)", "b", R"(C:\a\b)"},
      {R"(C:\a\)", "b", R"(C:\a\b)"},
      {"C:/a/", "b", "C:/a/b"},
      {"C:", "b", "C:b"},
      {"", "b", "b"},
      {"a", "", R"(a\)"},
      {R"(C:\a)", R"(\b)", R"(C:\b)"},
      {R"(\\srv\sh\a)", "/b", R"(\\srv\sh/b)"},
      {"a", R"(\b)", R"(\b)"},
      {R"(C:\a)", "D:b", "D:b"},
      {R"(C:\a)", R"(D:\b)", R"(D:\b)"},
      {R"(C:\a)", R"(\\?\x)", R"(\\?\x)"},
  };
  for (const AppendCase& c : cases) {
    EXPECT_EQ(path_text::append(kWin, c.base, c.path), c.expected)
        << "base: " << c.base << " path: " << c.path;
  }
}

TEST(WindowsPathText, VerbatimSimplification) {
  // The verbatim prefix "\\?\" followed by drive C and its root, 7 units long.
  const std::string v = R"(\\?\C:\)";
  // The root and prefix take 7 units, so the whole-path limit (under 261)
  // decides before the 255-unit name limit can.
  const std::string long_name(253, 'n');
  const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
  std::string emoji_126;
  for (int i = 0; i < 126; ++i) emoji_126 += emoji;  // 259 units in all, 511 bytes
  const std::string emoji_127 = emoji_126 + emoji;   // 261 units
  std::string accented_200;
  for (int i = 0; i < 200; ++i) accented_200 += "\xC3\xA9";  // 200 units, 400 bytes
  // The whole path must stay under 261 UTF-16 units: 7 + 200 + 1 + 52 = 260.
  const std::string at_limit = v + std::string(200, 'a') + "\\" + std::string(52, 'b');
  // 261 units, one over the limit, so the prefix stays.
  const std::string over_limit = at_limit + "b";

  // Lengths count UTF-16 units, not bytes: accented_200 is 400 bytes but 207 units with the
  // prefix, so it is simplified.
  const std::vector<Case> cases = {
      {v + R"(Users\x)", R"(C:\Users\x)"},
      {R"(\\?\c:\x)", R"(c:\x)"},
      {v, R"(C:\)"},
      {v + ".con", R"(C:\.con)"},
      {v + "COM10", R"(C:\COM10)"},
      {v + "conx", R"(C:\conx)"},
      {v + long_name, "C:\\" + long_name},
      {v + emoji_126, "C:\\" + emoji_126},
      {v + accented_200, "C:\\" + accented_200},
      {at_limit, at_limit.substr(4)},
      // Kept: not a verbatim drive with a root.
      {R"(\\?\C:)", R"(\\?\C:)"},
      {R"(\\?\UNC\server\share\x)", R"(\\?\UNC\server\share\x)"},
      {R"(\\?\name\x)", R"(\\?\name\x)"},
      {"//?/C:/x", "//?/C:/x"},
      {R"(C:\x)", R"(C:\x)"},
      // Kept: "." and ".." mean something else without the prefix.
      {v + R"(a\..\b)", v + R"(a\..\b)"},
      {v + R"(a\.\b)", v + R"(a\.\b)"},
      // Kept: device names, also with an extension, spaces or another case.
      {v + "CON", v + "CON"},
      {v + R"(x\con.txt)", v + R"(x\con.txt)"},
      {v + "Com1 .log", v + "Com1 .log"},
      {v + "lpt9", v + "lpt9"},
      {v + "nul.tar.gz", v + "nul.tar.gz"},
      // Kept: names the system would not accept as written.
      {v + "a?b", v + "a?b"},
      {v + "a:b", v + "a:b"},
      {v + "a/b", v + "a/b"},
      {v + "a*b", v + "a*b"},
      {v + "a\"b", v + "a\"b"},
      {v + "a<b", v + "a<b"},
      {v + "a|b", v + "a|b"},
      {v + "a.", v + "a."},
      {v + "a ", v + "a "},
      {v + "a\x01"
           "b",
       v + "a\x01"
           "b"},
      {v + long_name + "nnn", v + long_name + "nnn"},
      {v + emoji_127, v + emoji_127},
      {over_limit, over_limit},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_text::simplify_verbatim(kWin, c.path), c.expected) << "path: " << c.path;
  }
}

TEST(WindowsPathText, AppendInsideKeepsThePathInTheFolder) {
  // Each component lands under the folder: ".." becomes "_up_", a root or any prefix becomes
  // "_root_", and "." is dropped. "D:rel" loses its drive with no marker, while "./C:evil" keeps
  // "C:evil" as a plain name; "" and "." give the folder plus a separator.
  const std::string folder = R"(C:\Program Files\Norve)";
  const std::vector<Case> cases = {
      {"../x/./y", folder + R"(\_up_\x\y)"},
      {R"(\etc)", folder + R"(\_root_\etc)"},
      {R"(C:\abs)", folder + R"(\_root_\abs)"},
      {"D:rel", folder + R"(\rel)"},
      {R"(\\server\share\f)", folder + R"(\_root_\f)"},
      {"./C:evil", folder + R"(\C:evil)"},
      // A verbatim name keeps its slashes, which separate again behind the
      // folder: they are taken apart like components.
      {R"(\\?\C:\x/../../y)", folder + R"(\_root_\x\_up_\_up_\y)"},
      {R"(\\?\C:\a/.//b/)", folder + R"(\_root_\a\b)"},
      {"a/b", folder + R"(\a\b)"},
      {"", folder + "\\"},
      {".", folder + "\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_text::append_inside(kWin, folder, c.path), c.expected) << "path: " << c.path;
  }
}

TEST(WindowsPathText, SeparatorAndDelimiter) {
  // These two strings are the ones path_plugin_script receives in the plugin tests.
  EXPECT_EQ(path_text::separator(kWin), "\\");
  EXPECT_EQ(path_text::delimiter(kWin), ";");
}

// ---------------------------------------------------------------------------
// POSIX flavour

TEST(PosixPathText, Normalize) {
  // The backslash is an ordinary character, repeated slashes collapse to one, and ".." above the
  // root is dropped: "/a/../.." gives "/".
  check_single(kPosix,
               {
                   {"a/./b/../c/", "a/c/"},
                   {".", "."},
                   {"..", ".."},
                   {"", ""},
                   {"/", "//"},
                   {"a/..", ""},
                   {"a/../", "/"},
                   {"/a/../..", "/"},
                   {"../a", "a"},
                   {"./a", "a"},
                   {"//a//b", "/a/b"},
                   {"/a/b/", "/a/b/"},
                   // The backslash is an ordinary character here.
                   {R"(a\b)", R"(a\b)"},
                   {R"(a\)", R"(a\)"},
                   {R"(C:\x\..)", R"(C:\x\..)"},
               },
               path_text::normalize);
}

TEST(PosixPathText, Join) {
  // A later absolute element does not replace: "/a", "/b" gives "/a/b"; a trailing backslash
  // counts as part of a name, so another "/" is added.
  const std::vector<ListCase> cases = {
      {{"a", "b/", "", "c"}, "a/b/c"}, {{}, "."},          {{"a", ".."}, "."},
      {{"/a", "/b"}, "/a/b"},          {{"/", "x"}, "/x"}, {{".", "./"}, "."},
      {{R"(a\)", "b"}, R"(a\/b)"},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(path_text::join(kPosix, c.paths), c.expected) << show(c.paths);
  }
}

TEST(PosixPathText, Resolve) {
  struct ResolveCase {
    std::vector<std::string> paths;
    std::string expected;
  };
  // An absolute element replaces everything before it: "a", "/etc", "x" gives "/etc/x".
  const std::vector<ResolveCase> cases = {
      {{}, "/home/u"},     {{"a", "../b"}, "/home/u/b"}, {{"a", "/etc", "x"}, "/etc/x"},
      {{"../../.."}, "/"}, {{".", "a/"}, "/home/u/a"},   {{R"(C:\x)"}, R"(/home/u/C:\x)"},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(path_text::resolve(kPosix, "/home/u", c.paths), c.expected) << show(c.paths);
  }
  // A trailing slash on the current directory adds no second separator.
  EXPECT_EQ(path_text::resolve(kPosix, "/home/u/", {"x"}), "/home/u/x");
}

TEST(PosixPathText, Dirname) {
  // "C:\x" is one relative name, so its parent is ""; "//a" has the parent "/".
  check_single(kPosix,
               {
                   {"/a/b", "/a"},
                   {"/a", "/"},
                   {"//a", "/"},
                   {"a", ""},
                   {"a/b/", "a"},
                   {"a/./b", "a"},
                   {"./a", "."},
                   {".", ""},
                   {"..", ""},
                   {R"(C:\x)", ""},
                   {"/", kNoParent},
                   {"//", kNoParent},
                   {"", kNoParent},
               },
               path_text::dirname);
}

TEST(PosixPathText, Extname) {
  check_single(kPosix,
               {
                   {"a.tar.gz", "gz"},
                   {"name.", ""},
                   {"/a/b.c/", "c"},
                   {".bashrc", kNoExtension},
                   {"/a/..", kNoExtension},
                   {"a/.", kNoExtension},
                   {"..", kNoExtension},
                   {"", kNoExtension},
                   {"/", kNoExtension},
               },
               path_text::extname);
}

TEST(PosixPathText, Basename) {
  // A backslash stays inside the name, so "a/b\c" ends in "b\c".
  check_basename(kPosix, {
                             {"/a/b.txt", ".txt", "b"},
                             {"/a/b.txt", std::nullopt, "b.txt"},
                             {"a/.", std::nullopt, "a"},
                             {R"(a/b\c)", std::nullopt, R"(b\c)"},
                             {"/", std::nullopt, kNoBasename},
                             {"", std::nullopt, kNoBasename},
                             {".", std::nullopt, kNoBasename},
                         });
}

TEST(PosixPathText, IsAbsolute) {
  // Only a leading "/" makes a path absolute; drive and backslash forms are relative.
  check_absolute(kPosix, {
                             {"/x", true},
                             {"//x", true},
                             {"/", true},
                             {"x", false},
                             {"./x", false},
                             {"", false},
                             {R"(C:\x)", false},
                             {R"(\x)", false},
                         });
}

TEST(PosixPathText, AppendRuleAndInside) {
  const std::vector<AppendCase> cases = {
      {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"", "b", "b"},
      {"/a", "/b", "/b"},  {"/a", "", "/a/"},    {"C:", "b", "C:/b"},
  };
  for (const AppendCase& c : cases) {
    EXPECT_EQ(path_text::append(kPosix, c.base, c.path), c.expected)
        << "base: " << c.base << " path: " << c.path;
  }
  EXPECT_EQ(path_text::append_inside(kPosix, "/opt/norve", "../x/./y"), "/opt/norve/_up_/x/y");
  EXPECT_EQ(path_text::append_inside(kPosix, "/opt/norve", "/etc/passwd"),
            "/opt/norve/_root_/etc/passwd");
}

TEST(PosixPathText, VerbatimTextIsLeftAlone) {
  // Under POSIX simplify_verbatim returns the text unchanged.
  EXPECT_EQ(path_text::simplify_verbatim(kPosix, R"(\\?\C:\x)"), R"(\\?\C:\x)");
  EXPECT_EQ(path_text::separator(kPosix), "/");
  EXPECT_EQ(path_text::delimiter(kPosix), ":");
}

}  // namespace
}  // namespace norve
