#include "app/jobs/scan.h"

#include "app/jobs/archives/archive_names.h"
#include "app/jobs/archives/archive_reading.h"
#include "app/jobs/walk.h"
#include "base/canonical_folder.h"
#include "database/connection.h"
#include "database/files.h"
#include "database/folders.h"
#include "database/sweep.h"

namespace shelvora {

namespace {

struct PassOutcome {
  // A stop request before an entry (what was indexed before it is committed), or a
  // folder that is no longer listed (nothing is written), ended the pass early.
  bool stopped = false;
  std::optional<SweepCandidates> sweep_candidates;
  std::vector<std::size_t> rewritten_archives;  // indexes of the archives whose row the pass wrote
};

// Runs the indexing pass.
Result<PassOutcome> index_entries(CatalogueConnection& db, EventSink& sink, const std::atomic<bool>& stop_requested,
                                  const std::string& folder, const FileList& entries) {
  auto pass = IndexingPass::begin(db, entries, folder);
  if (!pass) return std::unexpected(pass.error());
  // A reset or a removal (in this process or another) took the folder away while it
  // was walked: its files are not indexed into the catalogue that is left. The
  // check runs inside the pass, whose write lock keeps any other writer from
  // committing until the pass ends.
  auto listed = folder_is_listed(db, folder);
  if (!listed) return std::unexpected(listed.error());
  if (!*listed) return PassOutcome{true, std::nullopt, {}};
  const std::size_t n = entries.size();
  bool stopped = false;
  std::vector<std::size_t> rewritten_archives;
  for (std::size_t i = 1; i <= n; ++i) {
    if (stop_requested.load()) {
      stopped = true;
      break;
    }
    if (auto written = pass->index(i - 1); !written) return std::unexpected(written.error());
    if (pass->writes(i - 1) && is_listed_archive(entries[i - 1].filename)) rewritten_archives.push_back(i - 1);
    if (reports_indexing_progress(i, n)) {
      // Sent with the write lock held: a count never waits for the page or a client.
      auto sent = emit_count(sink, "Indexed " + std::to_string(i) + " / " + std::to_string(n));
      if (!sent) return std::unexpected(sent.error());
    }
  }
  if (auto committed = pass->commit(); !committed) return std::unexpected(committed.error());
  return PassOutcome{stopped, pass->take_sweep_candidates(), std::move(rewritten_archives)};
}

}  // namespace

Status run_scan_job(EventSink& sink, const std::atomic<bool>& stop_requested, const std::string& given) {
  auto canonical = canonical_folder(given);
  if (!canonical) return std::unexpected(canonical.error());
  const std::string& path = *canonical;
  auto db = open_database();
  if (!db) return std::unexpected(db.error());
  // A folder listed in another spelling (as an older version stored it) is listed in
  // this one from now on, under the same id.
  if (given != path) {
    if (auto respelled = respell_folder(*db, given, path); !respelled) return respelled;
  }
  if (auto added = add_folder(*db, path); !added) return added;
  if (auto sent = emit_progress(sink, "Scanning " + path); !sent) return sent;

  const WalkResult walk = collect_files(path, stop_requested);
  if (walk.failure) return fail(*walk.failure);
  if (auto sent = emit_progress(sink, "Found " + std::to_string(walk.files.size()) + " files"); !sent) return sent;
  if (walk.stopped) return emit_progress(sink, "Scan stopped");

  auto pass = index_entries(*db, sink, stop_requested, path, walk.files);
  if (!pass) return std::unexpected(pass.error());
  if (pass->stopped) return emit_progress(sink, "Scan stopped");

  // Only the files under this folder are judged: another folder's drive may be away.
  if (auto swept = mark_missing_files_deleted(*db, walk.files, pass->sweep_candidates, path); !swept) return swept;

  auto archives = read_unlisted_archives(*db, sink, stop_requested, walk.files, pass->rewritten_archives);
  if (!archives) return std::unexpected(archives.error());
  if (*archives) return emit_progress(sink, "Scan stopped");
  return emit_progress(sink, "Scan complete");
}

}  // namespace shelvora
