#include "runtime/url.hpp"

#include "runtime/utf8.hpp"

#include <glib.h>

#include <memory>

namespace norve {

namespace {
int default_port(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}
}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  // Spaces and control characters never belong in an address; GLib's parser
  // would let some of them through.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string owned(text);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::unique_ptr<GUri, decltype(&g_uri_unref)> guard(uri, g_uri_unref);
  Url url;
  url.scheme_ = lower(g_uri_get_scheme(uri));
  if (const char* host = g_uri_get_host(uri)) url.host_ = lower(host);
  url.path_ = g_uri_get_path(uri);
  // Removing dot segments can leave a URL without a host whose path starts
  // with "//" ("x:/..//y"); no text writes it back, and GLib refuses to try.
  if (!g_uri_get_host(uri) && url.path_.starts_with("//")) return std::nullopt;
  int port = g_uri_get_port(uri);
  url.port_ = port >= 0 ? port : default_port(url.scheme_);
  char* str = g_uri_to_string(uri);
  if (!str) return std::nullopt;
  url.text_ = str;
  g_free(str);
  // Hosts like "http:" with no authority still parse; a special scheme needs a host.
  if ((url.scheme_ == "http" || url.scheme_ == "https") && url.host_.empty()) return std::nullopt;
  return url;
}

bool Url::has_domain() const {
  if (host_.empty()) return false;
  if (g_hostname_is_ip_address(host_.c_str())) return false;
  return true;
}

std::string Url::origin() const {
  std::string out = scheme_;
  out += "://";
  out += host_;
  if (port_ >= 0 && port_ != default_port(scheme_)) {
    out += ':';
    out += std::to_string(port_);
  }
  return out;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) &&
        g_ascii_isxdigit(text[i + 2])) {
      bytes.push_back(static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 +
                                        g_ascii_xdigit_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return utf8_lossy(bytes);
}

}  // namespace norve
