#include "app/jobs/thumbnails/thumbnail_job.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/jobs/thumbnails/decoder_pool.h"
#include "app/jobs/thumbnails/prepared_thumbnail.h"
#include "app/jobs/thumbnails/thumbnail_file.h"
#include "base/os_error.h"
#include "base/path_text.h"
#include "base/utf8.h"
#include "database/connection.h"
#include "database/data_folder.h"
#include "database/quiet_commit.h"
#include "database/search_index/indexed_file_search.h"
#include "database/thumbnails.h"

namespace shelvora {

namespace {

// The most decoders a job runs, however many cores there are: each may hold one
// picture's decoding memory at a time.
constexpr unsigned kMostDecoders = 8;

// Records one prepared picture, in list order on the job's thread. Every problem
// ends in the row being marked failed; catalogue writes that fail leave the row
// pending for a later run. A decode cut short by a stop request leaves it pending too.
void record_thumbnail(CatalogueConnection& db, EventSink& sink, const PendingThumbnail& entry,
                      const PreparedThumbnail& prepared, const std::filesystem::path& folder) {
  switch (prepared.kind) {
    case PreparedThumbnail::Kind::not_begun:
    case PreparedThumbnail::Kind::stopped: return;
    case PreparedThumbnail::Kind::unreadable: static_cast<void>(mark_thumbnail_failed(db, entry)); return;
    case PreparedThumbnail::Kind::encoded: break;
  }
  const std::filesystem::path target = thumbnail_file_path(folder, entry.id);
  // The file is written and recorded under the catalogue's write lock, so a reset
  // (in this process or another) comes wholly before, and the row is gone or its id
  // given to another file: nothing is written; or wholly after, and finds the
  // thumbnail recorded. When the lock or the row cannot be had, the row stays
  // pending for a later run. The transaction is a quiet one: the file search's
  // index stays current through its commit.
  auto locked = QuietTransaction::begin(db);
  if (!locked) return;
  if (const Result<bool> holds = thumbnail_row_holds(db, entry); !holds || !*holds) return;
  const Result<std::vector<std::uint8_t>>& jpeg = prepared.jpeg;
  const Status written = jpeg ? write_thumbnail_file(target, *jpeg) : Status(std::unexpected(jpeg.error()));
  if (written) {
    static_cast<void>(set_thumbnail_path(db, entry, utf8_text_lossy(utf8_from_path(target))));
    static_cast<void>(locked->commit());
    return;
  }
  static_cast<void>(mark_thumbnail_failed(db, entry));
  static_cast<void>(locked->commit());
  static_cast<void>(emit_progress(sink, "Thumbnail failed: " + entry.path));
  const std::string line = "Thumbnail save failed: " + written.error().text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

bool reports_thumbnail_progress(std::size_t i, std::size_t n) { return i == 1 || i % 10 == 0 || i == n; }

Status run_thumbnail_job(EventSink& sink, const std::atomic<bool>& stop_requested) {
  return run_thumbnail_job_with_decoders(sink, stop_requested,
                                         std::clamp(std::thread::hardware_concurrency(), 1u, kMostDecoders));
}

Status run_thumbnail_job_with_decoders(EventSink& sink, const std::atomic<bool>& stop_requested, unsigned decoders) {
  auto db = open_database();
  if (!db) return std::unexpected(db.error());
  auto root = data_root();
  if (!root) return std::unexpected(root.error());
  const std::filesystem::path folder = thumbnails_directory(*root);
  if (auto made = create_folders(folder); !made) return made;

  auto pending = get_pending_thumbnails(*db);
  if (!pending) return std::unexpected(pending.error());
  const std::size_t n = pending->size();
  const std::string of_n = " / " + std::to_string(n);
  if (auto sent = emit_progress(sink, "Generating " + std::to_string(n) + " thumbnails"); !sent) return sent;

  std::optional<DecoderPool> pool;
  if (decoders > 0 && n > 0) pool.emplace(*pending, decoders, stop_requested);
  bool cancelled = false;
  for (std::size_t i = 1; i <= n && !cancelled; ++i) {
    cancelled = stop_requested.load();
    if (cancelled) break;
    if (reports_thumbnail_progress(i, n))
      static_cast<void>(emit_progress(sink, "Generated " + std::to_string(i) + of_n));
    const PendingThumbnail& entry = (*pending)[i - 1];
    PreparedThumbnail prepared = pool ? pool->take(i - 1) : PreparedThumbnail{};
    // Left by the decoders (a stop came and went before its turn, or there are
    // none): this thread prepares it, as the job on one thread does every picture.
    if (prepared.kind == PreparedThumbnail::Kind::not_begun) prepared = prepare_thumbnail(entry, stop_requested);
    // A decode cut short by a stop request ends the job there, at its last picture too.
    cancelled = prepared.kind == PreparedThumbnail::Kind::stopped;
    record_thumbnail(*db, sink, entry, prepared, folder);
  }
  // The job's bookkeeping changed no searched column: the next start can still read
  // the search index back.
  seal_kept_file_search_index(*db);
  return emit_progress(sink, cancelled ? "Thumbnail generation cancelled" : "Thumbnail generation complete");
}

}  // namespace shelvora
