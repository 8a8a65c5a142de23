#pragma once
// The user's well-known folders.
#include <optional>
#include <string>

namespace norve::platform {

enum class KnownFolder {
  kAudio,
  kCache,
  kConfig,
  kData,
  kLocalData,
  kDocument,
  kDownload,
  kPicture,
  kPublic,
  kVideo,
  kResource,
  kTemp,
  kDesktop,
  kExecutable,
  kFont,
  kHome,
  kRuntime,
  kTemplate,
};

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // The folder's absolute path, or nothing when the system cannot give it.
  virtual std::optional<std::string> known_folder(KnownFolder folder) const = 0;
};

}  // namespace norve::platform
