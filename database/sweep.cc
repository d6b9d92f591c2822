#include "database/sweep.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/disk_path.h"
#include "database/folder_rule.h"
#include "database/statement.h"
#include "database/transaction.h"
#include "database/walked_paths.h"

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

// The same page limited to the rows under one folder (?2).
const std::string& present_files_under_folder_page() {
  static const std::string sql = R"(
        SELECT id, path
        FROM files
        WHERE deleted = 0
          AND id > ?1
          AND )" + path_under_folder_sql(2) +
                                 R"(
        ORDER BY id
        LIMIT 2048
        )";
  return sql;
}

constexpr std::size_t kPageLength = 2048;

// A page from a candidate on, up to the last one: the same columns as a page, so a
// row that cannot be read fails with the same text.
constexpr std::string_view kCandidatesPage = R"(
        SELECT id, path
        FROM files
        WHERE deleted = 0
          AND id >= ?1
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

// One page of present rows that need a look; a row that cannot be read ends the page
// with failure, keeping the rows before it.
struct PresentPage {
  std::vector<PresentFile> rows;
  std::optional<Error> failure;
  std::optional<std::int64_t> last_id;  // of the last row read, kept or not; none when no row was
};

std::string_view path_text(sqlite3_stmt* row) {
  return {reinterpret_cast<const char*>(sqlite3_column_text(row, 1)),
          static_cast<std::size_t>(sqlite3_column_bytes(row, 1))};
}

// Steps through a bound page query of (id, path), copying the rows keep(id, row)
// asks for.
template <class Keep>
PresentPage read_page(Statement& stmt, Keep keep) {
  PresentPage page;
  while (true) {
    auto row = stmt.step();
    if (!row) return {std::move(page.rows), row.error(), page.last_id};
    if (!*row) return page;
    auto id = stmt.read_int64(0);
    if (!id) return {std::move(page.rows), id.error(), page.last_id};
    page.last_id = *id;
    if (!keep(*id, stmt.raw())) continue;
    auto path = stmt.read_text(1);
    if (!path) return {std::move(page.rows), path.error(), page.last_id};
    page.rows.push_back({*id, std::move(*path)});
  }
}

// The present rows after `after` (under the folder, when there is one), but those
// whose path the walk listed.
PresentPage read_present_page(CatalogueConnection& db, std::int64_t after, std::optional<std::string_view> folder,
                              const WalkedPaths& walked) {
  auto stmt =
      folder ? Statement::prepare(db, present_files_under_folder_page()) : Statement::prepare(db, kPresentFilesPage);
  if (!stmt) return {{}, stmt.error(), std::nullopt};
  const Status bound = folder ? stmt->bind_all({after, std::string(folder_without_trailing_separators(*folder))})
                              : stmt->bind_all({after});
  if (!bound) return {{}, bound.error(), std::nullopt};
  return read_page(*stmt, [&](std::int64_t, sqlite3_stmt* row) {
    return sqlite3_column_type(row, 1) != SQLITE_TEXT || !walked.contains(path_text(row));
  });
}

// The present candidates of one page read from the first candidate left in `rest`,
// which loses those the page passed. The rows between candidates were walked (the
// caller has checked the catalogue is as the pass left it): they are passed over
// without a copy, and the read starts again at the next candidate after a gap.
PresentPage read_candidates_page(CatalogueConnection& db, std::span<const std::int64_t>& rest) {
  auto stmt = Statement::prepare(db, kCandidatesPage);
  if (!stmt) return {{}, stmt.error(), std::nullopt};
  if (auto bound = stmt->bind_all({rest.front(), rest.back()}); !bound) return {{}, bound.error(), std::nullopt};
  PresentPage page = read_page(*stmt, [&](std::int64_t id, sqlite3_stmt*) {
    while (!rest.empty() && rest.front() < id) rest = rest.subspan(1);
    if (rest.empty() || rest.front() != id) return false;
    rest = rest.subspan(1);
    return true;
  });
  if (!page.last_id) rest = {};  // no candidate is present any more
  return page;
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

// Looks up each row's file and flags those that are gone, committing in batches.
class GoneFiles {
 public:
  explicit GoneFiles(CatalogueConnection& db) : db_(db) {}

  // Flags what in the page is gone. On a page that failed part way, what was
  // flagged is committed and the failure returned.
  Status take(const PresentPage& page) {
    for (const PresentFile& file : page.rows) {
      // Looked up the way the walk reached it, so a path longer than the system's
      // limit is still found; a path with a NUL names no file and is flagged.
      if (look_up_disk_path(file.path)) continue;
      if (flagged_.empty()) batch_started_ = std::chrono::steady_clock::now();
      flagged_.push_back(file);
      if (flagged_.size() >= kPageLength) {
        if (auto kept = commit(); !kept) return kept;
      }
    }
    if (page.failure) {
      if (auto kept = commit(); !kept) return kept;
      return std::unexpected(*page.failure);
    }
    if (!flagged_.empty() && std::chrono::steady_clock::now() - batch_started_ >= kSweepCommitInterval) {
      return commit();
    }
    return {};
  }

  Status commit() {
    const Status kept = flag_deleted(db_, flagged_);
    flagged_.clear();
    return kept;
  }

 private:
  CatalogueConnection& db_;
  std::vector<PresentFile> flagged_;
  std::chrono::steady_clock::time_point batch_started_;
};

// Whether the catalogue is still as the pass left it: no other connection has
// committed since.
bool as_the_pass_left_it(CatalogueConnection& db, const SweepCandidates& candidates) {
  auto version = data_version(db);
  return version && *version == candidates.data_version;
}

}  // namespace

Status mark_missing_files_deleted(CatalogueConnection& db, const FileList& walked,
                                  const std::optional<SweepCandidates>& candidates,
                                  std::optional<std::string_view> folder) {
  GoneFiles gone(db);
  std::int64_t after = INT64_MIN;
  // While the catalogue is as the pass left it, the only present rows the walk did
  // not list are the pass's candidates: they alone are looked at.
  if (candidates) {
    std::span<const std::int64_t> rest = candidates->ids;
    while (!rest.empty() && as_the_pass_left_it(db, *candidates)) {
      const PresentPage page = read_candidates_page(db, rest);
      if (auto taken = gone.take(page); !taken) return taken;
      if (page.last_id) after = *page.last_id;
    }
    if (rest.empty() && as_the_pass_left_it(db, *candidates)) return gone.commit();
  }

  // The scan's walk has just taken these files' metadata: they exist. One that
  // vanished since is flagged by the next scan, like one vanishing just after the sweep.
  const WalkedPaths seen(walked);  // stored as walked
  while (true) {
    const PresentPage page = read_present_page(db, after, folder, seen);
    if (auto taken = gone.take(page); !taken) return taken;
    if (!page.last_id) break;
    after = *page.last_id;
  }
  return gone.commit();
}

}  // namespace shelvora
