#include "app/jobs/scan.h"

#include "app/jobs/walk.h"
#include "database/files.h"
#include "database/folders.h"
#include "database/statement.h"

namespace {

// Runs the indexing pass inside the open transaction. Returns true when a stop
// request ended it early.
Result<bool> index_entries(CatalogueConnection& db, EventSink& sink, const std::atomic<bool>& stop_requested,
                           const std::vector<FileEntry>& entries) {
  // One statement for the whole pass; it is finalized when this function returns,
  // before the transaction ends.
  auto upserter = FileUpserter::prepare(db);
  if (!upserter) return std::unexpected(upserter.error());
  const std::size_t n = entries.size();
  for (std::size_t i = 1; i <= n; ++i) {
    if (stop_requested.load()) return true;
    if (auto written = upserter->upsert(entries[i - 1]); !written) return std::unexpected(written.error());
    if (reports_progress(i, n)) {
      auto sent = emit_progress(sink, "Indexed " + std::to_string(i) + " / " + std::to_string(n));
      if (!sent) return std::unexpected(sent.error());
    }
  }
  return false;
}

Status rollback_with(CatalogueConnection& db, const Error& error) {
  (void)execute_statement(db, "ROLLBACK");
  return std::unexpected(error);
}

}  // namespace

Status run_scan_job(EventSink& sink, const std::atomic<bool>& stop_requested, const std::string& path) {
  auto db = open_database();
  if (!db) return std::unexpected(db.error());
  if (auto added = add_folder(*db, path); !added) return added;
  if (auto sent = emit_progress(sink, "Scanning " + path); !sent) return sent;

  const std::vector<FileEntry> entries = collect_files(path);
  if (auto sent = emit_progress(sink, "Found " + std::to_string(entries.size()) + " files"); !sent) return sent;

  // A larger page cache for this connection's pass: the first indexing of a million
  // files measured about 11 % faster with it (no gain at 300,000). Nothing else about
  // the connection changes.
  (void)execute_statement(*db, "PRAGMA cache_size = -65536");

  if (auto begun = execute_statement(*db, "BEGIN DEFERRED"); !begun) return begun;
  auto stopped = index_entries(*db, sink, stop_requested, entries);
  if (!stopped) return rollback_with(*db, stopped.error());
  if (auto committed = execute_statement(*db, "COMMIT"); !committed) return rollback_with(*db, committed.error());
  if (*stopped) return emit_progress(sink, "Scan stopped");

  if (auto swept = mark_missing_files_deleted(*db); !swept) return swept;
  return emit_progress(sink, "Scan complete");
}
