#pragma once
// The catalogue's schema and its one migration, applied on every open.

#include "database/sqlite_handle.h"

namespace shelvora {

// Runs the schema batch statement by statement (the ones before a failure stay
// applied), then the migration, whose outcome is discarded.
Status apply_schema(CatalogueConnection& db);

}  // namespace shelvora
