#pragma once
// Opening a path with its default application and showing a file in the file
// manager, through GIO and the session bus (no GTK, so the headless bridge can use
// them as well as the window). Call on the main thread; both return once the
// request has been handed on and wait for no application to finish.

#include <string>

#include "base/error.h"

namespace shelvora {

// Opens the file or folder with the application the desktop associates with its
// type. A relative path is taken from the current directory. Fails with "IO error"
// when the path is empty, does not exist, holds a NUL character, or nothing can
// open it.
Status open_with_default_app(const std::string& path);

// Asks the file manager (org.freedesktop.FileManager1.ShowItems on the session bus)
// to show the file selected. When no file manager answers, opens the containing
// folder with the default application for folders instead. A path that does not
// exist is handed on all the same: what the file manager does with it is its
// business. Fails with "program not found" when nothing can be started; with the
// system's text and " (os error N)" when starting the program failed otherwise;
// with "invalid path: ..." for an empty path or one holding a NUL character.
Status show_in_file_manager(const std::string& path);

}  // namespace shelvora
