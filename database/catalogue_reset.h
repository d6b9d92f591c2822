#pragma once
// Emptying the catalogue.

#include "database/sqlite_handle.h"

namespace shelvora {

// Empties archive_entries, files, folders and scan_roots, each delete committed on its own.
Status clear_catalogue(CatalogueConnection& db);

}  // namespace shelvora
