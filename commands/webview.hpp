#pragma once
// The "webview" command family: the page asks which web views exist and
// where its web view sits in its window.
#include <memory>
#include <string_view>

#include "runtime/plugin.hpp"

namespace norve {

inline constexpr std::string_view kWebViewNotFound = "webview not found";

// The family "webview": get_all_webviews answers at once from the
// application's registry; webview_position and webview_size read the
// optional `label` (the calling web view when absent, null or empty) and
// answer from a worker once the UI thread has read the bounds. Every other
// name, internal_toggle_devtools included, is left to the dispatch's
// unknown-command answer.
std::shared_ptr<Plugin> make_webview_plugin();

}  // namespace norve
