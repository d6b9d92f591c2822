#pragma once
// Commits that change no column the file search reads (path, filename, extension,
// modified_at, deleted), such as the thumbnail bookkeeping's. Whatever keeps a copy
// of those columns (the search's index) hears of each such commit just before it is
// made, through the process's QuietCommitListener, and so stays current through it.
//
// A search under way holds a FileSearchTurn: these commits wait for it to end (at
// most a second), so that its reads never queue behind a stream of back-to-back
// bookkeeping commits (SQLite's busy wait polls every few tens of milliseconds and
// seldom meets the moment between two of them).

#include <cstdint>
#include <functional>
#include <optional>

#include "database/transaction.h"

namespace shelvora {

class QuietCommitListener {
 public:
  // Any thread, with the write lock held, before the quiet commit that moves the
  // catalogue db is connected to on from commit count `count`. False when the
  // listener keeps nothing of that catalogue.
  virtual bool quiet_commit_coming(CatalogueConnection& db, std::uint32_t count) = 0;
  // That commit failed, after quiet_commit_coming gave true: the count may move
  // otherwise now.
  virtual void quiet_commit_failed(CatalogueConnection& db) = 0;

 protected:
  ~QuietCommitListener() = default;
};

// Sets the one listener of this process's quiet commits; it must outlive them.
void listen_to_quiet_commits(QuietCommitListener& listener);

// A write transaction (BEGIN IMMEDIATE, after any search under way in this process
// has ended) whose writes change no column the file search reads. Rolled back on
// every way out unless commit() succeeded; one that changed no row is rolled back by
// commit() too, so no count is marked quiet without a commit of ours after it.
class QuietTransaction {
 public:
  static Result<QuietTransaction> begin(CatalogueConnection& db);
  Status commit();

 private:
  QuietTransaction(Transaction transaction, CatalogueConnection& db);
  Transaction transaction_;
  CatalogueConnection* db_;
  std::optional<std::uint32_t> count_;  // the commit count while the write lock is held
  std::int64_t changes_before_;
};

// Runs write, which must change no column the file search reads, in a
// QuietTransaction of its own; inside the caller's open transaction it runs plainly
// (a QuietTransaction there keeps the index current).
Status commit_beside_file_search(CatalogueConnection& db, const std::function<Status()>& write);

// While one lives, this process's QuietTransactions wait before they begin. Held by
// the search command for its whole length, from the opening of its connection on.
class FileSearchTurn {
 public:
  FileSearchTurn();
  ~FileSearchTurn();
  FileSearchTurn(const FileSearchTurn&) = delete;
  FileSearchTurn& operator=(const FileSearchTurn&) = delete;
};

}  // namespace shelvora
