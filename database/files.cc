#include "database/files.h"

#include <sys/stat.h>

#include <chrono>
#include <utility>
#include <vector>

#include "database/statement.h"

namespace {

constexpr std::string_view kUpsertFile = R"(
        INSERT INTO files (
            path,
            filename,
            extension,
            size_bytes,
            modified_at,
            indexed_at,
            deleted
        )
        VALUES (
            ?1,
            ?2,
            ?3,
            ?4,
            ?5,
            strftime('%s','now'),
            0
        )

        ON CONFLICT(path) DO UPDATE SET
            filename = excluded.filename,
            extension = excluded.extension,
            size_bytes = excluded.size_bytes,
            modified_at = excluded.modified_at,
            indexed_at = excluded.indexed_at,
            deleted = 0
        WHERE
            files.size_bytes IS NOT excluded.size_bytes
            OR files.modified_at IS NOT excluded.modified_at
            OR files.deleted IS NOT 0
        )";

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

constexpr std::string_view kMarkDeleted = R"(
                UPDATE files
                SET deleted = 1
                WHERE id = ?1
                )";

// A flagged row becomes durable at the latest this long after it was found.
constexpr auto kSweepCommitInterval = std::chrono::milliseconds(200);

std::vector<SqlValue> upsert_values(const FileEntry& entry) {
  return {normalize_path(entry.path), entry.filename,
          entry.extension ? SqlValue(*entry.extension) : SqlValue(nullptr),
          static_cast<std::int64_t>(entry.size_bytes), entry.modified_at};
}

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

Status update_each(CatalogueConnection& db, const std::vector<std::int64_t>& ids) {
  auto update = Statement::prepare(db, kMarkDeleted);
  if (!update) return std::unexpected(update.error());
  for (std::int64_t id : ids) {
    update->reset();
    if (auto bound = update->bind_all({id}); !bound) return bound;
    if (auto done = update->execute(); !done) return done;
  }
  return {};
}

// Flags the ids in one transaction. If an update fails, what was flagged before it
// is still committed when the lock allows.
Status flag_deleted(CatalogueConnection& db, const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return {};
  if (auto begun = execute_statement(db, "BEGIN"); !begun) return begun;
  const Status updated = update_each(db, ids);
  if (auto committed = execute_statement(db, "COMMIT"); !committed) {
    (void)execute_statement(db, "ROLLBACK");
    return updated ? committed : updated;
  }
  return updated;
}

}  // namespace

Status upsert_file(CatalogueConnection& db, const FileEntry& entry) {
  return execute_statement(db, kUpsertFile, upsert_values(entry));
}

Result<FileUpserter> FileUpserter::prepare(CatalogueConnection& db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(db.get(), kUpsertFile.data(), static_cast<int>(kUpsertFile.size()), SQLITE_PREPARE_PERSISTENT,
                         &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return std::unexpected(sqlite_error(db.get()));
  }
  return FileUpserter(db, raw);
}

Status FileUpserter::upsert(const FileEntry& entry) {
  sqlite3_stmt* s = stmt_.get();
  sqlite3_reset(s);
  const std::string path = normalize_path(entry.path);
  int rc = sqlite3_bind_text64(s, 1, path.data(), path.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text64(s, 2, entry.filename.data(), entry.filename.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc == SQLITE_OK) {
    rc = entry.extension ? sqlite3_bind_text64(s, 3, entry.extension->data(), entry.extension->size(), SQLITE_STATIC, SQLITE_UTF8)
                         : sqlite3_bind_null(s, 3);
  }
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(s, 4, static_cast<sqlite3_int64>(entry.size_bytes));
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(s, 5, entry.modified_at);
  if (rc == SQLITE_OK) rc = sqlite3_step(s);
  Status outcome;
  if (rc == SQLITE_ROW) outcome = fail("Execute returned results - did you mean to call query?");
  else if (rc != SQLITE_DONE) outcome = std::unexpected(sqlite_error(db_->get()));
  // The bound texts live only for this call.
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return outcome;
}

Status mark_missing_files_deleted(CatalogueConnection& db) {
  std::int64_t after = INT64_MIN;
  std::vector<std::int64_t> flagged;
  auto batch_started = std::chrono::steady_clock::now();
  auto batch_due = [&] {
    return flagged.size() >= 2048 ||
           (!flagged.empty() && std::chrono::steady_clock::now() - batch_started >= kSweepCommitInterval);
  };
  while (true) {
    PresentPage page = read_present_page(db, after);
    for (const PresentFile& file : page.rows) {
      struct stat info;
      if (::stat(file.path.c_str(), &info) == 0) continue;
      if (flagged.empty()) batch_started = std::chrono::steady_clock::now();
      flagged.push_back(file.id);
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
