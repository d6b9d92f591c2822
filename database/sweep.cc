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

PresentPage read_present_page(CatalogueConnection& db, std::int64_t after) {
  PresentPage page;
  auto stmt = Statement::prepare(db, kPresentFilesPage);
  if (!stmt) return {{}, stmt.error()};
  if (auto bound = stmt->bind_all({after}); !bound) return {{}, bound.error()};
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

}  // namespace

Status mark_missing_files_deleted(CatalogueConnection& db, const FileList& walked) {
  // The scan's walk has just taken these files' metadata: they exist. One that
  // vanished since is flagged by the next scan, like one vanishing just after the sweep.
  std::unordered_set<std::string_view> seen;
  seen.reserve(walked.size());
  for (const FileEntryView entry : walked) seen.insert(entry.path);  // stored as walked
  std::int64_t after = INT64_MIN;
  std::vector<PresentFile> flagged;
  auto batch_started = std::chrono::steady_clock::now();
  auto batch_due = [&] {
    return flagged.size() >= 2048 ||
           (!flagged.empty() && std::chrono::steady_clock::now() - batch_started >= kSweepCommitInterval);
  };
  while (true) {
    PresentPage page = read_present_page(db, after);
    for (const PresentFile& file : page.rows) {
      if (seen.contains(file.path)) continue;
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
    if (page.rows.empty()) break;
    after = page.rows.back().id;
    if (batch_due()) {
      if (auto kept = flag_deleted(db, flagged); !kept) return kept;
      flagged.clear();
    }
  }
  return flag_deleted(db, flagged);
}

}  // namespace shelvora
