#pragma once
// The one owner of the search index's life in this process: which catalogue file it
// indexes, the stage it is in, the thread that builds it or reads it back, its file
// kept for the next start, and the quiet commits it stays current through.
//
// Stages of the index of one catalogue file, and the moves between them (every move
// is made under the owner's mutex, and each one that ends a wait is signalled):
//   none          No index. A search or prepare() starts a thread (-> reading_back);
//                 a search on a small catalogue builds the index at once (-> ready).
//   reading_back  The thread reads the kept index back; a search waits for it, a
//                 moment against the statement's whole read. No kept index that
//                 names the catalogue as it is: -> building. The thread ends: -> ready,
//                 or none when it failed.
//   building      The thread reads the rows; the statement answers meanwhile. The
//                 thread ends: -> ready, or none when it failed.
//   ready         An index is held: current while every commit since it was built was
//                 a quiet one of ours (catch_up), else it is built anew as from none.
//                 A quiet commit that failed: -> none.
// Another catalogue file (or the same path replaced on disk) takes the owner's place
// whenever no thread runs for the one held.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/quiet_commit.h"
#include "database/search_index/file_search_index.h"
#include "database/search_index/file_search_index_file.h"
#include "database/search_index/indexed_file_search.h"

namespace shelvora {

// The ids one search finds in the index; when it set rows aside, the id list (JSON)
// of those and the ids found, for SQLite to answer among.
struct IndexHits {
  std::vector<std::int64_t> ids;
  std::optional<std::string> among;
};

class SearchIndexOwner final : public QuietCommitListener {
 public:
  enum class Stage { none, reading_back, building, ready };

  // This process's owner. Never destroyed: a build may still run on its thread
  // while the process exits.
  static SearchIndexOwner& of_process();

  // Inside the caller's read transaction on db, at commit count `count`: the index's
  // hits for the prepared query, or nothing when the statement must answer (the
  // index is being built, or cannot answer).
  std::optional<Result<IndexHits>> find(CatalogueConnection& db, std::uint32_t count, const std::string& q,
                                        const std::vector<std::string>& folders);
  // Starts building the index on its thread, unless a current one is held or being
  // built.
  void prepare(CatalogueConnection& db);
  void seal_kept(CatalogueConnection& db);

  FileSearchIndexFigures figures();
  void wait_until_idle();
  void forget();
  std::size_t build_aside_from(std::size_t bytes);

  bool quiet_commit_coming(CatalogueConnection& db, std::uint32_t count) override;
  void quiet_commit_failed(CatalogueConnection& db) override;

 private:
  struct Held;
  struct Built;
  struct CatalogueFile;

  SearchIndexOwner();
  Held* held_for(const CatalogueFile& file);
  void start_build_aside(Held& h);
  void build_aside(const CatalogueFile& file);
  Result<Built> build_on_own_connection(const CatalogueFile& file);
  void install(Held& h, std::uint32_t count, std::shared_ptr<const FileSearchIndex> index, double seconds,
               std::optional<KeptIndex> kept);
  void keep(const CatalogueFile& file, const Built& built);
  bool idle() const;

  std::mutex mutex_;
  std::condition_variable stage_moved_;  // and a kept file written
  std::unique_ptr<Held> held_;           // Under mutex_.
  std::size_t build_aside_from_bytes_;   // Under mutex_.
  FileSearchIndexFigures figures_;       // Under mutex_.
  int keeps_under_way_ = 0;              // Under mutex_: indexes being written to their files.
};

}  // namespace shelvora
