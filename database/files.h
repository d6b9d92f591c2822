#pragma once
// Writes to the file index: the scan's indexing pass.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/file_list.h"
#include "database/statement.h"
#include "database/transaction.h"

namespace shelvora {

// The upsert prepared once for many entries, inside the caller's transaction. Each
// entry inserts a new path, refreshes a changed or revived one (clearing its
// thumbnail and its thumbnail failure, so the picture is made anew), and leaves an
// unchanged one unwritten, thumbnail and all.
class FileUpserter {
 public:
  static Result<FileUpserter> prepare(CatalogueConnection& db);
  Status upsert(const FileEntryView& entry);

 private:
  explicit FileUpserter(Statement upsert) : upsert_(std::move(upsert)) {}
  Statement upsert_;
};

// What a committed pass knows of the catalogue it leaves: its data version read
// after the commit, and the present rows whose path the walk did not list (those
// under the pass's folder, when it has one), in id order. While the version holds
// (no other connection has written since), those are the only rows the sweep has to
// look at.
struct SweepCandidates {
  std::int64_t data_version = 0;
  std::vector<std::int64_t> ids;
};

// The scan's indexing pass over the walked entries: one transaction that holds the
// write lock from its start, under a larger page cache. Into an empty catalogue the
// secondary indexes of files are made after the rows, before the commit. Whatever
// ends the pass before commit() rolls it back. The entries must outlive the pass.
class IndexingPass {
 public:
  // What the catalogue holds for an entry's path when the pass begins.
  enum class Stored : std::uint8_t { absent, changed, unchanged };

  // Begins the transaction and reads the catalogue's rows once, inside it, to learn
  // which entries it holds, and which of those unchanged. Given the folder walked,
  // the sweep candidates are the rows under it (folder_rule.h).
  static Result<IndexingPass> begin(CatalogueConnection& db, const FileList& entries,
                                    std::optional<std::string_view> folder = std::nullopt);
  // Writes entries[i] as the upsert would: an unchanged row is not sent to SQLite at
  // all, a new path is inserted, a changed or revived one goes through FileUpserter.
  Status index(std::size_t i);
  // Whether index(i) writes entries[i]: a new path, or a changed or revived row.
  bool writes(std::size_t i) const { return stored_[i] != Stored::unchanged; }
  Status commit();
  // After commit(), for the sweep; none when the version could not be read.
  std::optional<SweepCandidates> take_sweep_candidates() { return std::move(sweep_candidates_); }

 private:
  IndexingPass(CatalogueConnection& db, Transaction transaction, FileUpserter upserter, Statement insert,
               const FileList& entries, std::vector<Stored> stored, std::vector<std::int64_t> unwalked_ids,
               std::vector<std::string> deferred_indexes)
      : upserter_(std::move(upserter)),
        insert_(std::move(insert)),
        transaction_(std::move(transaction)),
        db_(&db),
        entries_(&entries),
        stored_(std::move(stored)),
        unwalked_ids_(std::move(unwalked_ids)),
        deferred_indexes_(std::move(deferred_indexes)) {}
  // Members go in reverse order: the transaction ends (a rollback unless committed)
  // while the statements, reset after every run, are still prepared; they go last.
  FileUpserter upserter_;
  Statement insert_;
  Transaction transaction_;
  CatalogueConnection* db_;
  const FileList* entries_;
  std::vector<Stored> stored_;                 // by entry index
  std::vector<std::int64_t> unwalked_ids_;     // present rows whose path was not walked
  std::vector<std::string> deferred_indexes_;  // dropped for the pass: made again at commit()
  std::optional<SweepCandidates> sweep_candidates_;
};

// One upsert on its own, inside the caller's transaction if any; the statement is
// prepared for this call alone. For tests and benchmarks: the scan uses IndexingPass.
Status upsert_file(CatalogueConnection& db, const FileEntryView& entry);

}  // namespace shelvora
