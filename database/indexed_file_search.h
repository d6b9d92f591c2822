#pragma once
// search_files answered from an index the process keeps in memory, built at the
// first search and rebuilt whenever the catalogue changed since: by a job of this
// process or by another process writing the same file. Shared by every command of
// the process, safe to call from any thread.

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

}  // namespace shelvora
