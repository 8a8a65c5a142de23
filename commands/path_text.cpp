#include "commands/path_text.hpp"

#include <array>
#include <cstddef>

#include "runtime/utf8.hpp"

namespace norve::path_text {

namespace {

// ---------------------------------------------------------------------------
// Components

enum class PrefixKind { kNone, kVerbatim, kVerbatimUnc, kVerbatimDisk, kDevice, kUnc, kDisk };

enum class Kind { kPrefix, kRoot, kCurrent, kParent, kName };

struct Component {
  Kind kind;
  std::string_view text;
  std::size_t offset;  // where the component starts in the path
};

// One path split into its components, with the positions that cutting it
// back (dirname, "..") needs.
struct SplitPath {
  PathFlavour flavour = PathFlavour::kPosix;
  std::string_view text;
  PrefixKind prefix = PrefixKind::kNone;
  std::size_t prefix_len = 0;
  bool physical_root = false;  // a separator right after the prefix
  // Length of the part before the first body component: prefix, root and a
  // leading "." that the text keeps.
  std::size_t body_start = 0;
  std::vector<Component> components;

  bool verbatim() const {
    return prefix == PrefixKind::kVerbatim || prefix == PrefixKind::kVerbatimUnc ||
           prefix == PrefixKind::kVerbatimDisk;
  }
  // Every prefix but a bare drive stands for a root of its own.
  bool has_root() const {
    return physical_root || (prefix != PrefixKind::kNone && prefix != PrefixKind::kDisk);
  }
  // Verbatim paths are separated by the backslash alone.
  bool is_sep(char c) const {
    if (flavour == PathFlavour::kPosix) return c == '/';
    return verbatim() ? c == '\\' : (c == '\\' || c == '/');
  }
  const Component* last() const { return components.empty() ? nullptr : &components.back(); }
};

bool is_any_sep(PathFlavour flavour, char c) {
  return c == '/' || (flavour == PathFlavour::kWindows && c == '\\');
}

bool ends_with_sep(PathFlavour flavour, std::string_view text) {
  return !text.empty() && is_any_sep(flavour, text.back());
}

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool starts_with_drive(std::string_view s) {
  return s.size() >= 2 && is_drive_letter(s[0]) && s[1] == ':';
}

// Length of the text up to the first separator; inside verbatim prefixes
// only the backslash separates.
std::size_t until_sep(std::string_view s, bool verbatim) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' || (!verbatim && s[i] == '/')) return i;
  }
  return s.size();
}

struct Prefix {
  PrefixKind kind = PrefixKind::kNone;
  std::size_t length = 0;
};

// The Windows prefix at the start of `p`, if any.
Prefix windows_prefix(std::string_view p) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (p.size() >= 2 && sep(p[0]) && sep(p[1])) {
    if (p.substr(0, 4) == R"(\\?\)") {
      std::string_view rest = p.substr(4);
      if (rest.substr(0, 4) == R"(UNC\)") {
        // \\?\UNC\server\share
        std::string_view after = rest.substr(4);
        std::size_t server = until_sep(after, true);
        std::size_t share = server < after.size() ? until_sep(after.substr(server + 1), true) : 0;
        return {PrefixKind::kVerbatimUnc, 8 + server + (share > 0 ? 1 + share : 0)};
      }
      // \\?\C: exactly (followed by nothing or a backslash), else \\?\name
      if (starts_with_drive(rest) && (rest.size() == 2 || rest[2] == '\\')) {
        return {PrefixKind::kVerbatimDisk, 6};
      }
      return {PrefixKind::kVerbatim, 4 + until_sep(rest, true)};
    }
    if (p.size() >= 4 && p[2] == '.' && sep(p[3])) {
      // \\.\device
      return {PrefixKind::kDevice, 4 + until_sep(p.substr(4), false)};
    }
    // \\server\share, both parts non-empty; anything less is no prefix.
    std::string_view rest = p.substr(2);
    std::size_t server = until_sep(rest, false);
    if (server == 0 || server == rest.size()) return {};
    std::size_t share = until_sep(rest.substr(server + 1), false);
    if (share == 0) return {};
    return {PrefixKind::kUnc, 2 + server + 1 + share};
  }
  if (starts_with_drive(p)) return {PrefixKind::kDisk, 2};
  return {};
}

// Splits what follows the prefix: the root, a leading ".", then the body,
// where runs of separators count as one and "." is dropped (verbatim paths
// keep it).
void split_rest(SplitPath& sp) {
  const std::string_view text = sp.text;
  const std::string_view rest = text.substr(sp.prefix_len);
  sp.physical_root = !rest.empty() && sp.is_sep(rest[0]);

  if (sp.physical_root) {
    sp.components.push_back({Kind::kRoot, rest.substr(0, 1), sp.prefix_len});
  } else if (sp.has_root() && !sp.verbatim()) {
    // Shares and devices are rooted even without a separator of their own.
    sp.components.push_back({Kind::kRoot, {}, sp.prefix_len});
  }

  // A path that begins with "." (alone or before a separator) keeps it as its
  // first component, unless a prefix precedes it.
  const bool leading_dot =
      !sp.has_root() && !rest.empty() && rest[0] == '.' && (rest.size() == 1 || sp.is_sep(rest[1]));
  if (leading_dot && sp.prefix == PrefixKind::kNone) {
    sp.components.push_back({Kind::kCurrent, rest.substr(0, 1), sp.prefix_len});
  }
  sp.body_start = sp.prefix_len + (sp.physical_root ? 1 : 0) + (leading_dot ? 1 : 0);

  std::size_t start = sp.body_start;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !sp.is_sep(text[end])) ++end;
    std::string_view segment = text.substr(start, end - start);
    if (segment == "..") {
      sp.components.push_back({Kind::kParent, segment, start});
    } else if (segment == ".") {
      if (sp.verbatim()) sp.components.push_back({Kind::kCurrent, segment, start});
    } else if (!segment.empty()) {
      sp.components.push_back({Kind::kName, segment, start});
    }
    start = end + 1;
  }
}

SplitPath split_windows(std::string_view text) {
  SplitPath sp;
  sp.flavour = PathFlavour::kWindows;
  sp.text = text;
  Prefix prefix = windows_prefix(text);
  sp.prefix = prefix.kind;
  sp.prefix_len = prefix.length;
  if (prefix.length > 0) {
    sp.components.push_back({Kind::kPrefix, text.substr(0, prefix.length), 0});
  }
  split_rest(sp);
  return sp;
}

SplitPath split_posix(std::string_view text) {
  SplitPath sp;
  sp.flavour = PathFlavour::kPosix;
  sp.text = text;
  split_rest(sp);
  return sp;
}

SplitPath split(PathFlavour flavour, std::string_view text) {
  return flavour == PathFlavour::kWindows ? split_windows(text) : split_posix(text);
}

// True for a body segment that splitting drops.
bool dropped(const SplitPath& sp, std::string_view segment) {
  return segment.empty() || (segment == "." && !sp.verbatim());
}

// The path without its last component, when that is a name, "." or "..":
// the text before it, with the separators and dropped segments that preceded
// it trimmed back to the prefix and root.
std::optional<std::string_view> parent_of(const SplitPath& sp) {
  const Component* last = sp.last();
  if (last == nullptr || last->kind == Kind::kPrefix || last->kind == Kind::kRoot) {
    return std::nullopt;
  }
  std::size_t end = last->offset;
  while (end > sp.body_start) {
    std::size_t sep = end;
    while (sep > sp.body_start && !sp.is_sep(sp.text[sep - 1])) --sep;
    // [sep, end) is the trailing segment; the separator before it, if any,
    // goes with it.
    if (!dropped(sp, sp.text.substr(sep, end - sep))) break;
    end = sep > sp.body_start ? sep - 1 : sep;
  }
  return sp.text.substr(0, end);
}

// The last component when it is a name.
std::optional<std::string_view> file_name(const SplitPath& sp) {
  const Component* last = sp.last();
  if (last == nullptr || last->kind != Kind::kName) return std::nullopt;
  return last->text;
}

bool is_absolute(const SplitPath& sp) {
  if (sp.flavour == PathFlavour::kPosix) return sp.physical_root;
  return sp.has_root() && sp.prefix != PrefixKind::kNone;
}

// ---------------------------------------------------------------------------
// Verbatim simplification

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) units += utf8_next(text, i) >= 0x10000 ? 2 : 1;
  return units;
}

bool is_valid_file_name(std::string_view name) {
  if (name.empty() || utf16_length(name) > 255) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view(R"("*/:<>?\|)").find(c) != std::string_view::npos) return false;
  }
  return name.back() != ' ' && name.back() != '.';
}

// Device names that the system reads into any file name whose part before the
// first full stop, trailing spaces removed, is one of them ("con.txt",
// "Com1 .log").
bool is_device_name(std::string_view name) {
  static constexpr std::array<std::string_view, 22> kDevices = {
      "AUX",  "NUL",  "PRN",  "CON",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::string_view device : kDevices) {
    if (device.size() != stem.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < stem.size() && same; ++i) same = upper(stem[i]) == device[i];
    if (same) return true;
  }
  return false;
}

bool can_drop_verbatim(const SplitPath& sp) {
  if (sp.prefix != PrefixKind::kVerbatimDisk || !sp.physical_root) return false;
  for (const Component& c : sp.components) {
    if (c.kind == Kind::kPrefix || c.kind == Kind::kRoot) continue;
    if (c.kind != Kind::kName || !is_valid_file_name(c.text) || is_device_name(c.text)) {
      return false;
    }
  }
  return utf16_length(sp.text) < 261;
}

std::string simplified(PathFlavour flavour, std::string_view path) {
  if (flavour == PathFlavour::kWindows && can_drop_verbatim(split_windows(path))) {
    return std::string(path.substr(4));
  }
  return std::string(path);
}

// ---------------------------------------------------------------------------
// Normalization

// Removes the last component of `out` when it is a name, "." or "..".
void pop(PathFlavour flavour, std::string& out) {
  if (auto parent = parent_of(split(flavour, out))) out.resize(parent->size());
}

enum class NameStep { kText, kAppend };

// Rebuilds `path` from its components: prefix as written, the root as one
// separator, "." skipped, ".." removing the last name. Names are added as
// text behind a separator (kText), or by the path-append rule (kAppend).
std::string normalized(PathFlavour flavour, std::string_view path, NameStep step) {
  const std::string sep(separator(flavour));
  std::string out;
  for (const Component& c : split(flavour, path).components) {
    switch (c.kind) {
      case Kind::kPrefix:
        out = std::string(c.text);
        break;
      case Kind::kRoot:
        out += sep;
        break;
      case Kind::kCurrent:
        break;
      case Kind::kParent:
        pop(flavour, out);
        break;
      case Kind::kName:
        if (step == NameStep::kAppend) {
          out = append(flavour, out, c.text);
        } else {
          if (!out.empty() && !ends_with_sep(flavour, out)) out += sep;
          out += c.text;
        }
        break;
    }
  }
  return utf8_lossy(simplified(flavour, out));
}

// `path` added to `base` as a relative path.
std::string append_relative(PathFlavour flavour, std::string_view base, std::string_view path) {
  bool need_sep = !base.empty() && !ends_with_sep(flavour, base);
  const SplitPath bs = split(flavour, base);
  if (bs.prefix == PrefixKind::kDisk && bs.prefix_len == base.size()) need_sep = false;
  std::string out(base);
  if (need_sep) out += separator(flavour);
  out += path;
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// The operations

std::string_view separator(PathFlavour flavour) {
  return flavour == PathFlavour::kWindows ? "\\" : "/";
}

std::string_view delimiter(PathFlavour flavour) {
  return flavour == PathFlavour::kWindows ? ";" : ":";
}

bool is_absolute(PathFlavour flavour, std::string_view path) {
  return is_absolute(split(flavour, path));
}

std::string append(PathFlavour flavour, std::string_view base, std::string_view path) {
  const SplitPath ps = split(flavour, path);
  if (is_absolute(ps) || ps.prefix != PrefixKind::kNone) return std::string(path);
  if (ps.has_root()) {
    return std::string(base.substr(0, split(flavour, base).prefix_len)) + std::string(path);
  }
  return append_relative(flavour, base, path);
}

std::string simplify_verbatim(PathFlavour flavour, std::string_view path) {
  return utf8_lossy(simplified(flavour, path));
}

std::string normalize(PathFlavour flavour, std::string_view path) {
  std::string out = normalized(flavour, path, NameStep::kText);
  const bool trailing = ends_with_sep(flavour, path);
  if (!out.empty()) {
    // The trailing separator survives, even behind a root ("/" gives "//").
    if (trailing) out += separator(flavour);
    return out;
  }
  if (path == "." || path == "..") return std::string(path);
  return trailing ? std::string(separator(flavour)) : std::string();
}

std::string join(PathFlavour flavour, const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& p : paths) {
    text += p;
    if (!p.empty() && !ends_with_sep(flavour, p)) text += separator(flavour);
  }
  std::string out = normalized(flavour, text, NameStep::kText);
  return out.empty() ? std::string(".") : out;
}

std::string resolve(PathFlavour flavour, std::string_view current_dir,
                    const std::vector<std::string>& paths) {
  std::string path(current_dir);
  for (const std::string& p : paths) path = append(flavour, path, p);
  return normalized(flavour, path, NameStep::kAppend);
}

std::string dirname(PathFlavour flavour, std::string_view path) {
  auto parent = parent_of(split(flavour, path));
  if (!parent) throw PathError(std::string(kNoParent));
  return simplify_verbatim(flavour, *parent);
}

std::string extname(PathFlavour flavour, std::string_view path) {
  auto name = file_name(split(flavour, path));
  if (!name) throw PathError(std::string(kNoExtension));
  // A name without a full stop, or whose only one leads it, has no extension.
  std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) throw PathError(std::string(kNoExtension));
  return utf8_lossy(name->substr(dot + 1));
}

std::string basename(PathFlavour flavour, std::string_view path,
                     std::optional<std::string_view> ext) {
  auto name = file_name(split(flavour, path));
  if (!name) throw PathError(std::string(kNoBasename));
  std::string_view out = *name;
  if (ext && out.size() >= ext->size() && out.substr(out.size() - ext->size()) == *ext) {
    out.remove_suffix(ext->size());
  }
  return utf8_lossy(out);
}

std::string append_inside(PathFlavour flavour, std::string_view folder, std::string_view path) {
  const std::string sep(separator(flavour));
  std::string relative;
  auto add = [&](std::string_view name) {
    if (!relative.empty()) relative += sep;
    relative += name;
  };
  for (const Component& c : split(flavour, path).components) {
    switch (c.kind) {
      case Kind::kRoot:
        add("_root_");
        break;
      case Kind::kParent:
        add("_up_");
        break;
      case Kind::kName: {
        // A verbatim path keeps "/" inside its names, but the folder is read
        // with "/" as a separator: the pieces between slashes are rebuilt
        // like components, so that "a/../.." cannot climb out either.
        std::string_view name = c.text;
        while (true) {
          std::size_t slash = name.find('/');
          std::string_view piece = name.substr(0, slash);
          if (piece == "..") {
            add("_up_");
          } else if (!piece.empty() && piece != ".") {
            add(piece);
          }
          if (slash == std::string_view::npos) break;
          name.remove_prefix(slash + 1);
        }
        break;
      }
      case Kind::kPrefix:
      case Kind::kCurrent:
        break;
    }
  }
  // Added as a relative path even when its first name reads as a drive
  // ("./C:x"), so that the result stays inside the folder.
  return append_relative(flavour, folder, relative);
}

}  // namespace norve::path_text
