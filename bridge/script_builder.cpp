/*
 * Fills the placeholders of the embedded page scripts and assembles the ordered list of
 * document-start scripts for one web view. fill_template scans once for __TEMPLATE_ and __RAW_
 * markers: template values become JSON.parse literals through json_template_literal, and raw
 * values are inserted as code. build_bridge_scripts takes a transport script already made by
 * build_transport_script. It adds filled metadata, then a core bundle joined from several filled
 * pieces inside one function wrapper, then wrapped family scripts, page API scripts and init
 * scripts.
 */
#include "bridge/script_builder.hpp"

#include <stdexcept>

#include "bridge/scripts/embedded.hpp"

namespace norve {
namespace {

constexpr std::string_view kTemplatePrefix = "__TEMPLATE_";
constexpr std::string_view kRawPrefix = "__RAW_";

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Drops trailing line breaks so that pieces join with exactly one blank line.
std::string_view trim_trailing_newlines(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string json_template_literal(const Json& value) {
  std::string text;
  try {
    // dump throws for a string that is not valid UTF-8; that is rethrown as invalid_argument so
    // callers see one exception type.
    text = value.dump();
  } catch (const Json::exception& e) {
    throw std::invalid_argument(std::string("template value cannot be written as JSON: ") +
                                e.what());
  }
  std::string out = "JSON.parse('";
  // The reserve covers only the quotes' worth of extra room; any escapes beyond that simply grow
  // the string.
  out.reserve(out.size() + text.size() + 2);
  for (char c : text) {
    if (c == '\\' || c == '\'') out.push_back('\\');
    out.push_back(c);
  }
  out += "')";
  return out;
}

std::string fill_template(std::string_view script, const std::map<std::string, Json>& values,
                          const std::map<std::string, std::string>& raw) {
  std::string out;
  out.reserve(script.size());
  std::size_t pos = 0;
  while (pos < script.size()) {
    const std::size_t at_template = script.find(kTemplatePrefix, pos);
    const std::size_t at_raw = script.find(kRawPrefix, pos);
    // Whichever marker comes first is handled. When neither is found both are npos, the loop ends,
    // and the tail is copied after it.
    const std::size_t at = std::min(at_template, at_raw);
    if (at == std::string_view::npos) break;
    const bool is_template = at == at_template;
    const std::size_t name_start = at + (is_template ? kTemplatePrefix.size() : kRawPrefix.size());

    // The name runs up to the first "__" inside the identifier that follows
    // the prefix.
    std::size_t run_end = name_start;
    while (run_end < script.size() && is_name_char(script[run_end])) ++run_end;
    const std::string_view run = script.substr(name_start, run_end - name_start);
    // Example: for __TEMPLATE_os_name__ followed by ')', the run is "os_name__" and close is 7, so
    // name is "os_name". A run that starts with "__", or has no "__", is rejected.
    const std::size_t close = run.find("__");
    if (close == 0 || close == std::string_view::npos) {
      throw std::invalid_argument("malformed placeholder " +
                                  std::string(script.substr(at, run_end - at)));
    }
    const std::string name(run.substr(0, close));
    // end points just past the closing "__"; name characters after it are copied later as ordinary
    // text.
    const std::size_t end = name_start + close + 2;

    out.append(script.substr(pos, at - pos));
    if (is_template) {
      const auto it = values.find(name);
      if (it == values.end()) {
        throw std::invalid_argument("no value for placeholder __TEMPLATE_" + name + "__");
      }
      out += json_template_literal(it->second);
    } else {
      const auto it = raw.find(name);
      if (it == raw.end()) {
        throw std::invalid_argument("no value for placeholder __RAW_" + name + "__");
      }
      out += it->second;
    }
    pos = end;
  }
  out.append(script.substr(pos));
  return out;
}

std::string ipc_post_message_script() {
  return std::string(scripts::ipc_post_message);
}

std::string build_transport_script(const std::string& invoke_key, const std::string& os_name) {
  return fill_template(scripts::transport,
                       {{"invoke_key", invoke_key},
                        {"os_name", os_name},
                        {"fetch_channel_data_command", std::string(kFetchChannelDataCommand)}},
                       {{"process_ipc_message_fn", std::string(scripts::process_ipc_message)}});
}

std::vector<BridgeScript> build_bridge_scripts(const BridgeConfig& config,
                                               const std::string& transport_script) {
  std::vector<BridgeScript> list;
  // Every entry is marked main_frame_only true.
  const auto add = [&list](std::string text) { list.push_back({std::move(text), true}); };

  add(std::string(scripts::bootstrap));
  add(transport_script);
  add(fill_template(scripts::metadata, {{"current_window_label", config.window_label},
                                        {"current_webview_label", config.webview_label}}));

  // An empty first piece when freeze_prototype is false still gets its blank-line separator, so
  // the bundle layout does not depend on that flag.
  const std::string pieces[] = {
      config.freeze_prototype ? "Object.freeze(Object.prototype)" : "",
      fill_template(scripts::pattern, {{"pattern", Json{{"pattern", "brownfield"}}}}),
      fill_template(scripts::ipc_dispatcher, {{"isolation_origin", ""}}),
      fill_template(scripts::core,
                    {{"os_name", config.os_name},
                     {"protocol_scheme", config.use_https_scheme ? "https" : "http"}}),
      fill_template(scripts::listeners, {{"function_name", std::string(kListenersFunction)},
                                         {"listeners_object_name", std::string(kListenersObject)}}),
  };
  // The leading semicolon keeps the wrapper from being parsed as a call on an expression that ends
  // a script placed before it.
  std::string bundle =
      "// NORVE bridge core: pattern, message dispatcher, callbacks, invoke and event delivery.\n"
      ";(function () {\n";
  for (std::size_t i = 0; i < std::size(pieces); ++i) {
    if (i > 0) bundle += "\n\n";
    bundle += trim_trailing_newlines(pieces[i]);
  }
  bundle += "\n})()\n";
  add(std::move(bundle));

  // Each family script gets its own function scope. Page API scripts go in unwrapped, and only
  // when global_page_api is set. Init scripts always come last.
  for (const auto& script : config.plugin_scripts) add("(function () { " + script + " })();");
  if (config.global_page_api) {
    for (const auto& script : config.page_api_scripts) add(script);
  }
  for (const auto& script : config.init_scripts) add(script);
  return list;
}

std::string path_plugin_script(std::string_view sep, std::string_view delimiter) {
  return fill_template(scripts::path,
                       {{"sep", std::string(sep)}, {"delimiter", std::string(delimiter)}});
}

std::string event_plugin_script() {
  // The event script takes no JSON values, only the raw unlisten expression spliced in as code.
  return fill_template(scripts::event, {}, {{"unlisten", unlisten_js("event", "eventId")}});
}

std::string drag_region_script(std::string_view os_name) {
  return fill_template(scripts::drag_region, {{"os_name", std::string(os_name)}});
}

// Each lookup is chained with &&, so a missing registry, event or listener makes the expression do
// nothing instead of throwing.
std::string unlisten_js(std::string_view event_expr, std::string_view id_expr) {
  std::string js = "(() => { const registry = window['";
  js += kListenersObject;
  js += "']; const listeners = registry && registry[";
  js += event_expr;
  js += "]; const listener = listeners && listeners[";
  js += id_expr;
  js += "]; if (listener) window.__VELTO_INTERNALS__.unregisterCallback(listener.handlerId) })()";
  return js;
}

}  // namespace norve
