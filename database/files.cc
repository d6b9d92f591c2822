#include "database/files.h"

#include "database/stored_path.h"

namespace shelvora {

namespace {

constexpr std::string_view kUpsertFile = R"(
        INSERT INTO files (
            path,
            filename,
            extension,
            size_bytes,
            modified_at,
            indexed_at,
            deleted
        )
        VALUES (
            ?1,
            ?2,
            ?3,
            ?4,
            ?5,
            strftime('%s','now'),
            0
        )

        ON CONFLICT(path) DO UPDATE SET
            filename = excluded.filename,
            extension = excluded.extension,
            size_bytes = excluded.size_bytes,
            modified_at = excluded.modified_at,
            indexed_at = excluded.indexed_at,
            deleted = 0
        WHERE
            files.size_bytes IS NOT excluded.size_bytes
            OR files.modified_at IS NOT excluded.modified_at
            OR files.deleted IS NOT 0
        )";

// Binds the entry without copying its texts, runs the upsert and resets the
// statement, so nothing bound outlives this call.
Status run_upsert(Statement& upsert, const FileEntry& entry) {
  const std::string path = normalize_path(entry.path);
  Status outcome = upsert.bind_text(1, path);
  if (outcome) outcome = upsert.bind_text(2, entry.filename);
  if (outcome) outcome = entry.extension ? upsert.bind_text(3, *entry.extension) : upsert.bind_null(3);
  if (outcome) outcome = upsert.bind_int64(4, static_cast<std::int64_t>(entry.size_bytes));
  if (outcome) outcome = upsert.bind_int64(5, entry.modified_at);
  if (outcome) outcome = upsert.execute();
  upsert.reset();
  return outcome;
}

}  // namespace

Result<FileUpserter> FileUpserter::prepare(CatalogueConnection& db) {
  auto upsert = Statement::prepare(db, kUpsertFile, /*persistent=*/true);
  if (!upsert) return std::unexpected(upsert.error());
  return FileUpserter(std::move(*upsert));
}

Status FileUpserter::upsert(const FileEntry& entry) { return run_upsert(upsert_, entry); }

// The page cache: the first indexing of a million files measured about 11 % faster
// with 64 MiB (no gain at 300,000). Nothing else about the connection changes.
Result<IndexingPass> IndexingPass::begin(CatalogueConnection& db) {
  (void)execute_statement(db, "PRAGMA cache_size = -65536");
  auto transaction = Transaction::begin(db, Transaction::Kind::deferred);
  if (!transaction) return std::unexpected(transaction.error());
  auto upserter = FileUpserter::prepare(db);
  if (!upserter) return std::unexpected(upserter.error());
  return IndexingPass(std::move(*transaction), std::move(*upserter));
}

Status IndexingPass::upsert(const FileEntry& entry) { return upserter_.upsert(entry); }

Status IndexingPass::commit() { return transaction_.commit(); }

Status upsert_file(CatalogueConnection& db, const FileEntry& entry) {
  auto upsert = Statement::prepare(db, kUpsertFile);
  if (!upsert) return std::unexpected(upsert.error());
  return run_upsert(*upsert, entry);
}

}  // namespace shelvora
