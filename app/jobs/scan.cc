#include "app/jobs/scan.h"

#include "app/jobs/walk.h"
#include "database/connection.h"
#include "database/files.h"
#include "database/folders.h"
#include "database/sweep.h"

namespace shelvora {

namespace {

// Runs the indexing pass. Returns true when a stop request ended it early; what was
// indexed before the stop is still committed.
Result<bool> index_entries(CatalogueConnection& db, EventSink& sink, const std::atomic<bool>& stop_requested,
                           const std::vector<FileEntry>& entries) {
  auto pass = IndexingPass::begin(db, entries);
  if (!pass) return std::unexpected(pass.error());
  const std::size_t n = entries.size();
  bool stopped = false;
  for (std::size_t i = 1; i <= n; ++i) {
    if (stop_requested.load()) {
      stopped = true;
      break;
    }
    if (auto written = pass->index(i - 1); !written) return std::unexpected(written.error());
    if (reports_indexing_progress(i, n)) {
      auto sent = emit_progress(sink, "Indexed " + std::to_string(i) + " / " + std::to_string(n));
      if (!sent) return std::unexpected(sent.error());
    }
  }
  if (auto committed = pass->commit(); !committed) return std::unexpected(committed.error());
  return stopped;
}

}  // namespace

Status run_scan_job(EventSink& sink, const std::atomic<bool>& stop_requested, const std::string& path) {
  auto db = open_database();
  if (!db) return std::unexpected(db.error());
  if (auto added = add_folder(*db, path); !added) return added;
  if (auto sent = emit_progress(sink, "Scanning " + path); !sent) return sent;

  const std::vector<FileEntry> entries = collect_files(path);
  if (auto sent = emit_progress(sink, "Found " + std::to_string(entries.size()) + " files"); !sent) return sent;

  auto stopped = index_entries(*db, sink, stop_requested, entries);
  if (!stopped) return std::unexpected(stopped.error());
  if (*stopped) return emit_progress(sink, "Scan stopped");

  if (auto swept = mark_missing_files_deleted(*db); !swept) return swept;
  return emit_progress(sink, "Scan complete");
}

}  // namespace shelvora
