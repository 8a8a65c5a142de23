#pragma once
// Absolute URLs, parsed by GLib's GUri behind a small value type so that the
// core never sees GLib types.
#include <optional>
#include <string>
#include <string_view>

namespace norve {

class Url {
 public:
  // Parses an absolute URL. Returns nothing for relative or malformed text.
  static std::optional<Url> parse(std::string_view text);

  const std::string& scheme() const { return scheme_; }  // lower case
  const std::string& host() const { return host_; }      // empty when the URL has none
  // The port written in the URL, or the scheme's default (http 80, https 443),
  // or -1 when there is neither.
  int port() const { return port_; }
  const std::string& path() const { return path_; }
  const std::string& text() const { return text_; }  // normalised text

  // A URL has a domain when its host is a name rather than an IP literal.
  bool has_domain() const;
  // "scheme://host[:port]" with the default port left out.
  std::string origin() const;

 private:
  std::string scheme_, host_, path_, text_;
  int port_ = -1;
};

// Percent-decodes `text`; byte sequences that are not UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace norve
