#pragma once
// Path-text algorithms of the path command family, in two flavours.
//
// The Windows flavour splits a path into an optional prefix (drive "C:",
// share "\\server\share", device "\\.\name", verbatim "\\?\..."), an optional
// root separator and components ("." , ".." or a name); both slashes separate
// except inside verbatim paths, and it writes the backslash. The POSIX flavour
// runs the same algorithms over POSIX components: an optional root "/", then
// ".", ".." and names, separated by "/" only; it has no prefixes.
//
// Every function is pure: it looks at its arguments only, touches no file
// system, and returns valid UTF-8 (anything else becomes U+FFFD). Failures
// throw PathError whose what() is the text the page receives.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace norve {

enum class PathFlavour { kWindows, kPosix };

class PathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace path_text {

inline constexpr std::string_view kNoParent = "path does not have a parent";
inline constexpr std::string_view kNoExtension = "path does not have an extension";
inline constexpr std::string_view kNoBasename = "path does not have a basename";

// The separator the flavour writes ("\" or "/") and the path-list delimiter
// (";" or ":").
std::string_view separator(PathFlavour flavour);
std::string_view delimiter(PathFlavour flavour);

// True for a path with a prefix other than a bare drive, or a drive followed
// by a root (Windows); for a path that starts with "/" (POSIX).
bool is_absolute(PathFlavour flavour, std::string_view path);

// The path-append rule: `path` itself when it is absolute or has a prefix;
// the base's prefix followed by `path` when `path` starts with a root but has
// no prefix; otherwise the base, a separator (unless the base is empty, ends
// with a separator or is a bare drive such as "C:"), then `path`.
std::string append(PathFlavour flavour, std::string_view base, std::string_view path);

// Drops the verbatim prefix of "\\?\C:\..." when the rest means the same
// thing without it (only names, each a valid file name that is not a device
// name, and the whole under 261 UTF-16 code units). Returns every other path
// unchanged; the POSIX flavour always does.
std::string simplify_verbatim(PathFlavour flavour, std::string_view path);

// The "normalize" command: "." and ".." resolved lexically, separators made
// uniform, a trailing separator kept.
std::string normalize(PathFlavour flavour, std::string_view path);

// The "join" command: the elements concatenated as text with separators
// between them, then normalized; "." when nothing is left.
std::string join(PathFlavour flavour, const std::vector<std::string>& paths);

// The "resolve" command: each element appended to `current_dir` by the
// path-append rule, then normalized.
std::string resolve(PathFlavour flavour, std::string_view current_dir,
                    const std::vector<std::string>& paths);

// The "dirname" command. Throws PathError(kNoParent).
std::string dirname(PathFlavour flavour, std::string_view path);

// The "extname" command: the text after the last "." of the file name.
// Throws PathError(kNoExtension).
std::string extname(PathFlavour flavour, std::string_view path);

// The "basename" command: the file name, with `ext` removed once from its end
// when given and present. Throws PathError(kNoBasename).
std::string basename(PathFlavour flavour, std::string_view path,
                     std::optional<std::string_view> ext = std::nullopt);

// `path` rebuilt so that it stays inside `folder`, then appended to it: a
// prefix and "." components are dropped, the root becomes the name "_root_"
// and each ".." the name "_up_"; a verbatim name that holds "/" is taken
// apart at the slashes the same way. Not yet simplified.
std::string append_inside(PathFlavour flavour, std::string_view folder, std::string_view path);

}  // namespace path_text
}  // namespace norve
