#pragma once
// Writes to the file index: the scan's upsert and the sweep of vanished files.

#include <cstdint>
#include <optional>
#include <string>

#include "database/connection.h"

struct FileEntry {
  std::string path;
  std::string filename;
  std::optional<std::string> extension;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_at = 0;
};

// Inserts a new path, refreshes a changed or revived one, leaves an unchanged one
// unwritten. Runs inside the caller's transaction.
Status upsert_file(CatalogueConnection& db, const FileEntry& entry);

// The same as upsert_file over a statement the caller prepared once for a whole pass
// and finalizes before the pass ends.
class FileUpserter {
 public:
  static Result<FileUpserter> prepare(CatalogueConnection& db);
  Status upsert(const FileEntry& entry);

 private:
  struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
  };
  explicit FileUpserter(CatalogueConnection& db, sqlite3_stmt* stmt) : db_(&db), stmt_(stmt) {}
  CatalogueConnection* db_;
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> stmt_;
};

// Flags every present row whose file can no longer be found (metadata lookup that
// follows links fails). Flags are committed in batches, so a failure part way keeps
// what was flagged before it. Call with no transaction open.
Status mark_missing_files_deleted(CatalogueConnection& db);
