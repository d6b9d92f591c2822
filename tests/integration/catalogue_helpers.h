#pragma once
// Small helpers for tests that look at the catalogue file directly.

#include <cstdint>
#include <string>
#include <vector>

#include "database/connection.h"
#include "database/files.h"
#include "tests/support/native_path.h"

namespace shelvora {

// Opens the catalogue in the sandbox or fails the test.
CatalogueConnection open_or_die();
// Runs SQL with no result rows expected; fails the test on an error.
void exec_sql(CatalogueConnection& db, const std::string& sql);
// The first column of every row, as text ("NULL" for NULL).
std::vector<std::string> column_texts(CatalogueConnection& db, const std::string& sql);
std::int64_t single_int(CatalogueConnection& db, const std::string& sql);
FileEntry entry(std::string path, std::int64_t modified_at = 1000, std::uint64_t size = 10);
// The entries' paths, in list order.
std::vector<std::string> paths_of(const FileList& entries);

}  // namespace shelvora
