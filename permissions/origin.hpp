#pragma once
// The origin rule: whether the page that sent a call counts as one of the
// application's own (local) pages or as remote content.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norve {

// The origin under which the application serves its own custom URI schemes.
//   {false, "velto", "localhost"}: always "velto://localhost" (the Linux form);
//   {true, "", "velto.localhost"}: "https://velto.localhost" for https pages,
//   "http://velto.localhost" for every other page (the Windows form).
struct CustomOrigin {
  bool follows_page_scheme = false;
  std::string scheme;  // used when follows_page_scheme is false
  std::string host;
};

struct OriginConfig {
  CustomOrigin custom_origin;
  // The custom URI schemes the host registers for its web views.
  std::vector<std::string> registered_schemes = {"ipc"};
  // The frontend URL setting; the custom origin stands in when it is absent or
  // does not parse.
  std::optional<std::string> frontend_url;
};

// The page is local when, in this order:
//  1. its scheme and domain equal the custom origin's;
//  2. the base (frontend URL, else the custom origin) is hierarchical and has
//     the page's scheme, host and port;
//  3. its scheme equals the custom origin's and its domain is a registered
//     scheme name, ".", and what follows the first label of the custom
//     origin's host ("ipc.localhost" for "velto.localhost").
// Only scheme, host and port of the page URL count. Text that is no absolute
// URL (empty, "null") is remote.
bool is_local_page(std::string_view page_url, const OriginConfig& config);

}  // namespace norve
