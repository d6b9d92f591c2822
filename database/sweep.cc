#include "database/sweep.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/disk_path.h"
#include "database/statement.h"
#include "database/transaction.h"

namespace shelvora {

namespace {

// The sweep reads present rows a page at a time in id order (the order a plain scan
// of the table gives), so no read stays open while it writes and other connections
// are never locked out for the length of a whole sweep.
constexpr std::string_view kPresentFilesPage = R"(
        SELECT id, path
        FROM files
        WHERE deleted = 0
          AND id > ?1
          AND id <= ?2
        ORDER BY id
        LIMIT 2048
        )";

// The path is matched too: a row read before a reset whose id a new row took since
// (ids restart at 1) is left alone.
constexpr std::string_view kMarkDeleted = R"(
                UPDATE files
                SET deleted = 1
                WHERE id = ?1
                  AND path = ?2
                )";

// A flagged row becomes durable at the latest this long after it was found.
constexpr auto kSweepCommitInterval = std::chrono::milliseconds(200);

struct PresentFile {
  std::int64_t id;
  std::string path;
};

// One page of present rows; a row that cannot be read ends the page with failure,
// keeping the rows before it.
struct PresentPage {
  std::vector<PresentFile> rows;
  std::optional<Error> failure;
};

// The present rows with ids after `after`, up to `last`.
PresentPage read_present_page(CatalogueConnection& db, std::int64_t after, std::int64_t last) {
  PresentPage page;
  auto stmt = Statement::prepare(db, kPresentFilesPage);
  if (!stmt) return {{}, stmt.error()};
  if (auto bound = stmt->bind_all({after, last}); !bound) return {{}, bound.error()};
  while (true) {
    auto row = stmt->step();
    if (!row) return {std::move(page.rows), row.error()};
    if (!*row) return page;
    auto id = stmt->read_int64(0);
    if (!id) return {std::move(page.rows), id.error()};
    auto path = stmt->read_text(1);
    if (!path) return {std::move(page.rows), path.error()};
    page.rows.push_back({*id, std::move(*path)});
  }
}

Status update_each(CatalogueConnection& db, const std::vector<PresentFile>& files) {
  auto update = Statement::prepare(db, kMarkDeleted);
  if (!update) return std::unexpected(update.error());
  for (const PresentFile& file : files) {
    update->reset();
    if (auto bound = update->bind_all({file.id, file.path}); !bound) return bound;
    if (auto done = update->execute(); !done) return done;
  }
  return {};
}

// Flags the rows in one transaction. If an update fails, what was flagged before it
// is still committed when the lock allows.
Status flag_deleted(CatalogueConnection& db, const std::vector<PresentFile>& files) {
  if (files.empty()) return {};
  auto transaction = Transaction::begin(db, Transaction::Kind::plain);
  if (!transaction) return std::unexpected(transaction.error());
  const Status updated = update_each(db, files);
  const Status committed = transaction->commit();
  return updated ? committed : updated;
}

// Which rows the sweep leaves unread: those the scan's pass inserted, while no other
// connection has written since its commit. Once one has, every row is read.
class InsertedRowsSkip {
 public:
  explicit InsertedRowsSkip(const std::optional<InsertedRows>& inserted) : inserted_(inserted) {}
  // The last id of the run of rows to read after `after`.
  std::int64_t read_up_to(std::int64_t after) const {
    return inserted_ && after < inserted_->first ? inserted_->first - 1 : INT64_MAX;
  }
  // Where to go on once every row before the inserted ones is read: past them, when
  // that is still sound.
  std::int64_t next_after(CatalogueConnection& db, std::int64_t after) {
    return still_the_pass_rows(db) ? inserted_->last : after;
  }
  // Checked after each page read up to the inserted rows, and before skipping them.
  bool still_the_pass_rows(CatalogueConnection& db) {
    if (!inserted_) return false;
    auto version = data_version(db);
    if (!version || *version != inserted_->data_version) inserted_.reset();
    return inserted_.has_value();
  }

 private:
  std::optional<InsertedRows> inserted_;
};

}  // namespace

Status mark_missing_files_deleted(CatalogueConnection& db, const FileList& walked,
                                  const std::optional<InsertedRows>& inserted) {
  // The scan's walk has just taken these files' metadata: they exist. One that
  // vanished since is flagged by the next scan, like one vanishing just after the sweep.
  std::unordered_set<std::string_view> seen;  // made when a row needs it
  auto was_walked = [&](std::string_view path) {
    if (seen.empty() && !walked.empty()) {
      seen.reserve(walked.size());
      for (const FileEntryView entry : walked) seen.insert(entry.path);  // stored as walked
    }
    return seen.contains(path);
  };
  InsertedRowsSkip skip(inserted);
  std::int64_t after = INT64_MIN;
  std::vector<PresentFile> flagged;
  auto batch_started = std::chrono::steady_clock::now();
  auto batch_due = [&] {
    return flagged.size() >= 2048 ||
           (!flagged.empty() && std::chrono::steady_clock::now() - batch_started >= kSweepCommitInterval);
  };
  while (true) {
    const std::int64_t last = skip.read_up_to(after);
    PresentPage page = read_present_page(db, after, last);
    if (last != INT64_MAX && !page.failure && !skip.still_the_pass_rows(db)) {
      page = read_present_page(db, after, INT64_MAX);  // another connection wrote: read on as usual
    }
    for (const PresentFile& file : page.rows) {
      if (was_walked(file.path)) continue;
      // Looked up the way the walk reached it, so a path longer than the system's
      // limit is still found; a path with a NUL names no file and is flagged.
      struct stat info;
      if (stat_disk_path(file.path, info)) continue;
      if (flagged.empty()) batch_started = std::chrono::steady_clock::now();
      flagged.push_back(file);
      if (batch_due()) {
        if (auto kept = flag_deleted(db, flagged); !kept) return kept;
        flagged.clear();
      }
    }
    if (page.failure) {
      if (auto kept = flag_deleted(db, flagged); !kept) return kept;
      return std::unexpected(*page.failure);
    }
    if (page.rows.empty()) {
      if (last == INT64_MAX) break;
      after = skip.next_after(db, after);
      continue;
    }
    after = page.rows.back().id;
    if (batch_due()) {
      if (auto kept = flag_deleted(db, flagged); !kept) return kept;
      flagged.clear();
    }
  }
  return flag_deleted(db, flagged);
}

}  // namespace shelvora
