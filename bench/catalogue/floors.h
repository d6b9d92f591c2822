#pragma once
// The floors the benchmark sets our figures against, measured in the same run:
// for indexing, the same rows into a table with no key and no index through one
// reused statement; for searching, a plain read of the columns the search looks at.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/files.h"
#include "database/statement.h"

namespace shelvora {

namespace bench {

// Creates database_path afresh and inserts every entry in one transaction, with the
// same page cache as the scan. The file is left for the caller to remove.
Status insert_into_unindexed_table(const std::string& database_path, const std::vector<FileEntry>& entries);

// filename, path, extension, deleted and modified_at of every row, no condition.
constexpr std::string_view kSearchColumnsRead = "SELECT filename, path, extension, deleted, modified_at FROM files";

// Steps the query to its end, touching every column of every row; gives the number
// of rows. The parameters are bound as text to ?1, ?2, ...
Result<std::int64_t> read_every_row(CatalogueConnection& db, std::string_view sql,
                                    const std::vector<std::string>& parameters = {});

// The integer in the first column of the query's first row (a count(*)).
Result<std::int64_t> read_count(CatalogueConnection& db, std::string_view sql,
                                const std::vector<std::string>& parameters = {});

}  // namespace bench

}  // namespace shelvora
