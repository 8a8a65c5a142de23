// The engine's floor: the smallest GTK + WebKitGTK host that answers `greet`
// over the `ipc` scheme, with the engine settings of the product (data
// manager, sandbox, autoplay policy, a top-frame document-start script) and
// nothing else: no bridge, no gate. Loads VELTO_DEV_URL.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Finishes a scheme request with `body` as the whole response. The wildcard allow-origin and
// allow-headers let the page's cross-origin fetch and its preflight succeed. The local references
// to the bytes, stream and response are released once the request is finished.
void answer(WebKitURISchemeRequest* request, int status, const std::string& body,
            const char* content_type) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  webkit_uri_scheme_response_set_content_type(response, content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A preflight gets an empty 200 carrying the CORS headers, with no greeting.
  if (method && std::string(method) == "OPTIONS") return answer(request, 200, "", "text/plain");
  std::string body;
  if (GInputStream* in = webkit_uri_scheme_request_get_http_body(request)) {
    char buffer[65536];
    gssize n;
    // Reads 64 KiB at a time until the read returns 0 at the end or -1 on error; an error simply
    // stops with what was read so far.
    while ((n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr)) > 0)
      body.append(buffer, static_cast<size_t>(n));
    g_object_unref(in);  // a new stream over a copy of the body, owned here
  }
  // Parses without exceptions: a malformed body yields a discarded value, which fails the
  // is_object check and gets a 400.
  auto args = nlohmann::json::parse(body, nullptr, false);
  if (!args.is_object() || !args.contains("name") || !args["name"].is_string())
    return answer(request, 400, "\"bad arguments\"", "application/json");
  std::string reply =
      "Hello, " + args["name"].get<std::string>() + "! You've been greeted from Brask!";
  // dump quotes and escapes the text, so for name "World" the body is the JSON string "Hello,
  // World! You've been greeted from Brask!".
  answer(request, 200, nlohmann::json(reply).dump(), "application/json");
}

}  // namespace

int main() {
  const char* url = std::getenv("VELTO_DEV_URL");
  if (!url || !*url) {
    std::fputs("raw-host: VELTO_DEV_URL must name the page to load\n", stderr);
    // Status 2 means no page was named, and it is returned before any display is opened.
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("raw-host: cannot open display\n", stderr);
    // Uses 101, the same status the product uses for fatal errors.
    return 101;
  }
  std::string data = std::string(g_get_user_data_dir()) + "/raw-host";
  std::string cache = data + "/cache";
  // The profile lives in a raw-host folder under the user data directory, with the cache beneath
  // it; the folder is created with owner-only permissions.
  g_mkdir_with_parents(data.c_str(), 0700);
  auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr));
  // Cookies are kept in an SQLite file in the profile, so they persist from one run to the next.
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), (data + "/cookies.sqlite").c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // Drops this function's own reference once the context has been given the manager.
  g_object_unref(manager);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "ipc", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new("window.rawHost = true;", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1050, 680);
  gtk_window_set_title(GTK_WINDOW(window), "raw-host");
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                              content, "website-policies", policies, nullptr));
  // Drops the local references after the view has been created with the policies and the content
  // manager.
  g_object_unref(policies);
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Either signal quits the main loop from a GLib source instead of a raw signal handler; gtk_main
  // returns and main exits with 0. G_SOURCE_REMOVE makes each source fire at most once.
  for (int sig : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        sig,
        +[](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_main();
  return 0;
}
