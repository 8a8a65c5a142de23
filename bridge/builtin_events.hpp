#pragma once
// The built-in events: what the window system reports about a window and its
// web view, turned into emits of the application's event table.
#include <string>

#include "platform/webview.hpp"
#include "platform/window.hpp"

namespace norve {

class App;
class EventTable;

// The sink of window `label`: resize, move, focus, blur, scale-change,
// theme-changed, close-requested and destroyed, each emitted to the window.
// Failed emits are dropped (there is nobody to report them to).
platform::WindowEvents window_event_sink(App& app, const std::string& label);

// The file drag events of a web view hosted by window `window_label`,
// emitted to that window.
platform::DropEvents drop_event_sink(App& app, const std::string& window_label);

// A close request for `window`: decides whether the window may close (not
// when a page listens to "velto://close-requested" with a Window or
// WebviewWindow target of that label; an Any listener does not count), then
// emits the event to the window either way. Returns true to let it close.
bool handle_close_request(EventTable& table, const std::string& window);

// "velto://window-created" / "velto://webview-created" to all, payload
// {"label": label}; failures are dropped.
void announce_window_created(App& app, const std::string& label);
void announce_webview_created(App& app, const std::string& label);

}  // namespace norve
