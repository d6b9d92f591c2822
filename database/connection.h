#pragma once
// Opening the catalogue. A connection is used by one thread only and closed when
// its command or job ends.

#include <string>

#include "database/sqlite_handle.h"

namespace shelvora {

// Creates the data and thumbnail folders, opens (creating) archive.db, applies the
// schema and the one migration. When the folders cannot be made but archive.db is
// there, opens it all the same: reads work, writes fail with SQLite's text.
Result<CatalogueConnection> open_database();

// Opens archive.db only where it already is, creating nothing (no folder, no file, no
// schema): for work that may begin before any command, as the program starts.
Result<CatalogueConnection> open_existing_catalogue();
// The same for the catalogue file at this path (UTF-8).
Result<CatalogueConnection> open_existing_catalogue(const std::string& path);

}  // namespace shelvora
