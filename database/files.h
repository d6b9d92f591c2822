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

// The scan's indexing pass over the walked entries: one deferred transaction, under a
// larger page cache, over one FileUpserter. Whatever ends the pass before commit()
// rolls it back. The entries must outlive the pass.
class IndexingPass {
 public:
  // Begins the transaction and reads the catalogue's rows once, inside it, to learn
  // which entries it already holds unchanged.
  static Result<IndexingPass> begin(CatalogueConnection& db, const FileList& entries);
  // Upserts entries[i]. An entry whose row the upsert would leave unwritten (same
  // size and time, not deleted) is not sent to SQLite at all: the outcome is the same.
  Status index(std::size_t i);
  Status commit();

 private:
  IndexingPass(Transaction transaction, FileUpserter upserter, const FileList& entries, std::vector<bool> unchanged)
      : upserter_(std::move(upserter)),
        transaction_(std::move(transaction)),
        entries_(&entries),
        unchanged_(std::move(unchanged)) {}
  // Members go in reverse order: the transaction ends (a rollback unless committed)
  // while the statement, reset after every run, is still prepared; it goes last.
  FileUpserter upserter_;
  Transaction transaction_;
  const FileList* entries_;
  std::vector<bool> unchanged_;  // by entry index
};

// One upsert on its own, inside the caller's transaction if any; the statement is
// prepared for this call alone. For tests and benchmarks: the scan uses IndexingPass.
Status upsert_file(CatalogueConnection& db, const FileEntryView& entry);

}  // namespace shelvora
