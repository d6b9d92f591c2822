#include "app/shell/gio_desktop.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/os_error.h"

namespace shelvora {

namespace {

constexpr const char* kOpenFailed = "IO error";
constexpr const char* kProgramNotFound = "program not found";

// Long enough for a file manager that D-Bus must first start.
constexpr int kShowItemsTimeoutMs = 10000;

// Why a path cannot be handed on, if it cannot: GIO would make an empty URI of
// an empty path, and a NUL would cut the path short.
std::optional<std::string> path_problem(const std::string& path) {
  if (path.empty()) return "invalid path: it is empty";
  if (path.find('\0') != std::string::npos) return "invalid path: it contains a NUL character";
  return std::nullopt;
}

// g_file_new_for_path resolves a relative path against the current directory,
// as the system's open call would.
std::optional<std::string> file_uri(const std::string& path) {
  if (path_problem(path)) return std::nullopt;
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autofree char* uri = g_file_get_uri(file);
  return std::string(uri);
}

std::string containing_folder_uri(const std::string& path) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autoptr(GFile) parent = g_file_get_parent(file);
  g_autofree char* uri = g_file_get_uri(parent ? parent : file);  // "/" is its own folder
  return uri;
}

// GLib reports a failed exec as a GSpawnError; turn it back into the errno it
// came from, so the user reads the system's words.
std::optional<int> spawn_errno(const GError* error) {
  if (error->domain != G_SPAWN_ERROR) return std::nullopt;
  switch (error->code) {
    case G_SPAWN_ERROR_ACCES: return EACCES;
    case G_SPAWN_ERROR_PERM: return EPERM;
    case G_SPAWN_ERROR_TOO_BIG: return E2BIG;
    case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG: return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT: return ENOENT;
    case G_SPAWN_ERROR_NOMEM: return ENOMEM;
    case G_SPAWN_ERROR_NOTDIR: return ENOTDIR;
    case G_SPAWN_ERROR_LOOP: return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY: return ETXTBSY;
    case G_SPAWN_ERROR_IO: return EIO;
    case G_SPAWN_ERROR_NFILE: return ENFILE;
    case G_SPAWN_ERROR_MFILE: return EMFILE;
    case G_SPAWN_ERROR_INVAL: return EINVAL;
    case G_SPAWN_ERROR_ISDIR: return EISDIR;
    case G_SPAWN_ERROR_LIBBAD: return ELIBBAD;
    default: return std::nullopt;
  }
}

Status launch_failure(const GError* error) {
  std::optional<int> code = spawn_errno(error);
  if (code == ENOENT) return fail(kProgramNotFound);
  if (code) return fail(os_error_text(*code));
  return fail(error->message);
}

// True when a file manager on the session bus accepted the request. Any failure
// (no bus, no such service, an error reply, a time-out) means "try the fallback".
bool ask_file_manager(const std::string& uri) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return false;
  const char* uris[] = {uri.c_str(), nullptr};
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &error);
  return reply != nullptr;
}

// Opens the folder with the default application for folders. The folder's own
// content type is not looked up, so a folder that is gone still reaches that program.
Status open_folder(const std::string& folder_uri) {
  g_autoptr(GAppInfo) app = g_app_info_get_default_for_type("inode/directory", FALSE);
  if (!app) return fail(kProgramNotFound);
  GList uris{const_cast<char*>(folder_uri.c_str()), nullptr, nullptr};
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_uris(app, &uris, nullptr, &error)) return launch_failure(error);
  return {};
}

}  // namespace

Status open_with_default_app(const std::string& path) {
  std::optional<std::string> uri = file_uri(path);
  if (!uri) return fail(kOpenFailed);
  // What GIO reports (no such file, no application for the type, exec failed)
  // is not passed on: the user sees one text for all of them.
  if (!g_app_info_launch_default_for_uri(uri->c_str(), nullptr, nullptr)) return fail(kOpenFailed);
  return {};
}

Status show_in_file_manager(const std::string& path) {
  if (std::optional<std::string> problem = path_problem(path)) return fail(*problem);
  const std::string uri = *file_uri(path);
  if (ask_file_manager(uri)) return {};
  return open_folder(containing_folder_uri(path));
}

}  // namespace shelvora
