#include "app/host/window/window_desktop.h"

#include <utility>

#include "app/shell/gio_desktop.h"

namespace shelvora {

namespace {

using PickDone = std::function<void(std::optional<std::string>)>;

void on_pick_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* done = static_cast<PickDone*>(data);
  std::optional<std::string> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    // No file-system path (a network place, say) counts as no choice.
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      folder = path;
      g_free(path);
    }
  }
  (*done)(std::move(folder));
  delete done;
  g_object_unref(dialog);
}

}  // namespace

void WindowDesktop::pick_folder(std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "Select Folder", parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Owned by the dialog's response handler, which runs exactly once: on a choice,
  // on cancel, and when the dialog cannot be shown at all.
  g_signal_connect(dialog, "response", G_CALLBACK(on_pick_response), new PickDone(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

Status WindowDesktop::open_path(const std::string& path) { return open_with_default_app(path); }

Status WindowDesktop::show_in_folder(const std::string& path) { return show_in_file_manager(path); }

}  // namespace shelvora
