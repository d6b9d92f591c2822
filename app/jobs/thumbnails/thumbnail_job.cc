#include "app/jobs/thumbnails/thumbnail_job.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/jobs/thumbnails/encode_jpeg.h"
#include "app/jobs/thumbnails/scaled_picture.h"
#include "app/jobs/thumbnails/source_file.h"
#include "app/jobs/thumbnails/thumbnail_file.h"
#include "base/os_error.h"
#include "base/utf8.h"
#include "database/connection.h"
#include "database/data_folder.h"
#include "database/thumbnails.h"
#include "database/transaction.h"

namespace shelvora {

namespace {

// Decimal bytes: larger files are never decoded.
constexpr std::uint64_t kMaxSourceBytes = 40'000'000;

// Handles one pending picture. Every problem ends in the row being marked failed;
// catalogue writes that fail leave the row pending for a later run. A decode cut
// short by a stop request leaves it pending too.
void make_thumbnail(CatalogueConnection& db, EventSink& sink, const PendingThumbnail& entry,
                    const std::filesystem::path& folder, const std::atomic<bool>& stop_requested) {
  // Opened first and checked on the open descriptor: only a regular file is read,
  // and a pipe put where a picture was can neither block the open nor be read.
  auto source = open_source_file(entry.path);
  if (!source || source->size_bytes > kMaxSourceBytes) {
    static_cast<void>(mark_thumbnail_failed(db, entry));
    return;
  }
  const std::filesystem::path target = thumbnail_file_path(folder, entry.id);

  // The decoder streams the source into the scaler, so only the scaled copy is
  // ever held here; it is released once encoded.
  Result<std::vector<std::uint8_t>> jpeg;
  {
    const Result<Picture> scaled = load_scaled_picture(source->file.get(), entry.path, &stop_requested);
    source->file.reset();
    if (!scaled) {
      if (!stop_requested.load()) static_cast<void>(mark_thumbnail_failed(db, entry));
      return;
    }
    jpeg = encode_thumbnail_jpeg(*scaled);
  }
  // The file is written and recorded under the catalogue's write lock, so a reset
  // (in this process or another) comes wholly before, and the row is gone or its id
  // given to another file: nothing is written; or wholly after, and finds the
  // thumbnail recorded. When the lock or the row cannot be had, the row stays
  // pending for a later run.
  auto locked = Transaction::begin(db, Transaction::Kind::immediate);
  if (!locked) return;
  if (const Result<bool> holds = thumbnail_row_holds(db, entry); !holds || !*holds) return;
  const Status written = jpeg ? write_thumbnail_file(target, *jpeg) : Status(std::unexpected(jpeg.error()));
  if (written) {
    static_cast<void>(set_thumbnail_path(db, entry, utf8_text_lossy(target.native())));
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
  auto db = open_database();
  if (!db) return std::unexpected(db.error());
  auto root = data_root();
  if (!root) return std::unexpected(root.error());
  const std::filesystem::path folder = thumbnails_directory(*root);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(os_error_text(error.value()));

  auto pending = get_pending_thumbnails(*db);
  if (!pending) return std::unexpected(pending.error());
  const std::size_t n = pending->size();
  const std::string of_n = " / " + std::to_string(n);
  if (auto sent = emit_progress(sink, "Generating " + std::to_string(n) + " thumbnails"); !sent) return sent;

  for (std::size_t i = 1; i <= n; ++i) {
    if (stop_requested.load()) return emit_progress(sink, "Thumbnail generation cancelled");
    if (reports_thumbnail_progress(i, n))
      static_cast<void>(emit_progress(sink, "Generated " + std::to_string(i) + of_n));
    make_thumbnail(*db, sink, (*pending)[i - 1], folder, stop_requested);
  }
  return emit_progress(sink, "Thumbnail generation complete");
}

}  // namespace shelvora
