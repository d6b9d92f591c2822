#pragma once
// Where the catalogue and its thumbnails live.

#include <filesystem>

#include "base/error.h"

namespace shelvora {

// The folder that holds the "Shelvora" folder: $APPDATA; on Linux else the user's
// XDG data folder ($XDG_DATA_HOME, else $HOME/.local/share); else the current
// directory.
Result<std::filesystem::path> data_base();

// The "Shelvora" folder under data_base(), created with its missing parents on
// every call.
Result<std::filesystem::path> data_root();

// The same folder, named only: nothing is created.
Result<std::filesystem::path> data_root_path();

// data_root()/data/archive.db.
std::filesystem::path catalogue_path(const std::filesystem::path& root);

// data_root()/data/cache/thumbnails/images (not created here).
std::filesystem::path thumbnails_directory(const std::filesystem::path& root);

// Creates the folder and its missing parents; fails with the system's text.
Status create_folders(const std::filesystem::path& path);

}  // namespace shelvora
