#include "platform/gtk/gtk_shell.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace norve::gtk {

namespace {

using platform::ShellError;

// How long a file manager may take to answer ShowItems before the folder is
// opened with its default handler instead.
constexpr int kFileManagerTimeoutMs = 2000;

// Frees a GError when it goes out of scope.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
};

// The error number closest to a GLib error, so that every failure carries
// " (os error N)". Spawn errors map one to one; GIO's common ones too.
int error_number(const GError* error) {
  if (error->domain == G_SPAWN_ERROR) {
    switch (error->code) {
      case G_SPAWN_ERROR_FORK:
        return EAGAIN;
      case G_SPAWN_ERROR_READ:
        return EIO;
      case G_SPAWN_ERROR_CHDIR:
        return ENOENT;
      case G_SPAWN_ERROR_ACCES:
        return EACCES;
      case G_SPAWN_ERROR_PERM:
        return EPERM;
      case G_SPAWN_ERROR_TOO_BIG:
        return E2BIG;
      case G_SPAWN_ERROR_NOEXEC:
        return ENOEXEC;
      case G_SPAWN_ERROR_NAMETOOLONG:
        return ENAMETOOLONG;
      case G_SPAWN_ERROR_NOENT:
        return ENOENT;
      case G_SPAWN_ERROR_NOMEM:
        return ENOMEM;
      case G_SPAWN_ERROR_NOTDIR:
        return ENOTDIR;
      case G_SPAWN_ERROR_LOOP:
        return ELOOP;
      case G_SPAWN_ERROR_TXTBUSY:
        return ETXTBSY;
      case G_SPAWN_ERROR_IO:
        return EIO;
      case G_SPAWN_ERROR_NFILE:
        return ENFILE;
      case G_SPAWN_ERROR_MFILE:
        return EMFILE;
      case G_SPAWN_ERROR_INVAL:
        return EINVAL;
      case G_SPAWN_ERROR_ISDIR:
        return EISDIR;
      case G_SPAWN_ERROR_LIBBAD:
        return ELIBBAD;
      default:
        return EIO;
    }
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NOT_FOUND:
        return ENOENT;
      case G_IO_ERROR_EXISTS:
        return EEXIST;
      case G_IO_ERROR_IS_DIRECTORY:
        return EISDIR;
      case G_IO_ERROR_NOT_DIRECTORY:
        return ENOTDIR;
      case G_IO_ERROR_INVALID_ARGUMENT:
        return EINVAL;
      case G_IO_ERROR_PERMISSION_DENIED:
        return EACCES;
      case G_IO_ERROR_NOT_SUPPORTED:
        return EOPNOTSUPP;
      case G_IO_ERROR_TIMED_OUT:
        return ETIMEDOUT;
      case G_IO_ERROR_BUSY:
        return EBUSY;
      case G_IO_ERROR_CANCELLED:
        return ECANCELED;
      default:
        return EIO;
    }
  }
  return EIO;
}

[[noreturn]] void throw_error(const GError* error) {
  throw ShellError(error->message, error_number(error));
}

// The session bus, when one is configured. GLib would otherwise start a bus
// of its own ("autolaunch") that outlives the program, so without an address
// in the environment or the per-user socket there is no bus at all.
GDBusConnection* session_bus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return nullptr;
    std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
  }
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// Asks the file manager to show `items` selected. False when no file manager
// answers in time (none installed, no bus, or it failed).
bool show_items(const std::vector<std::string>& items) {
  GDBusConnection* bus = session_bus();
  if (!bus) return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& item : items) {
    ErrorHolder failed;
    gchar* uri = g_filename_to_uri(item.c_str(), nullptr, &failed.error);
    if (!uri) {
      g_variant_builder_clear(&uris);
      g_object_unref(bus);
      throw_error(failed.error);
    }
    g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
  }
  ErrorHolder failed;
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &failed.error);
  g_object_unref(bus);
  if (!answer) return false;
  g_variant_unref(answer);
  return true;
}

class GioShell : public platform::Shell {
 public:
  void open(const std::string& address) override {
    ErrorHolder failed;
    // A path is handed on as its file URI: GIO's default handlers take URIs.
    std::string uri = address;
    if (g_path_is_absolute(address.c_str())) {
      gchar* converted = g_filename_to_uri(address.c_str(), nullptr, &failed.error);
      if (!converted) throw_error(failed.error);
      uri = converted;
      g_free(converted);
    }
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &failed.error))
      throw_error(failed.error);
  }

  void run(const std::string& program, const std::vector<std::string>& arguments) override {
    gchar* found = g_find_program_in_path(program.c_str());
    if (!found) throw ShellError(g_strerror(ENOENT), ENOENT);
    // With G_SPAWN_FILE_AND_ARGV_ZERO the first entry is the file to execute
    // and the program sees its plain name as argv[0].
    std::vector<gchar*> argv;
    argv.push_back(found);
    argv.push_back(const_cast<gchar*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    ErrorHolder failed;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the program itself; it
    // keeps running after this call returns.
    gboolean started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_FILE_AND_ARGV_ZERO,
                                     nullptr, nullptr, nullptr, &failed.error);
    g_free(found);
    if (!started) throw_error(failed.error);
  }

  void reveal(const std::string& folder, const std::vector<std::string>& items) override {
    if (show_items(items)) return;
    open(folder);
  }
};

}  // namespace

std::unique_ptr<platform::Shell> create_shell() {
  return std::make_unique<GioShell>();
}

}  // namespace norve::gtk
