#pragma once
// The scripts injected into every document of a web view: filling their
// placeholders and putting them in the order in which the page runs them.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/json.hpp"

namespace norve {

// Fixed names of the event machinery: the page's delivery function and the
// registry of its listeners, both properties of window.
inline constexpr std::string_view kListenersFunction =
    "__internal_unstable_listeners_function_id__";
inline constexpr std::string_view kListenersObject = "__internal_unstable_listeners_object_id__";

// The command with which the page fetches parked channel data.
inline constexpr std::string_view kFetchChannelDataCommand = "plugin:__VELTO_CHANNEL__|fetch";

// One document-start script. The web view layer of this platform registers
// every entry the same way; the mark is kept for layers that can honour it.
struct BridgeScript {
  std::string text;
  bool main_frame_only = true;
};

// "JSON.parse('...')" with every backslash and single quote of the JSON text
// escaped by a backslash. Throws std::invalid_argument when the value cannot
// be written as JSON (a string that is not UTF-8).
std::string json_template_literal(const Json& value);

// Replaces __TEMPLATE_<name>__ with json_template_literal(values[name]) and
// __RAW_<name>__ with raw[name], in one pass over `script` (inserted text is
// not searched again). Throws std::invalid_argument naming the first
// placeholder that has no value.
std::string fill_template(std::string_view script, const std::map<std::string, Json>& values,
                          const std::map<std::string, std::string>& raw = {});

struct BridgeConfig {
  std::string window_label = "main", webview_label = "main";
  std::string os_name = "linux";
  bool use_https_scheme = false, freeze_prototype = false, global_page_api = true;
  // Family page scripts in registration order, unwrapped; each is wrapped as
  // "(function () { " + s + " })();".
  std::vector<std::string> plugin_scripts;
  // Injected unwrapped after the family scripts when global_page_api is true.
  std::vector<std::string> page_api_scripts;
  // The window's own initialization scripts, last.
  std::vector<std::string> init_scripts;
};

// The web view layer's own first script: window.ipc over the script message
// handler "ipc".
std::string ipc_post_message_script();

// The call transport with the run's invoke key; built once per run and copied
// into every web view's list.
std::string build_transport_script(const std::string& invoke_key, const std::string& os_name);

// The list for one web view: bootstrap, transport, metadata, core bundle,
// family scripts, page API, init scripts.
std::vector<BridgeScript> build_bridge_scripts(const BridgeConfig& config,
                                               const std::string& transport_script);

// Family scripts (unwrapped, for BridgeConfig::plugin_scripts).
std::string path_plugin_script(std::string_view sep, std::string_view delimiter);
std::string event_plugin_script();
std::string drag_region_script(std::string_view os_name);

// A JS expression that removes the page handler of the listener `id_expr` of
// the event `event_expr` (both JS expressions), leaving the registry entry.
std::string unlisten_js(std::string_view event_expr, std::string_view id_expr);

}  // namespace norve
