/*
 * Implements the platform interface over GTK3 and WebKitGTK, driven by `gtk_main` inside `run`
 * until `exit` is requested. Windows are built on the UI thread, counted, and tracked by label,
 * and destroying the last one calls `exit(0)`. All web views share one lazily built
 * `WebKitWebContext`, into which the schemes registered so far are installed. `serve` copies each
 * scheme request, finds the label of the view that sent it, and hands the registered handler a
 * responder. `PendingRequest` makes sure each request is finished once, posting the WebKit calls
 * back to the UI thread.
 */
#include "platform/gtk/gtk_platform.hpp"

#include "platform/gtk/gtk_menu.hpp"
#include "platform/gtk/gtk_monitors.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/gtk_ui.hpp"
#include "platform/gtk/gtk_webview.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/gtk/gtk_window_events.hpp"
#include "platform/gtk/gtk_window_queries.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace norve::gtk {

namespace {

using platform::ProtocolHandler;
using platform::ProtocolRequest;
using platform::ProtocolResponse;

// Reads until `g_input_stream_read` returns 0 or less, in 16 KiB chunks, so a read error ends the
// loop like end of stream and returns the bytes read so far. A null stream gives an empty vector.
std::vector<std::uint8_t> read_stream(GInputStream* stream) {
  std::vector<std::uint8_t> out;
  if (!stream) return out;
  std::uint8_t buffer[16384];
  for (;;) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

// One pending ipc request. The request is finished exactly once: by the
// responder, or with a 500 answer when every copy of the responder is gone.
class PendingRequest {
 public:
  // Holds its own reference so the request stays valid while a handler on another thread prepares
  // the answer; the matching unref is posted by the destructor.
  explicit PendingRequest(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  // Runs when the last shared owner lets go, that is `serve`'s local and every copy of the
  // responder; if none of them called `finish`, the page gets a 500 plain-text answer.
  ~PendingRequest() {
    if (!finished_.load()) {
      ProtocolResponse dropped;
      dropped.status = 500;
      dropped.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}};
      std::string text = "the request was dropped without an answer";
      dropped.body.assign(text.begin(), text.end());
      finish(std::move(dropped));
    }
    // The pointer is copied so the posted task does not touch `this`, which is gone by the time it
    // runs, and the last unref happens on the UI thread.
    WebKitURISchemeRequest* request = request_;
    invoke_on_ui([request] { g_object_unref(request); });
  }

  // The `exchange` makes only the first call count, so a later call or the destructor's 500 is
  // ignored. The extra reference lets the request outlive this object if it is destroyed before
  // the posted task runs. The response sits behind a shared pointer so that copying the task does
  // not copy the body.
  void finish(ProtocolResponse response) {
    if (finished_.exchange(true)) return;
    g_object_ref(request_);
    WebKitURISchemeRequest* request = request_;
    auto shared = std::make_shared<ProtocolResponse>(std::move(response));
    invoke_on_ui([request, shared] {
      finish_now(request, *shared);
      g_object_unref(request);
    });
  }

 private:
  // Builds a WebKit response whose stream covers a copy of the body and whose length is the body
  // size. Every header is appended in order. A `Content-Type` header, matched case-insensitively,
  // also sets the content type, and the last such header wins. Only local references are released
  // afterwards.
  static void finish_now(WebKitURISchemeRequest* request, ProtocolResponse& response) {
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* answer =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
        webkit_uri_scheme_response_set_content_type(answer, value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  WebKitURISchemeRequest* request_;
  // Atomic because the responder may call `finish` on a handler thread while the destructor runs
  // on another.
  std::atomic<bool> finished_{false};
};

// Must be constructed on the thread that will call `run`; that thread is recorded as the UI
// thread.
class GtkPlatform : public platform::Platform {
 public:
  explicit GtkPlatform(GtkPlatformOptions options) : options_(std::move(options)) {
    ui_thread_ = std::this_thread::get_id();
  }

  // `on_ready` is boxed on the heap and queued as a high-priority idle source, so it runs once,
  // first, after `gtk_main` starts. The destroy notifier frees it.
  int run(std::function<void()> on_ready) override {
    auto* ready = new std::function<void()>(std::move(on_ready));
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        ready, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    // A polite termination request ends the loop like closing the last window.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      // GLib delivers these signals through the main loop, so `exit` runs on the UI thread, not
      // inside a signal handler. Each source removes itself after its first delivery.
      g_unix_signal_add(
          sig,
          +[](gpointer self) -> gboolean {
            static_cast<GtkPlatform*>(self)->exit(0);
            return G_SOURCE_REMOVE;
          },
          this);
    }
    // If `exit` was already called on the UI thread before the loop, its quit task found no
    // running loop and did nothing. Skipping `gtk_main` here avoids a loop nobody would end.
    if (!exit_requested_.load()) gtk_main();
    return exit_code_.load();
  }

  void post(std::function<void()> task) override { invoke_on_ui(std::move(task)); }

  // The code is stored before the `exchange`, so a later call still replaces it even though only
  // the first posts the quit. For example, `exit(1)` followed by `exit(0)` makes `run` return 0.
  void exit(int code) override {
    exit_code_.store(code);
    if (exit_requested_.exchange(true)) return;
    invoke_on_ui([] {
      // Guarded because `gtk_main_quit` may only be called while `gtk_main` is running.
      if (gtk_main_level() > 0) gtk_main_quit();
    });
  }

  // Compares with the thread id saved by the constructor, not with main-context ownership.
  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }

  // Schemes are installed into WebKit only when the web context is first built. Registering a new
  // scheme afterwards has no effect, but replacing the handler of an installed scheme does,
  // because `serve` looks it up per request.
  void register_protocol(const std::string& scheme, ProtocolHandler handler) override {
    std::lock_guard lock(protocols_mutex_);
    protocols_[scheme] = std::move(handler);
  }

  // Uses GTK and the UI-thread-only `open_windows_` and `windows_`, so it has to run on the UI
  // thread.
  std::shared_ptr<platform::Window> create_window(const platform::WindowSpec& spec) override {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(spec.width),
                                static_cast<int>(spec.height));
    gtk_window_set_resizable(window, spec.resizable);
    gtk_window_set_decorated(window, spec.decorations);
    gtk_window_set_keep_above(window, spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, spec.skip_taskbar);
    gtk_window_set_accept_focus(window, spec.focus);
    if (spec.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // The position is applied only when both coordinates are given.
    if (spec.x && spec.y)
      gtk_window_move(window, static_cast<int>(*spec.x), static_cast<int>(*spec.y));
    // A missing minimum becomes 0 and a missing maximum becomes `G_MAXINT16`. For example, only
    // `min_width = 300` gives a minimum size of 300×0.
    if (spec.min_width || spec.min_height || spec.max_width || spec.max_height) {
      GdkGeometry geometry{};
      int mask = 0;
      if (spec.min_width || spec.min_height) {
        geometry.min_width = static_cast<int>(spec.min_width.value_or(0));
        geometry.min_height = static_cast<int>(spec.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
      }
      if (spec.max_width || spec.max_height) {
        geometry.max_width = static_cast<int>(spec.max_width.value_or(G_MAXINT16));
        geometry.max_height = static_cast<int>(spec.max_height.value_or(G_MAXINT16));
        mask |= GDK_HINT_MAX_SIZE;
      }
      gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
    }
    // The icon is used only as 8-bit RGBA with exactly width×height×4 bytes (16×16 needs 1024) and
    // a row stride of width×4. Any other size is silently skipped.
    if (spec.icon && spec.icon->pixels.size() == size_t(spec.icon->width) * spec.icon->height * 4) {
      GBytes* bytes = g_bytes_new(spec.icon->pixels.data(), spec.icon->pixels.size());
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
          bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(spec.icon->width),
          static_cast<int>(spec.icon->height), static_cast<int>(spec.icon->width * 4));
      gtk_window_set_icon(window, pixbuf);
      g_object_unref(pixbuf);
      g_bytes_unref(bytes);
    }
    if (spec.maximized) gtk_window_maximize(window);
    if (spec.fullscreen) gtk_window_fullscreen(window);

    // The vertical box is the window's content area; `create_webview` packs views into it.
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(widget), content);
    gtk_widget_show(content);
    auto impl = std::make_shared<GtkWindowImpl>(spec.label, widget, content);
    // Counted here and decremented by the `destroy` handler below through `window_destroyed`.
    // Every created window therefore counts once toward the last-window exit.
    ++open_windows_;
    track_window(spec.label, widget);
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkPlatform*>(self)->window_destroyed();
                     }),
                     this);
    connect_window_events(widget, spec.events);
    // Shown last, so every setting above is in place before the window is mapped.
    if (spec.visible) gtk_widget_show(widget);
    return impl;
  }

  // The window must be a `GtkWindowImpl`, or the reference `dynamic_cast` throws `std::bad_cast`.
  // Only the first call's spec decides the shared context's data folder, sandbox and automation.
  std::shared_ptr<platform::WebView> create_webview(platform::Window& window,
                                                    platform::WebViewSpec spec) override {
    auto& host = dynamic_cast<GtkWindowImpl&>(window);
    WebKitWebContext* context = web_context(spec);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const auto& script : spec.scripts) {
      WebKitUserScript* user_script =
          webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user_script);
      webkit_user_script_unref(user_script);
    }
    // Pages post to this handler as `window.webkit.messageHandlers.ipc`; the signal connected
    // below receives those messages.
    webkit_user_content_manager_register_script_message_handler(content, "ipc");

    WebKitWebsitePolicies* policies = website_policies(spec.browser_args);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, spec.devtools);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    if (spec.user_agent) webkit_settings_set_user_agent(settings, spec.user_agent->c_str());

    // The view is built with all its objects at once; the local references to settings and
    // policies are dropped right after.
    GtkWidget* view_widget = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                     "settings", settings, "website-policies", policies,
                     "is-controlled-by-automation", spec.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(policies);
    WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);

    auto impl = std::make_shared<GtkWebViewImpl>(spec.label, view);
    impl->on_message = std::move(spec.on_message);
    {
      std::lock_guard lock(views_mutex_);
      // Indexed by the WebKit view pointer so `serve` can map a scheme request's view back to its
      // label.
      views_[view] = impl;
    }
    // Holds only a weak pointer, so the signal closure does not keep the view object alive; the
    // closure's destroy notifier deletes it.
    struct MessageContext {
      std::weak_ptr<GtkWebViewImpl> view;
    };
    auto* message_context = new MessageContext{impl};
    g_signal_connect_data(
        content, "script-message-received::ipc",
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
          // The message is dropped when the view object is gone or has no `on_message`.
          auto view = static_cast<MessageContext*>(data)->view.lock();
          if (!view || !view->on_message) return;
          JSCValue* value = webkit_javascript_result_get_js_value(result);
          // Any JavaScript value is turned into its string form; a null result becomes an empty
          // string.
          char* text = jsc_value_to_string(value);
          std::string message = text ? text : "";
          g_free(text);
          // Passes the page address at the time the message arrives.
          view->on_message(message, view->url());
        }),
        message_context,
        [](gpointer data, GClosure*) { delete static_cast<MessageContext*>(data); },
        GConnectFlags(0));
    g_object_unref(content);

    g_signal_connect(view_widget, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                       static_cast<GtkPlatform*>(self)->webview_destroyed(WEBKIT_WEB_VIEW(widget));
                     }),
                     this);
    // The page may ask to close itself (window.close() on a script-opened
    // page or an automation session ending): close the hosting window.
    g_signal_connect(view_widget, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                       // A view not yet inside a window has no `GtkWindow` toplevel, so nothing is
                       // destroyed.
                       GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(v));
                       if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
                     }),
                     nullptr);
    // A later automation view replaces an earlier one as the view handed to the driver.
    if (spec.automation) automation_view_ = view;

    connect_drop_events(view, std::move(spec.drop_events));
    // Expand and fill let the view take all the space the box gives it.
    gtk_box_pack_end(GTK_BOX(host.content()), view_widget, TRUE, TRUE, 0);
    gtk_widget_show(view_widget);
    // The page is loaded only after the view is packed, shown and wired to its signals.
    webkit_web_view_load_uri(view, spec.url.c_str());
    return impl;
  }

  platform::RandomSource& random() override { return platform::system_random(); }
  platform::MenuSystem* menus() override {
    // Created on first use and owned by the platform for its lifetime.
    if (!menus_) menus_ = create_menu_system();
    return menus_.get();
  }

  // Window queries, monitors and the cursor (gtk_window_queries.cpp,
  // gtk_monitors.cpp).
  void run_on_ui(std::function<void()> task) override {
    // Once exit is requested, calls from other threads throw instead of waiting on a loop that may
    // have stopped. Calls on the UI thread still go through.
    if (exit_requested_.load() && !on_ui_thread())
      throw platform::UiCallError(platform::kUiSendFailed);
    Platform::run_on_ui(std::move(task));
  }
  // Reads `windows_`, which is UI-thread only; an unknown label gives null.
  std::shared_ptr<platform::WindowQueries> find_window(const std::string& label) override {
    auto it = windows_.find(label);
    if (it == windows_.end()) return nullptr;
    return std::make_shared<GtkWindowQueries>(GTK_WINDOW(it->second));
  }
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> labels;
    for (const auto& [label, widget] : windows_) labels.push_back(label);
    return labels;
  }
  std::vector<platform::Monitor> monitors() const override { return gdk_monitors(); }
  std::optional<platform::FractionalPosition> cursor_position() const override {
    return gdk_cursor_position();
  }
  platform::Shell& shell() override { return *shell_; }

  // Each folder is resolved on every call, with no caching.
  std::optional<std::string> known_folder(platform::KnownFolder folder) const override {
    using platform::KnownFolder;
    auto special = [](GUserDirectory dir) -> std::optional<std::string> {
      const char* path = g_get_user_special_dir(dir);
      // An unset or empty special folder gives no value.
      if (!path || !*path) return std::nullopt;
      return std::string(path);
    };
    auto from_env = [](const char* name) -> std::optional<std::string> {
      const char* value = std::getenv(name);
      // Only absolute values count; for example, `run/user` is rejected while `/run/user/1000` is
      // kept.
      if (!value || value[0] != '/') return std::nullopt;
      return std::string(value);
    };
    switch (folder) {
      case KnownFolder::kAudio:
        return special(G_USER_DIRECTORY_MUSIC);
      case KnownFolder::kDocument:
        return special(G_USER_DIRECTORY_DOCUMENTS);
      case KnownFolder::kDownload:
        return special(G_USER_DIRECTORY_DOWNLOAD);
      case KnownFolder::kPicture:
        return special(G_USER_DIRECTORY_PICTURES);
      case KnownFolder::kPublic:
        return special(G_USER_DIRECTORY_PUBLIC_SHARE);
      case KnownFolder::kVideo:
        return special(G_USER_DIRECTORY_VIDEOS);
      case KnownFolder::kDesktop:
        return special(G_USER_DIRECTORY_DESKTOP);
      case KnownFolder::kTemplate:
        return special(G_USER_DIRECTORY_TEMPLATES);
      case KnownFolder::kCache:
        return std::string(g_get_user_cache_dir());
      case KnownFolder::kConfig:
        return std::string(g_get_user_config_dir());
      case KnownFolder::kData:
      case KnownFolder::kLocalData:
        return std::string(g_get_user_data_dir());
      case KnownFolder::kFont:
        return std::string(g_get_user_data_dir()) + "/fonts";
      case KnownFolder::kHome:
        return std::string(g_get_home_dir());
      case KnownFolder::kTemp:
        return std::string(g_get_tmp_dir());
      case KnownFolder::kRuntime:
        return from_env("XDG_RUNTIME_DIR");
      case KnownFolder::kExecutable: {
        if (auto bin = from_env("XDG_BIN_HOME")) return bin;
        // Used when `XDG_BIN_HOME` is unset or relative.
        return std::string(g_get_home_dir()) + "/.local/bin";
      }
      case KnownFolder::kResource: {
        // The resource folder is the directory holding the running executable, or no value if the
        // link cannot be read.
        char* exe = g_file_read_link("/proc/self/exe", nullptr);
        if (!exe) return std::nullopt;
        char* dir = g_path_get_dirname(exe);
        std::string out = dir;
        g_free(dir);
        g_free(exe);
        return out;
      }
    }
    // Reached only for a value outside the enumerators handled above.
    return std::nullopt;
  }

 private:
  std::unique_ptr<platform::Shell> shell_ = create_shell();

  // One web context per process: the data folders, the sandbox, the custom
  // schemes and automation are properties of the context. The first web
  // view's data folder is the one used.
  WebKitWebContext* web_context(const platform::WebViewSpec& spec) {
    if (context_) return context_;
    WebKitWebsiteDataManager* manager = nullptr;
    // Incognito or no data folder gives an ephemeral data manager, so nothing is written to disk.
    if (spec.incognito || spec.data_directory.empty()) {
      manager = webkit_website_data_manager_new_ephemeral();
    } else {
      std::string data = spec.data_directory;
      std::string cache = data + "/cache";
      // The folder is created owner-only (0700); a failure here is not checked.
      g_mkdir_with_parents(data.c_str(), 0700);
      manager = WEBKIT_WEBSITE_DATA_MANAGER(
          g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                       "base-cache-directory", cache.c_str(), nullptr));
      // Cookies persist in an SQLite file inside the data folder.
      std::string cookies = data + "/cookies.sqlite";
      webkit_cookie_manager_set_persistent_storage(
          webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
          WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_sandbox_enabled(context_, TRUE);
    // The data folder is added to the sandbox read-write, since the last argument is not
    // read-only.
    if (!spec.data_directory.empty())
      webkit_web_context_add_path_to_sandbox(context_, spec.data_directory.c_str(), FALSE);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // Only schemes present at this moment are installed, because this runs once per process.
    std::lock_guard lock(protocols_mutex_);
    for (const auto& [scheme, handler] : protocols_) {
      (void)handler;
      // Every request for the scheme reaches `serve` on this platform.
      webkit_web_context_register_uri_scheme(
          context_, scheme.c_str(),
          +[](WebKitURISchemeRequest* request, gpointer self) {
            static_cast<GtkPlatform*>(self)->serve(request);
          },
          this, nullptr);
      // Marking the scheme secure and CORS-enabled lets pages use it like an HTTPS origin and
      // fetch from it across origins.
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }

    // Automation is enabled only if the first web view asked for it.
    if (spec.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(
          context_, "automation-started",
          G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
            static_cast<GtkPlatform*>(self)->automation_started(session);
          }),
          this);
    }
    return context_;
  }

  void automation_started(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, options_.application_name.c_str());
    guint64 major = 0, minor = 0, micro = 0;
    // Missing parts stay 0, so "2.5" gives 2.5.0 and a non-numeric version gives 0.0.0.
    std::sscanf(options_.application_version.c_str(), "%lu.%lu.%lu", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The driver asks for a browsing context: hand it the view that was
    // created under automation control.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                       // This may be null after the automation view is destroyed, because
                       // `webview_destroyed` clears it.
                       return static_cast<GtkPlatform*>(self)->automation_view_;
                     }),
                     this);
  }

  // Splits the arguments on whitespace. Only the no-gesture autoplay flag changes anything,
  // turning the default silent-only autoplay into full autoplay. Each other distinct word is
  // logged once per process through `logged_args_`.
  WebKitWebsitePolicies* website_policies(const std::optional<std::string>& args) {
    WebKitAutoplayPolicy autoplay = WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND;
    if (args) {
      std::istringstream words(*args);
      std::string word;
      while (words >> word) {
        if (word == "--autoplay-policy=no-user-gesture-required") {
          autoplay = WEBKIT_AUTOPLAY_ALLOW;
        } else if (logged_args_.insert(word).second) {
          std::fprintf(stderr, "ignoring browser argument the web engine has no use for: %s\n",
                       word.c_str());
        }
      }
    }
    return webkit_website_policies_new_with_policies("autoplay", autoplay, nullptr);
  }

  // The handler is copied under the lock, so the lock is not held while the handler runs.
  void serve(WebKitURISchemeRequest* request) {
    const char* scheme = webkit_uri_scheme_request_get_scheme(request);
    ProtocolHandler handler;
    {
      std::lock_guard lock(protocols_mutex_);
      auto it = protocols_.find(scheme ? scheme : "");
      if (it != protocols_.end()) handler = it->second;
    }
    // Created before the handler check, so a scheme with no handler still gets its 500 answer when
    // `pending` goes out of scope at the return.
    auto pending = std::make_shared<PendingRequest>(request);
    if (!handler) return;  // the pending request answers 500 when released

    ProtocolRequest req;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A request without a method is treated as GET.
    req.method = method ? method : "GET";
    req.uri = webkit_uri_scheme_request_get_uri(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      // Headers are copied in order, and repeated names are kept as separate entries.
      soup_message_headers_foreach(
          headers,
          +[](const char* name, const char* value, gpointer out) {
            static_cast<std::vector<std::pair<std::string, std::string>>*>(out)->emplace_back(
                name, value);
          },
          &req.headers);
    }
    // Every call makes a new stream over a copy of the body, owned by the caller.
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
      req.body = read_stream(body);
      g_object_unref(body);
    }

    // The label stays empty when the view is unknown or already marked destroyed.
    std::string label;
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
      std::lock_guard lock(views_mutex_);
      auto it = views_.find(view);
      if (it != views_.end() && it->second->alive()) label = it->second->label();
    }
    // The responder keeps `pending` alive and may be called from any thread at any time. Once
    // every copy is dropped without an answer, the destructor sends the 500.
    handler(label, std::move(req),
            [pending](ProtocolResponse response) { pending->finish(std::move(response)); });
  }

  void webview_destroyed(WebKitWebView* view) {
    std::lock_guard lock(views_mutex_);
    auto it = views_.find(view);
    if (it == views_.end()) return;
    // Marked dead before erasing, so other holders of the view object stop using the WebKit view.
    it->second->mark_destroyed();
    views_.erase(it);
    // Cleared so the automation session is never handed a destroyed view.
    if (automation_view_ == view) automation_view_ = nullptr;
  }

  // Open windows by label, for the window queries. UI thread only.
  void track_window(const std::string& label, GtkWidget* widget) {
    // A repeated label replaces the older entry. The older window's `destroy` handler removes
    // entries by widget, so it never erases the newer window's entry.
    windows_[label] = widget;
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer self) {
                       auto& windows = static_cast<GtkPlatform*>(self)->windows_;
                       std::erase_if(windows, [gone](const auto& e) { return e.second == gone; });
                     }),
                     this);
  }

  void window_destroyed() {
    // Exits only when the count reaches zero, so the process ends with the last window closed.
    if (--open_windows_ == 0) exit(0);
  }

  GtkPlatformOptions options_;
  std::thread::id ui_thread_;
  // Atomic because `exit` may be called from any thread.
  std::atomic<int> exit_code_{0};
  std::atomic<bool> exit_requested_{false};
  int open_windows_ = 0;  // UI thread only
  // Open windows by label; UI thread only.
  std::map<std::string, GtkWidget*> windows_;

  // Guards `protocols_` between `register_protocol`, `web_context` and `serve`.
  std::mutex protocols_mutex_;
  std::map<std::string, ProtocolHandler> protocols_;

  // Guards `views_` between view creation, `serve` and `webview_destroyed`.
  std::mutex views_mutex_;
  std::map<WebKitWebView*, std::shared_ptr<GtkWebViewImpl>> views_;

  WebKitWebContext* context_ = nullptr;
  WebKitWebView* automation_view_ = nullptr;
  std::set<std::string> logged_args_;
  std::unique_ptr<platform::MenuSystem> menus_;
};

}  // namespace

// The names are set before GTK starts. The platform must be created on the thread that will call
// `run`, since its constructor records that thread as the UI thread. The error message names the
// `DISPLAY` value, or says that it is unset.
std::unique_ptr<platform::Platform> create_platform(const GtkPlatformOptions& options) {
  g_set_prgname(options.application_name.c_str());
  g_set_application_name(options.application_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    throw std::runtime_error(
        std::string("failed to initialize the window system: cannot open display ") +
        (display && *display ? display : "(DISPLAY is not set)"));
  }
  return std::make_unique<GtkPlatform>(options);
}

}  // namespace norve::gtk
