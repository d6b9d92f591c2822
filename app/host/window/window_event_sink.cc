#include "app/host/window/window_event_sink.h"

#include <string>
#include <vector>

namespace shelvora {

void WindowEventSink::attach(WebKitWebView* view) {
  view_ = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view_));
}

// One idle callback and one script per batch keep a busy job from flooding the
// main loop (10,000 events reach the page in about 0.1 s).
void WindowEventSink::wake_main_thread() { g_idle_add_full(G_PRIORITY_DEFAULT, flush, this, nullptr); }

// Main thread. Scripts run in the order they are evaluated, so batches keep order.
gboolean WindowEventSink::flush(gpointer self) {
  auto* sink = static_cast<WindowEventSink*>(self);
  const std::vector<PageMessage> batch = sink->take_batch();
  if (sink->view_ == nullptr) return G_SOURCE_REMOVE;  // the window is gone
  const std::string script = dispatch_script(batch);
  webkit_web_view_evaluate_javascript(sink->view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace shelvora
