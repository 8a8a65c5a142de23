/*
 * Serves the page's "path" commands: it maps directory numbers to the system's folders and exposes
 * the path-text helpers as commands. `make_path_plugin` registers eight handlers on a
 * CommandTable. Each handler runs through `answer`, which parses the arguments, computes one JSON
 * value, and resolves or rejects the call. `resolve_directory` asks the injected KnownFolders for
 * the base folder on every call, then appends the identifier, "logs" for the log folder, and the
 * caller's path. The "resolve" command takes its base from the injected current-directory source.
 */
#include "commands/path.hpp"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/script_builder.hpp"
#include "runtime/utf8.hpp"

namespace norve {

namespace {

// These bounds match the BaseDirectory enumerators 1 to 23. Both the range check and the error
// message's list are built from them.
constexpr std::uint16_t kFirstDirectory = 1;
constexpr std::uint16_t kLastDirectory = 23;

// Produces "1, 2, ..., 23" for the out-of-range error message.
std::string directory_numbers() {
  std::string list;
  for (unsigned n = kFirstDirectory; n <= kLastDirectory; ++n) {
    if (!list.empty()) list += ", ";
    list += std::to_string(n);
  }
  return list;
}

// The system's own folder behind a directory number; the App* numbers
// return the folder they are built on.
platform::KnownFolder base_folder(BaseDirectory directory) {
  using platform::KnownFolder;
  switch (directory) {
    case BaseDirectory::kAudio:
      return KnownFolder::kAudio;
    case BaseDirectory::kCache:
    case BaseDirectory::kAppCache:
      return KnownFolder::kCache;
    case BaseDirectory::kConfig:
    case BaseDirectory::kAppConfig:
      return KnownFolder::kConfig;
    case BaseDirectory::kData:
    case BaseDirectory::kAppData:
      return KnownFolder::kData;
    case BaseDirectory::kLocalData:
    case BaseDirectory::kAppLocalData:
    // AppLog shares LocalData's base; `resolve_directory` then adds the identifier and "logs".
    case BaseDirectory::kAppLog:
      return KnownFolder::kLocalData;
    case BaseDirectory::kDocument:
      return KnownFolder::kDocument;
    case BaseDirectory::kDownload:
      return KnownFolder::kDownload;
    case BaseDirectory::kPicture:
      return KnownFolder::kPicture;
    case BaseDirectory::kPublic:
      return KnownFolder::kPublic;
    case BaseDirectory::kVideo:
      return KnownFolder::kVideo;
    case BaseDirectory::kResource:
      return KnownFolder::kResource;
    case BaseDirectory::kTemp:
      return KnownFolder::kTemp;
    case BaseDirectory::kDesktop:
      return KnownFolder::kDesktop;
    case BaseDirectory::kExecutable:
      return KnownFolder::kExecutable;
    case BaseDirectory::kFont:
      return KnownFolder::kFont;
    case BaseDirectory::kHome:
      return KnownFolder::kHome;
    case BaseDirectory::kRuntime:
      return KnownFolder::kRuntime;
    case BaseDirectory::kTemplate:
      return KnownFolder::kTemplate;
  }
  return KnownFolder::kHome;  // not reached: every number is listed above
}

// Relies on the App* enumerators being the contiguous numbers 13 to 17; renumbering them would
// break this test.
bool is_app_folder(BaseDirectory directory) {
  return directory >= BaseDirectory::kAppConfig && directory <= BaseDirectory::kAppLog;
}

// Runs one command: reads its arguments, computes the reply and answers the
// call once, turning argument and path failures into error replies.
template <class Compute>
void answer(Invocation& inv, const char* command, Compute compute) {
  // The Args are built inside the try, so a malformed body is rejected like any other failure.
  try {
    Args args(inv.call.body, command);
    inv.responder.resolve(compute(args));
  } catch (const std::exception& e) {
    // ArgError and PathError carry the page's text; anything else is
    // answered the same way rather than left to escape the dispatch.
    inv.responder.reject(e.what());
  }
}

}  // namespace

// `get` throws for a missing key or a value that is not a u16. After that, 0 and 24 fail the range
// check while 13 gives `kAppConfig`.
BaseDirectory read_base_directory(const Args& args, std::string_view key) {
  const auto n = args.get<std::uint16_t>(key);
  if (n < kFirstDirectory || n > kLastDirectory) {
    throw args.error(
        key, "invalid value: " + std::to_string(n) + ", expected one of: " + directory_numbers());
  }
  // The cast is valid because every number from 1 to 23 names an enumerator.
  return static_cast<BaseDirectory>(n);
}

std::string resolve_directory(PathFlavour flavour, const platform::KnownFolders& folders,
                              std::string_view identifier, BaseDirectory directory,
                              const std::optional<std::string>& path) {
  // Asked on every call: folders may move while the program runs.
  std::optional<std::string> folder = folders.known_folder(base_folder(directory));
  if (!folder) throw PathError(std::string(kUnknownPath));
  std::string out = std::move(*folder);
  // For AppLog the result is the LocalData folder, then `identifier`, then "logs"; the other App*
  // folders stop after `identifier`.
  if (is_app_folder(directory)) {
    out = path_text::append(flavour, out, identifier);
    if (directory == BaseDirectory::kAppLog) out = path_text::append(flavour, out, "logs");
  }
  if (path) {
    // Resource uses `append_inside` so the caller's path is rebuilt to stay within the resource
    // folder; all other folders append it as given.
    out = directory == BaseDirectory::kResource ? path_text::append_inside(flavour, out, *path)
                                                : path_text::append(flavour, out, *path);
  }
  return path_text::simplify_verbatim(flavour, out);
}

std::string process_current_dir() {
  std::error_code ec;
  // The error_code overload reports failure through `ec` instead of throwing, so the message and
  // code can be worded below.
  std::filesystem::path dir = std::filesystem::current_path(ec);
  if (ec) {
    throw std::runtime_error(utf8_lossy(ec.message()) + " (os error " + std::to_string(ec.value()) +
                             ")");
  }
  return dir.string();
}

std::shared_ptr<Plugin> make_path_plugin(PathFlavour flavour, std::string identifier,
                                         const platform::KnownFolders& folders,
                                         CurrentDirSource current_dir) {
  auto table = std::make_shared<CommandTable>(
      "path", path_plugin_script(path_text::separator(flavour), path_text::delimiter(flavour)));

  table->on("resolve_directory",
            [flavour, identifier = std::move(identifier), &folders](Invocation& inv) {
              answer(inv, "resolve_directory", [&](const Args& args) {
                BaseDirectory directory = read_base_directory(args);
                auto path = args.get_optional<std::string>("path");
                return Json(resolve_directory(flavour, folders, identifier, directory, path));
              });
            });

  // An empty `current_dir` function is not refused here; it turns into an error reply when
  // "resolve" is called.
  table->on("resolve", [flavour, current_dir = std::move(current_dir)](Invocation& inv) {
    answer(inv, "resolve", [&](const Args& args) {
      auto paths = args.get<std::vector<std::string>>("paths");
      std::string cwd;
      try {
        // Any exception from the source, an empty source included, is rewrapped as PathError
        // prefixed "failed to read current dir: ".
        if (!current_dir) throw std::runtime_error("no current directory source");
        cwd = current_dir();
      } catch (const std::exception& e) {
        throw PathError(std::string("failed to read current dir: ") + e.what());
      }
      return Json(path_text::resolve(flavour, cwd, paths));
    });
  });

  table->on("normalize", [flavour](Invocation& inv) {
    answer(inv, "normalize", [&](const Args& args) {
      return Json(path_text::normalize(flavour, args.get<std::string>("path")));
    });
  });

  table->on("join", [flavour](Invocation& inv) {
    answer(inv, "join", [&](const Args& args) {
      return Json(path_text::join(flavour, args.get<std::vector<std::string>>("paths")));
    });
  });

  table->on("dirname", [flavour](Invocation& inv) {
    answer(inv, "dirname", [&](const Args& args) {
      return Json(path_text::dirname(flavour, args.get<std::string>("path")));
    });
  });

  table->on("extname", [flavour](Invocation& inv) {
    answer(inv, "extname", [&](const Args& args) {
      return Json(path_text::extname(flavour, args.get<std::string>("path")));
    });
  });

  table->on("basename", [flavour](Invocation& inv) {
    answer(inv, "basename", [&](const Args& args) {
      auto path = args.get<std::string>("path");
      auto ext = args.get_optional<std::string>("ext");
      // The string_view points into the local `ext`, which lives until `basename` returns.
      return Json(path_text::basename(flavour, path,
                                      ext ? std::optional<std::string_view>(*ext) : std::nullopt));
    });
  });

  table->on("is_absolute", [flavour](Invocation& inv) {
    answer(inv, "is_absolute", [&](const Args& args) {
      return Json(path_text::is_absolute(flavour, args.get<std::string>("path")));
    });
  });

  return table;
}

}  // namespace norve
