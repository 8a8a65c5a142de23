#include "commands/bundle_marker.hpp"

#include <utility>

namespace norve {

static_assert(sizeof(void*) != 8 || sizeof(BundleTypeMarker) == 16,
              "the marker is 16 bytes on 64-bit targets");

}  // namespace norve

// The text the packager overwrites; writable so that no read of it is folded.
extern "C" {
char norve_bundle_type_text[3] = {'_', '_', '_'};

__attribute__((section(".norve_bundle"), used)) norve::BundleTypeMarker norve_bundle_type_marker = {
    norve_bundle_type_text, sizeof(norve_bundle_type_text)};
}

namespace norve {

std::optional<std::string> bundle_type_from_code(std::string_view code) {
  if (code.size() != 3) return std::nullopt;
  static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
      {"DEB", "deb"}, {"RPM", "rpm"}, {"APP", "appimage"}, {"MSI", "msi"}, {"NSS", "nsis"}};
  for (const auto& [marker, type] : kCodes)
    if (code == marker) return std::string(type);
  return std::nullopt;
}

std::optional<std::string> current_bundle_type() {
  // Volatile reads: the record and its text change after the build, so the
  // compiler must not use the values it saw when compiling this file.
  const volatile BundleTypeMarker& marker = norve_bundle_type_marker;
  const char* text = marker.text;
  std::size_t length = marker.length;
  if (text == nullptr || length != 3) return std::nullopt;
  const volatile char* bytes = text;
  char code[3] = {bytes[0], bytes[1], bytes[2]};
  return bundle_type_from_code(std::string_view(code, 3));
}

}  // namespace norve
