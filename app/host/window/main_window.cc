#include "app/host/window/main_window.h"

#include "app/host/window/context_menu.h"
#include "app/host/window/gpu_presence.h"
#include "app/host/window/page_scheme.h"

namespace shelvora {

namespace {

// The smallest window at which every control of the search header and of the
// sidebar is still on screen, measured in the window: the search box does not
// shrink below its own width, which puts the Search button's right edge at
// 683 px; the sidebar's last button (Reset-DB) ends at 494 px under a one-line
// status text, 510 px under a two-line one, then the sidebar's 20 px padding.
// The folder list below scrolls with the sidebar.
constexpr int kMinimumWidth = 690;
constexpr int kMinimumHeight = 530;

}  // namespace

Result<MainWindow> create_main_window(bool controlled_by_automation) {
  // Ephemeral: WebKit keeps its caches and storage in memory and writes nothing
  // to the user's folders. The page stores nothing between runs anyway.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (!context) return fail("could not create the web view's context");
  serve_page(context);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_user_agent_with_application_details(settings, "Shelvora", SHELVORA_VERSION);
  // Without a GPU, WebKit's GL compositing runs on the CPU and every frame is slow:
  // draw in software from the start instead.
  if (!has_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = static_cast<WebKitWebView*>(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, "user-content-manager", content,
                   "is-controlled-by-automation", controlled_by_automation ? TRUE : FALSE, nullptr));
  // The view holds its own references now.
  g_object_unref(content);
  g_object_unref(settings);
  g_object_unref(context);
  if (!view) return fail("could not create the web view");
  limit_context_menu(view);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return fail("could not create the window");
  gtk_window_set_title(GTK_WINDOW(window), "Shelvora");
  gtk_window_set_role(GTK_WINDOW(window), "main");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GdkGeometry minimum{};
  minimum.min_width = kMinimumWidth;
  minimum.min_height = kMinimumHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // window.close() from the page, and a WebDriver session ending, close the view;
  // the window goes with it.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  return MainWindow{window, view};
}

}  // namespace shelvora
