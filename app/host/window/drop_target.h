#pragma once
// Files and folders dragged from the desktop onto the window: the window, not the
// web view, is the drop target, so a dropped file never makes the view navigate to
// it. The page hears "enter" (with the paths), "over", "drop" (with the paths) and
// "leave", with positions in physical pixels. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/host/window/window_event_sink.h"

namespace shelvora {

// The sink must outlive the window.
void accept_file_drops(GtkWidget* window, WebKitWebView* view, WindowEventSink& sink);

}  // namespace shelvora
