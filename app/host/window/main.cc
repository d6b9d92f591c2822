// Shelvora's window: one GTK window whose whole content is the embedded page,
// served from shelvora://app/ and wired to the command dispatcher and the events.
// The program reads no command line. Built twice: as the shipped `shelvora`, and
// with SHELVORA_AUTOMATION as the test-only `shelvora-automation`, which alone
// lets WebDriver drive the window.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/commands/start_up.h"
#include "app/commands/wire.h"
#include "app/core/app_handle.h"
#include "app/host/window/bridge.h"
#include "app/host/page/command_queue.h"
#include "app/host/window/drop_target.h"
#include "app/host/window/embedded_files.h"
#include "app/host/window/main_window.h"
#include "app/host/window/page_confinement.h"
#include "app/host/page/page_origin.h"
#include "app/host/window/window_desktop.h"
#include "app/host/window/window_event_sink.h"
#include "app/host/window/window_icon.h"

#ifdef SHELVORA_AUTOMATION
#include "app/host/window/automation.h"
constexpr bool kAutomation = true;
#else
constexpr bool kAutomation = false;
#endif

using namespace shelvora;

namespace {

int stop_start_up(const std::string& text) {
  std::fprintf(stderr, "Shelvora could not start: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main() {
  // The desktop finds the menu entry and the icon by this name: the window's
  // class (both halves), and the application id GTK gives the compositor.
  g_set_prgname(SHELVORA_APP_ID);
  g_set_application_name("Shelvora");
  // GTK is not shown the command line: the program takes no arguments.
  if (!gtk_init_check(nullptr, nullptr)) return stop_start_up("cannot open the display");
  gdk_set_program_class(SHELVORA_APP_ID);
  set_default_window_icon();
  register_embedded_files();
  prepare_catalogue_at_start();  // while the window is made and its page loads

  Result<MainWindow> created = create_main_window(kAutomation);
  if (!created) return stop_start_up(created.error().text);
  GtkWidget* window = created->window;
  WebKitWebView* view = created->view;

  // Lives until the process ends; job threads hold it through the handle.
  auto sink = std::make_shared<WindowEventSink>();
  const AppHandle app{std::make_shared<AppState>(), sink, std::make_shared<WindowDesktop>(GTK_WINDOW(window))};
  CommandQueue commands([app](const std::string& name, const Json& args, Reply reply) {
    dispatch_guarded(name, args, app, std::move(reply));
  });

  install_bridge(view, commands);
  sink->attach(view);
  accept_file_drops(window, view, *sink);
#ifdef SHELVORA_AUTOMATION
  allow_automation(view);
#endif

  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  confine_to_page(view, kAutomation, [view] { webkit_web_view_load_uri(view, kPageUrl); });
  gtk_main();

  // Closing the window ends the program. Jobs may still be running: leave without
  // running destructors that could pull state from under them.
  std::fflush(nullptr);
  std::_Exit(0);
}
