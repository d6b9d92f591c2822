#pragma once
// The window "main": one top-level GTK window, titled "Shelvora", 800 x 600 at
// first and never smaller than its controls need, whose whole content is one web
// view without the browser's context menu. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/error.h"

namespace shelvora {

struct MainWindow {
  GtkWidget* window;  // owned by GTK: destroyed when the user closes it
  WebKitWebView* view;
};

// Creates the window and its view (the view's context already serves the page),
// without showing or loading anything yet. controlled_by_automation is fixed for
// the view's life: only a WebDriver test build sets it.
Result<MainWindow> create_main_window(bool controlled_by_automation);

}  // namespace shelvora
