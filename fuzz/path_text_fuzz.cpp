// The path-text algorithms of both flavours. The input is cut at '\n' into
// up to eight pieces: the first is the path, the second the base, folder or
// extension that some functions take, and all of them together the list
// that join and resolve take. Every public function runs on them, and the
// results are checked against the properties the functions promise.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/path_text.hpp"
#include "fuzz_check.hpp"

namespace {

using norve::PathFlavour;
using norve::fuzz::check;
using norve::fuzz::is_utf8;
namespace pt = norve::path_text;

// The result, or nothing when the function refused the path (PathError is
// how the path functions fail by design).
std::optional<std::string> outcome(const std::function<std::string()>& run) {
  try {
    return run();
  } catch (const norve::PathError& e) {
    check(is_utf8(e.what()), "path errors are valid UTF-8", e.what());
    return std::nullopt;
  }
}

bool is_separator(PathFlavour flavour, char c) {
  return c == '/' || (flavour == PathFlavour::kWindows && c == '\\');
}

bool is_verbatim(PathFlavour flavour, std::string_view path) {
  return flavour == PathFlavour::kWindows && path.starts_with(R"(\\?\)");
}

// append_inside keeps the path inside the folder: the part added after the
// folder is relative and has no ".." however the result is read.
void check_inside(PathFlavour flavour, std::string_view folder, std::string_view path) {
  std::string out = pt::append_inside(flavour, folder, path);
  check(out.starts_with(folder), "append_inside starts with the folder", out);
  std::string_view added = std::string_view(out).substr(folder.size());
  // No separator after one that the folder ends with, or after a bare drive.
  const bool bare_drive =
      flavour == PathFlavour::kWindows && folder.size() == 2 && folder[1] == ':' &&
      ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
  if (!folder.empty() && !is_separator(flavour, folder.back()) && !bare_drive && !added.empty()) {
    check(is_separator(flavour, added.front()), "a separator follows the folder", out);
    added.remove_prefix(1);
  }
  check(added.empty() || !is_separator(flavour, added.front()), "the added part has no root", out);
  std::size_t start = 0;
  while (start <= added.size()) {
    std::size_t end = start;
    while (end < added.size() && !is_separator(flavour, added[end])) ++end;
    check(added.substr(start, end - start) != "..", "the added part never climbs out", out);
    start = end + 1;
  }
}

void run(PathFlavour flavour, const std::vector<std::string>& pieces, bool valid) {
  const std::string& path = pieces[0];
  const std::string second = pieces.size() > 1 ? pieces[1] : std::string();
  auto text_check = [valid](const std::optional<std::string>& out, std::string_view what,
                            bool always) {
    if (out && (always || valid)) check(is_utf8(*out), what, *out);
  };

  const bool absolute = pt::is_absolute(flavour, path);
  std::string appended = pt::append(flavour, second, path);
  text_check(appended, "append gives valid UTF-8", false);
  if (absolute) check(appended == path, "an absolute path replaces the base", appended);
  text_check(pt::append(flavour, path, second), "append gives valid UTF-8", false);

  text_check(pt::simplify_verbatim(flavour, path), "simplify_verbatim gives valid UTF-8", true);

  std::string normalized = pt::normalize(flavour, path);
  text_check(normalized, "normalize gives valid UTF-8", true);
  // A POSIX result without "." or ".." or repeated or trailing separators
  // (everything but those two texts and results that keep a trailing "/")
  // reads back as itself.
  if (flavour == PathFlavour::kPosix && valid && !normalized.empty() && normalized != "." &&
      normalized != ".." && normalized.back() != '/') {
    check(pt::normalize(flavour, normalized) == normalized, "normalized text is stable",
          normalized);
  }

  std::string joined = pt::join(flavour, pieces);
  text_check(joined, "join gives valid UTF-8", true);
  check(!joined.empty(), "join never gives the empty string");

  const std::vector<std::string> rest(pieces.begin() + 1, pieces.end());
  std::string resolved = pt::resolve(flavour, path, rest);
  text_check(resolved, "resolve gives valid UTF-8", true);
  if (flavour == PathFlavour::kPosix && absolute) {
    check(pt::is_absolute(flavour, resolved), "resolving from an absolute folder stays absolute",
          resolved);
  }

  auto dir = outcome([&] { return pt::dirname(flavour, path); });
  text_check(dir, "dirname gives valid UTF-8", true);
  if (dir && valid) {
    bool prefix = path.starts_with(*dir) || (is_verbatim(flavour, path) &&
                                             std::string_view(path).substr(4).starts_with(*dir));
    check(prefix, "the parent is the start of the path", *dir);
  }

  auto base = outcome([&] { return pt::basename(flavour, path); });
  auto ext = outcome([&] { return pt::extname(flavour, path); });
  auto base_without = outcome([&] { return pt::basename(flavour, path, second); });
  text_check(base, "basename gives valid UTF-8", true);
  text_check(ext, "extname gives valid UTF-8", true);
  text_check(base_without, "basename gives valid UTF-8", true);
  check(base.has_value() == base_without.has_value(),
        "ext does not decide whether there is a name");
  if (!base) check(!ext, "a path without a file name has no extension");
  if (base && valid) {
    for (char c : *base) {
      check(!is_separator(flavour, c) || (c == '/' && is_verbatim(flavour, path)),
            "a file name holds no separator", *base);
    }
    if (ext) check(base->ends_with("." + *ext), "the extension ends the file name", *base);
    std::string expected = *base;
    if (expected.ends_with(second)) expected.resize(expected.size() - second.size());
    check(*base_without == expected, "basename removes ext once from the end", *base_without);
  }

  // A folder from the input when there is one, else a typical one.
  std::string folder = second;
  if (folder.empty()) {
    folder = flavour == PathFlavour::kWindows ? R"(C:\Program Files\Norve)" : "/usr/lib/norve";
  }
  if (valid) {
    check_inside(flavour, folder, path);
  } else {
    pt::append_inside(flavour, folder, path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> pieces = norve::fuzz::pieces(norve::fuzz::as_text(data, size), 8);
  bool valid = true;
  for (const auto& piece : pieces) valid = valid && is_utf8(piece);
  run(PathFlavour::kWindows, pieces, valid);
  run(PathFlavour::kPosix, pieces, valid);
  return 0;
}
