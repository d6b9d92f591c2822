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

// The most decoders a job runs, however many cores there are: each decodes one
// picture at a time, within the memory all decoders share.
constexpr unsigned kMostDecoders = 8;

void report_on_stderr(const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Records one prepared picture, in list order on the job's thread. A picture that
// cannot be read, decoded or encoded is marked failed. What is no fault of the
// picture's ends the job with its text and leaves the row pending: a thumbnail that
// cannot be saved (a full disk, a folder in the way) and a catalogue that cannot be
// written (read-only, or held by another program past the busy wait). A thumbnail
// file that could not be recorded is removed. A decode cut short by a stop request
// leaves the row pending too.
Status record_thumbnail(CatalogueConnection& db, EventSink& sink, const PendingThumbnail& entry,
                        const PreparedThumbnail& prepared, const std::filesystem::path& folder) {
  switch (prepared.kind) {
    case PreparedThumbnail::Kind::not_begun:
    case PreparedThumbnail::Kind::stopped: return {};
    case PreparedThumbnail::Kind::unreadable: return mark_thumbnail_failed(db, entry);
    case PreparedThumbnail::Kind::encoded: break;
  }
  const Result<std::vector<std::uint8_t>>& jpeg = prepared.jpeg;
  if (!jpeg) {
    if (auto marked = mark_thumbnail_failed(db, entry); !marked) return marked;
    static_cast<void>(emit_progress(sink, "Thumbnail failed: " + entry.path));
    report_on_stderr("Thumbnail save failed: " + jpeg.error().text);
    return {};
  }
  const std::filesystem::path target = thumbnail_file_path(folder, entry.id);
  // The file is written and recorded under the catalogue's write lock, so a reset
  // (in this process or another) comes wholly before, and the row is gone or its id
  // given to another file: nothing is written; or wholly after, and finds the
  // thumbnail recorded. The transaction is a quiet one: the file search's index
  // stays current through its commit. Nothing is told while it is open: a reader
  // slow to take the texts must not hold the lock.
  std::optional<Error> unsaved;
  const Status recorded = [&]() -> Status {
    auto locked = QuietTransaction::begin(db);
    if (!locked) return std::unexpected(locked.error());
    const Result<bool> holds = thumbnail_row_holds(db, entry);
    if (!holds) return std::unexpected(holds.error());
    if (!*holds) return {};
    if (Status written = write_thumbnail_file(target, *jpeg); !written) {
      unsaved = written.error();
      return written;
    }
    Status done = set_thumbnail_path(db, entry, utf8_text_lossy(utf8_from_path(target)));
    if (done) done = locked->commit();
    if (!done) remove_thumbnail_file(target);
    return done;
  }();
  if (unsaved) {
    static_cast<void>(emit_progress(
        sink, "Could not save thumbnails in " + utf8_text_lossy(utf8_from_path(folder)) + ": " + unsaved->text));
    report_on_stderr("Thumbnail save failed: " + unsaved->text);
  }
  return recorded;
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
  Status outcome;
  for (std::size_t i = 1; i <= n && !cancelled && outcome; ++i) {
    cancelled = stop_requested.load();
    if (cancelled) break;
    if (reports_thumbnail_progress(i, n))
      static_cast<void>(emit_count(sink, "Generated " + std::to_string(i) + of_n));
    const PendingThumbnail& entry = (*pending)[i - 1];
    PreparedThumbnail prepared = pool ? pool->take(i - 1) : PreparedThumbnail{};
    // Left by the decoders (a stop came and went before its turn, or there are
    // none): this thread prepares it, as the job on one thread does every picture.
    if (prepared.kind == PreparedThumbnail::Kind::not_begun) prepared = prepare_thumbnail(entry, stop_requested);
    // A decode cut short by a stop request ends the job there, at its last picture too.
    cancelled = prepared.kind == PreparedThumbnail::Kind::stopped;
    outcome = record_thumbnail(*db, sink, entry, prepared, folder);
  }
  // The job's bookkeeping changed no searched column: the next start can still read
  // the search index back.
  seal_kept_file_search_index(*db);
  if (!outcome) return outcome;
  return emit_progress(sink, cancelled ? "Thumbnail generation cancelled" : "Thumbnail generation complete");
}

}  // namespace shelvora
