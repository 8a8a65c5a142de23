#pragma once
// The BundleTypeMarker: which kind of installer packaged this executable.
//
// The marker is a 16-byte record in the writable data section ".norve_bundle"
// (symbol `norve_bundle_type_marker`): a pointer to a 3-byte text and that
// text's length. A packager overwrites the 3 bytes with the code of its
// installer kind. A build that no packager touched holds the placeholder
// "___", which names no bundle type.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norve {

struct BundleTypeMarker {
  const char* text;
  std::size_t length;
};

}  // namespace norve

// The marker itself, for the packager and for tests that play its part.
extern "C" norve::BundleTypeMarker norve_bundle_type_marker;

namespace norve {

// The bundle type a marker code stands for: "DEB" deb, "RPM" rpm,
// "APP" appimage, "MSI" msi, "NSS" nsis. Any other text, and any text whose
// length is not 3, stands for none.
std::optional<std::string> bundle_type_from_code(std::string_view code);

// The bundle type recorded in this executable's marker, read anew on each call.
std::optional<std::string> current_bundle_type();

}  // namespace norve
