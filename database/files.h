#pragma once
// Writes to the file index: the scan's indexing pass.

#include <cstdint>
#include <optional>
#include <string>

#include "database/statement.h"
#include "database/transaction.h"

namespace shelvora {

struct FileEntry {
  std::string path;
  std::string filename;
  std::optional<std::string> extension;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_at = 0;
};

// The upsert prepared once for many entries, inside the caller's transaction. Each
// entry inserts a new path, refreshes a changed or revived one, and leaves an
// unchanged one unwritten.
class FileUpserter {
 public:
  static Result<FileUpserter> prepare(CatalogueConnection& db);
  Status upsert(const FileEntry& entry);

 private:
  explicit FileUpserter(Statement upsert) : upsert_(std::move(upsert)) {}
  Statement upsert_;
};

// The scan's indexing pass: one deferred transaction, under a larger page cache,
// over one FileUpserter. Whatever ends the pass before commit() rolls it back.
class IndexingPass {
 public:
  static Result<IndexingPass> begin(CatalogueConnection& db);
  Status upsert(const FileEntry& entry);
  Status commit();

 private:
  IndexingPass(Transaction transaction, FileUpserter upserter)
      : upserter_(std::move(upserter)), transaction_(std::move(transaction)) {}
  // Members go in reverse order: the transaction ends (a rollback unless committed)
  // while the statement, reset after every run, is still prepared; it goes last.
  FileUpserter upserter_;
  Transaction transaction_;
};

// One upsert on its own, inside the caller's transaction if any; the statement is
// prepared for this call alone. For tests and benchmarks: the scan uses IndexingPass.
Status upsert_file(CatalogueConnection& db, const FileEntry& entry);

}  // namespace shelvora
