#pragma once
// The desktop as the window offers it: the folder picker is a GTK dialog over the
// window; opening and showing files go through GIO. Main thread only.

#include <gtk/gtk.h>

#include "app/core/desktop.h"

namespace shelvora {

class WindowDesktop : public Desktop {
 public:
  // The window the picker belongs to; it must outlive every pick.
  explicit WindowDesktop(GtkWindow* parent) : parent_(parent) {}

  // Shows the system's folder chooser (the desktop portal's where one runs, GTK's
  // own otherwise) and returns at once; done runs when the dialog closes.
  void pick_folder(std::function<void(std::optional<std::string>)> done) override;
  Status open_path(const std::string& path) override;
  Status show_in_folder(const std::string& path) override;

 private:
  GtkWindow* parent_;
};

}  // namespace shelvora
