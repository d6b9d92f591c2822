#include "app/host/window/drop_target.h"

#include <string>
#include <vector>

#include "base/json.h"

namespace shelvora {

namespace {

// Owned by the window (freed with it).
struct DropState {
  WindowEventSink* sink;
  bool in_drag = false;         // between the first motion and leave/drop
  bool awaiting_enter = false;  // the paths for "enter" were asked for
  bool dropping = false;        // the paths for "drop" were asked for
  unsigned drops = 0;           // counts drops, to tell a real leave from the one before a drop
  int x = 0, y = 0;             // last pointer position, logical pixels
};

void notify(const DropState& state, GtkWidget* window, const char* type, const std::vector<std::string>* paths,
            bool with_position) {
  Json notification = Json::object();
  notification["type"] = type;
  if (paths) notification["paths"] = *paths;
  if (with_position) {
    const int scale = gtk_widget_get_scale_factor(window);  // the page wants physical pixels
    notification["position"] = {{"x", state.x * scale}, {"y", state.y * scale}};
  }
  state.sink->deliver_drag_drop(json_text(notification));
}

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// Local paths of the dragged items; anything that is not a local file (a web
// link, say) is left out.
std::vector<std::string> dragged_paths(GtkSelectionData* selection) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (!uris) return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

gboolean on_motion(GtkWidget* window, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* state = static_cast<DropState*>(data);
  state->x = x;
  state->y = y;
  if (!state->in_drag) {  // entered: "enter" waits for the paths
    state->in_drag = true;
    state->awaiting_enter = true;
    gtk_drag_get_data(window, context, uri_list(), time);
  } else {
    notify(*state, window, "over", nullptr, true);
  }
  return TRUE;
}

// GTK 3 sends drag-leave just before drag-drop, so whether the drag really left
// is decided one idle turn later, when a drop would have begun.
gboolean on_leave_settled(gpointer data) {
  auto* pending = static_cast<std::pair<GtkWidget*, unsigned>*>(data);
  auto* state = static_cast<DropState*>(g_object_get_data(G_OBJECT(pending->first), "shelvora-drop-state"));
  if (state && state->drops == pending->second && !state->in_drag && !state->dropping)
    notify(*state, pending->first, "leave", nullptr, false);
  g_object_unref(pending->first);
  delete pending;
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* window, GdkDragContext*, guint, gpointer data) {
  auto* state = static_cast<DropState*>(data);
  state->in_drag = false;
  state->awaiting_enter = false;
  g_idle_add(on_leave_settled, new std::pair<GtkWidget*, unsigned>(GTK_WIDGET(g_object_ref(window)), state->drops));
}

gboolean on_drop(GtkWidget* window, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* state = static_cast<DropState*>(data);
  state->dropping = true;
  ++state->drops;
  state->x = x;
  state->y = y;
  gtk_drag_get_data(window, context, uri_list(), time);
  return TRUE;
}

void on_data(GtkWidget* window, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  auto* state = static_cast<DropState*>(data);
  const std::vector<std::string> paths = dragged_paths(selection);
  if (state->dropping) {
    state->dropping = false;
    state->in_drag = false;
    notify(*state, window, "drop", &paths, true);
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else if (state->awaiting_enter) {
    state->awaiting_enter = false;
    notify(*state, window, "enter", &paths, true);
  }
}

}  // namespace

void accept_file_drops(GtkWidget* window, WebKitWebView* view, WindowEventSink& sink) {
  // WebKit's own drop handling would open a dropped file in the view.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  static const GtkTargetEntry targets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
  gtk_drag_dest_set(window, GTK_DEST_DEFAULT_MOTION, targets, 1, GDK_ACTION_COPY);

  auto* state = new DropState{&sink};
  g_object_set_data_full(G_OBJECT(window), "shelvora-drop-state", state,
                         [](gpointer p) { delete static_cast<DropState*>(p); });
  g_signal_connect(window, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(window, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(window, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace shelvora
