#include "permissions/origin.hpp"

#include "runtime/url.hpp"

namespace norve {

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string custom_scheme(const CustomOrigin& custom, const Url& page) {
  if (!custom.follows_page_scheme) return ascii_lower(custom.scheme);
  return page.scheme() == "https" ? "https" : "http";
}

// A base can have other URLs expressed relative to it only when its path is
// absolute. Behind an authority an empty path stands for "/"
// ("https://norve.app" is "https://norve.app/").
bool hierarchical(const Url& base) {
  return base.path().starts_with('/') || (base.path().empty() && !base.host().empty());
}

bool same_server(const Url& a, const Url& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

}  // namespace

bool is_local_page(std::string_view page_url, const OriginConfig& config) {
  const std::optional<Url> page = Url::parse(page_url);
  if (!page) return false;

  const std::string scheme = custom_scheme(config.custom_origin, *page);
  const std::string host = ascii_lower(config.custom_origin.host);

  // Rule 1: the custom origin itself, on any port and path.
  if (page->scheme() == scheme && page->has_domain() && page->host() == host) return true;

  // Rule 2: the frontend (or, without one, the custom origin) as a base.
  std::optional<Url> base;
  if (config.frontend_url) base = Url::parse(*config.frontend_url);
  if (!base) base = Url::parse(scheme + "://" + host);
  if (base && hierarchical(*base) && same_server(*base, *page)) return true;

  // Rule 3: "<registered scheme>.<rest of the custom host>", as custom-scheme
  // pages are served when the scheme cannot be used directly. Needs a custom
  // host of at least two labels, and a page domain (an IP literal never matches).
  const std::size_t dot = host.find('.');
  if (dot == std::string::npos || page->scheme() != scheme || !page->has_domain()) return false;
  const std::string_view suffix = std::string_view(host).substr(dot);  // ".localhost"
  const std::string& page_host = page->host();
  for (const std::string& registered : config.registered_schemes) {
    const std::string name = ascii_lower(registered);
    if (!name.empty() && page_host.size() == name.size() + suffix.size() &&
        page_host.starts_with(name) && page_host.ends_with(suffix))
      return true;
  }
  return false;
}

}  // namespace norve
