#include "app/host/window/main_window.h"

#include "app/host/window/page_scheme.h"

namespace shelvora {

Result<MainWindow> create_main_window(bool controlled_by_automation) {
  // Ephemeral: WebKit keeps its caches and storage in memory and writes nothing
  // to the user's folders. The page stores nothing between runs anyway.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (!context) return fail("could not create the web view's context");
  serve_page(context);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = static_cast<WebKitWebView*>(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, "user-content-manager", content,
                   "is-controlled-by-automation", controlled_by_automation ? TRUE : FALSE, nullptr));
  // The view holds its own references now.
  g_object_unref(content);
  g_object_unref(settings);
  g_object_unref(context);
  if (!view) return fail("could not create the web view");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return fail("could not create the window");
  gtk_window_set_title(GTK_WINDOW(window), "Shelvora");
  gtk_window_set_role(GTK_WINDOW(window), "main");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // window.close() from the page, and a WebDriver session ending, close the view;
  // the window goes with it.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  return MainWindow{window, view};
}

}  // namespace shelvora
