#pragma once
// search_files answered from an index the process keeps in memory. Shared by every
// command and job of the process, safe to call from any thread.
//
// The index is current while the catalogue file's commit count (see commit_count.h)
// is the one it was built at, or has moved only by commits this process made through
// commit_beside_file_search, which change no column the search reads. Any other
// commit, by a job of this process or by another process, makes it built anew: a
// large catalogue on a thread of its own while the statement answers, a small one
// before answering. In WAL mode, where the count does not follow every commit, the
// statement answers every search. No connection is kept open between calls.
//
// An index built aside is also written to a file beside the catalogue
// (file_search_index_file.h), so that the next start on an unchanged catalogue reads
// it back instead of building it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "database/search.h"
#include "database/transaction.h"

namespace shelvora {

// Gives what search_files(db, query, folders) gives, reading the catalogue db is
// connected to as last committed.
Result<std::vector<FileSearchResult>> search_files_indexed(CatalogueConnection& db, std::string_view query,
                                                           const std::vector<std::string>& folders);

// Starts building the index of the catalogue db is connected to on a thread of its
// own (or reading it back from its file), unless a current one is held or being
// built; returns at once.
void prepare_file_search_index(CatalogueConnection& db);

// A write transaction (BEGIN IMMEDIATE, after any search under way in this process
// has ended, see FileSearchTurn) whose writes change no column the file search reads
// (path, filename, extension, modified_at, deleted): the index stays current through
// its commit. Rolled back on every way out unless commit() succeeded; one that
// changed no row is rolled back by commit() too, so no count is marked quiet without
// a commit of ours after it.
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

// While one lives, this process's commit_beside_file_search calls wait before they
// begin (at most a second), so that a search's reads, from the opening of its
// connection on, never queue behind a stream of back-to-back bookkeeping commits:
// SQLite's busy wait polls every few tens of milliseconds and seldom meets the
// moment between two of them. Held by the search command for its whole length.
class FileSearchTurn {
 public:
  FileSearchTurn();
  ~FileSearchTurn();
  FileSearchTurn(const FileSearchTurn&) = delete;
  FileSearchTurn& operator=(const FileSearchTurn&) = delete;
};

// Seals the index's file, if one was written or read back, as reflecting the
// catalogue as committed now, when the index still does: after a run of commits
// through commit_beside_file_search, the next start then reads it back.
void seal_kept_file_search_index(CatalogueConnection& db);

// What the index holds now, for tests and the benchmark.
struct FileSearchIndexFigures {
  bool built = false;
  std::size_t rows = 0;
  std::size_t set_aside = 0;  // present rows SQLite answers for
  std::size_t folders = 0;
  std::size_t memory_bytes = 0;
  double last_build_seconds = 0;  // reading the rows and ordering them, or reading the index's file
  int builds = 0;                 // since the process started
  int read_back = 0;              // indexes taken from their file since the process started
};
FileSearchIndexFigures file_search_index_figures();

// Returns once no index is being built aside or written to its file (for tests and
// the benchmark).
void wait_for_file_search_index();
// Drops the index held, as a new process starts without one (for tests and the
// benchmark).
void forget_file_search_index();
// Catalogue files of at least this many bytes are indexed aside when a search finds
// the index out of date (for tests); gives the size it replaces.
std::size_t build_file_search_index_aside_from(std::size_t bytes);

}  // namespace shelvora
