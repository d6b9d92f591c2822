#pragma once
// search_files answered from an index the process keeps in memory, built at the
// first search and rebuilt whenever the catalogue changed since: by a job of this
// process or by another process writing the same file. Shared by every command of
// the process, safe to call from any thread. A large catalogue is indexed on a
// thread of its own while the statement answers, so no search waits for a build.

#include <cstddef>
#include <string_view>
#include <vector>

#include "database/search.h"

namespace shelvora {

// Gives what search_files(db, query, folders) gives, reading the catalogue db is
// connected to as last committed.
Result<std::vector<FileSearchResult>> search_files_indexed(CatalogueConnection& db, std::string_view query,
                                                           const std::vector<std::string>& folders);

// What the index holds now, for the benchmark.
struct FileSearchIndexFigures {
  bool built = false;
  bool usable = false;
  std::size_t rows = 0;
  std::size_t memory_bytes = 0;
  double last_build_seconds = 0;  // reading the rows and ordering them
  int builds = 0;                 // since the process started
};
FileSearchIndexFigures file_search_index_figures();

// Returns once no index is being built aside (for tests and the benchmark).
void wait_for_file_search_index();
// Catalogue files of at least this many bytes are indexed aside (for tests); gives
// the size it replaces.
std::size_t build_file_search_index_aside_from(std::size_t bytes);

}  // namespace shelvora
