#pragma once
// Writes to the file index: the scan's indexing pass.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/file_list.h"
#include "database/statement.h"
#include "database/transaction.h"

namespace shelvora {

// The upsert prepared once for many entries, inside the caller's transaction. Each
// entry inserts a new path, refreshes a changed or revived one, and leaves an
// unchanged one unwritten.
class FileUpserter {
 public:
  static Result<FileUpserter> prepare(CatalogueConnection& db);
  Status upsert(const FileEntryView& entry);

 private:
  explicit FileUpserter(Statement upsert) : upsert_(std::move(upsert)) {}
  Statement upsert_;
};

// The rows a committed pass inserted: ids first to last, every one a walked path.
// They stay so while the catalogue's data version is the one read after the commit
// (no other connection has written since).
struct InsertedRows {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t data_version = 0;
};

// The scan's indexing pass over the walked entries: one deferred transaction, under a
// larger page cache. Whatever ends the pass before commit() rolls it back. The
// entries must outlive the pass.
class IndexingPass {
 public:
  // What the catalogue holds for an entry's path when the pass begins.
  enum class Stored : std::uint8_t { absent, changed, unchanged };

  // Begins the transaction and reads the catalogue's rows once, inside it, to learn
  // which entries it holds, and which of those unchanged.
  static Result<IndexingPass> begin(CatalogueConnection& db, const FileList& entries);
  // Writes entries[i] as the upsert would: an unchanged row is not sent to SQLite at
  // all, a new path is inserted, a changed or revived one goes through FileUpserter.
  Status index(std::size_t i);
  Status commit();
  // After commit(): the rows the pass inserted, when known.
  const std::optional<InsertedRows>& inserted_rows() const { return inserted_rows_; }

 private:
  IndexingPass(CatalogueConnection& db, Transaction transaction, FileUpserter upserter, Statement insert,
               const FileList& entries, std::vector<Stored> stored)
      : upserter_(std::move(upserter)),
        insert_(std::move(insert)),
        transaction_(std::move(transaction)),
        db_(&db),
        entries_(&entries),
        stored_(std::move(stored)) {}
  // Members go in reverse order: the transaction ends (a rollback unless committed)
  // while the statements, reset after every run, are still prepared; they go last.
  FileUpserter upserter_;
  Statement insert_;
  Transaction transaction_;
  CatalogueConnection* db_;
  const FileList* entries_;
  std::vector<Stored> stored_;  // by entry index
  // The ids of the rows inserted so far: one unbroken run from first_inserted_.
  std::int64_t first_inserted_ = 0;
  std::int64_t inserted_count_ = 0;
  bool inserted_unbroken_ = true;
  std::optional<InsertedRows> inserted_rows_;
};

// One upsert on its own, inside the caller's transaction if any; the statement is
// prepared for this call alone. For tests and benchmarks: the scan uses IndexingPass.
Status upsert_file(CatalogueConnection& db, const FileEntryView& entry);

}  // namespace shelvora
