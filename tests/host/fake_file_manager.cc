// FakeFileManager: a stand-in for the desktop's file manager, for tests only. It
// owns org.freedesktop.FileManager1 on the session bus (a private one made by
// dbus-run-session), records every ShowItems call as one line in LOG_FILE (the
// URIs, tab-separated) and opens nothing. Prints "ready" once the name is owned.
// Ends on SIGTERM or when the bus goes away.
// Usage: fake-file-manager LOG_FILE
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kInterface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/></method>
  </interface>
</node>)";

std::string g_log_file;
GMainLoop* g_loop = nullptr;

void record(const char* method, GVariant* parameters) {
  g_autoptr(GVariantIter) uris = nullptr;
  const char* startup_id = nullptr;
  g_variant_get(parameters, "(as&s)", &uris, &startup_id);
  std::string line = method;
  const char* uri = nullptr;
  while (g_variant_iter_next(uris, "&s", &uri)) line += std::string("\t") + uri;
  if (FILE* log = std::fopen(g_log_file.c_str(), "a")) {
    std::fprintf(log, "%s\n", line.c_str());
    std::fclose(log);
  }
}

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer) {
  record(method, parameters);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_bus(GDBusConnection* bus, const char*, gpointer) {
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  g_dbus_node_info_unref(node);
}

void on_name_acquired(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const char*, gpointer) {
  std::fprintf(stderr, "fake-file-manager: could not own org.freedesktop.FileManager1\n");
  g_main_loop_quit(g_loop);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fake-file-manager LOG_FILE\n");
    return 2;
  }
  g_log_file = argv[1];
  g_loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        g_main_loop_quit(g_loop);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus,
                 on_name_acquired, on_name_lost, nullptr, nullptr);
  g_main_loop_run(g_loop);
  return 0;
}
