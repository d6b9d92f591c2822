#pragma once
// search_files answered from an index the process keeps in memory. Shared by every
// command and job of the process, safe to call from any thread.
//
// The index is current while the catalogue file's commit count (see commit_count.h)
// is the one it was built at, or has moved only by quiet commits this process made
// (quiet_commit.h), which change no column the search reads. Any other commit, by a
// job of this process or by another process, makes it built anew: a large catalogue
// on a thread of its own while the statement answers, a small one before answering.
// In WAL mode, where the count does not follow every commit, the statement answers
// every search. No connection is kept open between calls. index_owner.h tells the
// index's stages.
//
// An index built aside is also written to a file beside the catalogue
// (file_search_index_file.h), so that the next start on an unchanged catalogue reads
// it back instead of building it.

#include <cstddef>
#include <string_view>
#include <vector>

#include "database/search.h"

namespace shelvora {

// Gives what search_files(db, query, folders) gives, reading the catalogue db is
// connected to as last committed. The caller holds a FileSearchTurn (quiet_commit.h)
// from before it opened db, so that quiet commits wait for the search.
Result<std::vector<FileSearchResult>> search_files_indexed(CatalogueConnection& db, std::string_view query,
                                                           const std::vector<std::string>& folders);

// Starts building the index of the catalogue db is connected to on a thread of its
// own (or reading it back from its file), unless a current one is held or being
// built; returns at once.
void prepare_file_search_index(CatalogueConnection& db);

// Seals the index's file, if one was written or read back, as reflecting the
// catalogue as committed now, when the index still does: after a run of quiet
// commits, the next start then reads it back.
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
