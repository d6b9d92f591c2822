#pragma once
// The catalogue file's own count of committed write transactions: SQLite adds one to
// it in the file's header with every commit that changed the file, whichever
// connection or process made it. Unlike PRAGMA data_version, it reads the same on
// every connection, so a count read on one can be compared with one read on another.

#include <array>
#include <cstdint>
#include <optional>

#include "database/sqlite_handle.h"

namespace shelvora {

// The count as the caller's open transaction sees it (the transaction's first read
// is made here, so a deferred one holds its shared lock afterwards). Nothing when
// the file is in WAL mode, where the count does not follow every commit, or when the
// header cannot be read.
std::optional<std::uint32_t> commit_count(CatalogueConnection& db);
// The count as a header read by catalogue_header holds it.
std::uint32_t commit_count_in(const std::array<std::uint8_t, 100>& header);

// The file's first 100 bytes (its header: the count, the page count, the schema
// cookie and the rest) as the caller's open transaction sees them; read as
// commit_count reads the count, and nothing in the same cases.
std::optional<std::array<std::uint8_t, 100>> catalogue_header(CatalogueConnection& db);

}  // namespace shelvora
