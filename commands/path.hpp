#pragma once
// The "path" command family: where the user's well-known folders are, and
// the path-text helpers of commands/path_text.hpp for the page.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/path_text.hpp"
#include "platform/known_folders.hpp"
#include "runtime/args.hpp"
#include "runtime/plugin.hpp"

namespace norve {

// The well-known folders by the numbers the page passes as "directory".
enum class BaseDirectory : std::uint16_t {
  kAudio = 1,
  kCache = 2,
  kConfig = 3,
  kData = 4,
  kLocalData = 5,
  kDocument = 6,
  kDownload = 7,
  kPicture = 8,
  kPublic = 9,
  kVideo = 10,
  kResource = 11,
  kTemp = 12,
  kAppConfig = 13,
  kAppData = 14,
  kAppLocalData = 15,
  kAppCache = 16,
  kAppLog = 17,
  kDesktop = 18,
  kExecutable = 19,
  kFont = 20,
  kHome = 21,
  kRuntime = 22,
  kTemplate = 23,
};

// Reads the argument `key` as a BaseDirectory. Throws ArgError with the
// reader's wording for a missing key, a bytes body and a value that is not a
// u16 ("invalid type: ..., expected u16", "invalid value: integer `-1`,
// expected u16"), and with "invalid value: {n}, expected one of: 1, 2, ...,
// 23" for a u16 outside 1 to 23.
BaseDirectory read_base_directory(const Args& args, std::string_view key = "directory");

// The text of the "unknown path" failure.
inline constexpr std::string_view kUnknownPath = "unknown path";

// The folder `directory` stands for, with `path` appended when given, and
// verbatim-simplified. The App* folders are Config, Data, LocalData and
// Cache joined with `identifier` (AppLog: LocalData, `identifier`, "logs");
// for Resource, `path` is first rebuilt so that it stays inside the folder.
// Throws PathError(kUnknownPath) for a folder that `folders` cannot give.
std::string resolve_directory(PathFlavour flavour, const platform::KnownFolders& folders,
                              std::string_view identifier, BaseDirectory directory,
                              const std::optional<std::string>& path);

// The process's current directory. Throws std::runtime_error whose what() is
// the system's error text followed by " (os error {code})".
using CurrentDirSource = std::function<std::string()>;
std::string process_current_dir();

// The family "path" with its eight commands: resolve_directory, resolve,
// normalize, join, dirname, extname, basename and is_absolute. Each answers
// synchronously with one JSON value or an error string. `folders` is asked on
// every call and must outlive the family. Its page script defines the
// flavour's separator and delimiter ("/" and ":" for POSIX).
std::shared_ptr<Plugin> make_path_plugin(PathFlavour flavour, std::string identifier,
                                         const platform::KnownFolders& folders,
                                         CurrentDirSource current_dir = process_current_dir);

}  // namespace norve
