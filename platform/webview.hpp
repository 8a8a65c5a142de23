#pragma once
// Web views: document-start scripts, the custom call protocol, the string
// message channel and script evaluation.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry.hpp"

namespace norve::platform {

struct ProtocolRequest {
  std::string method;
  std::string uri;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

struct ProtocolResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Finishes one protocol request. Call it once, from any thread.
using ProtocolResponder = std::function<void(ProtocolResponse)>;

// `webview` is the label of the web view that issued the request, or empty
// when that web view no longer exists.
using ProtocolHandler =
    std::function<void(const std::string& webview, ProtocolRequest, ProtocolResponder)>;

// A string posted by a page with window.ipc.postMessage; `document_url` is
// the web view's current document address.
using MessageHandler =
    std::function<void(const std::string& message, const std::string& document_url)>;

// Files dragged over the web view, on the UI thread. Positions are physical
// pixels relative to the web view. While these are set, the web view takes
// file drops itself, so the page does not navigate to a dropped file.
struct DropEvents {
  std::function<void(const std::vector<std::string>& paths, double x, double y)> enter;
  std::function<void(double x, double y)> over;
  std::function<void(const std::vector<std::string>& paths, double x, double y)> drop;
  std::function<void()> leave;
};

struct WebViewSpec {
  std::string label;
  std::string url;
  std::vector<std::string> scripts;  // run at document start, top frame, in order
  std::string data_directory;
  std::optional<std::string> browser_args;
  std::optional<std::string> user_agent;
  bool automation = false;
  bool devtools = false;
  bool drag_drop = true;
  bool zoom_hotkeys = false;
  bool incognito = false;
  MessageHandler on_message;
  DropEvents drop_events;
};

class WebView {
 public:
  virtual ~WebView() = default;
  virtual const std::string& label() const = 0;
  // Evaluates `script` in the current document. Safe from any thread; returns
  // false when the web view can no longer run scripts.
  virtual bool evaluate_script(std::string script) = 0;
  // The current document's address.
  virtual std::string url() const = 0;
  // The web view's bounds: the position relative to the client area of its
  // window, and the size. UI thread only. Nothing when the web view is gone
  // (and by default, for a platform that cannot tell).
  virtual std::optional<PhysicalRect> bounds() const { return std::nullopt; }
};

}  // namespace norve::platform
