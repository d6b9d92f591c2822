#include "database/indexed_file_search.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <sys/stat.h>

#include "base/unicode_text.h"
#include "database/file_search_index.h"
#include "database/search_statement.h"
#include "database/statement.h"
#include "database/transaction.h"

namespace shelvora {

namespace {

constexpr std::size_t kHitLimit = 250;

constexpr std::string_view kPresentRows = R"(
        SELECT id, path, filename, extension, modified_at
        FROM files
        WHERE deleted = 0
        )";

constexpr std::string_view kOneHit = R"(
        SELECT
            path,
            filename,
            extension,
            size_bytes,
            modified_at,
            thumbnail_path
        FROM files
        WHERE id = ?1
        )";

// The index's own connection to one catalogue file, kept open so that SQLite's
// data version tells whether anyone committed since the index was built.
struct Reader {
  CatalogueConnection db;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  std::optional<std::int64_t> built_at;  // data version the index reflects
  FileSearchIndex index;
  FileSearchIndexFigures figures;
};

std::mutex reader_mutex;
std::optional<Reader>& reader_slot() {
  static std::optional<Reader> reader;
  return reader;
}

std::optional<struct stat> file_identity(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

Result<CatalogueConnection> open_reader(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  CatalogueConnection db{std::unique_ptr<sqlite3, ConnectionCloser>(raw)};
  if (rc != SQLITE_OK) return raw ? std::unexpected(sqlite_error(raw)) : fail(sqlite3_errstr(rc));
  sqlite3_extended_result_codes(raw, 1);
  if (sqlite3_busy_timeout(raw, 5000) != SQLITE_OK) return std::unexpected(sqlite_error(raw));
  return db;
}

// The reader for the file db is connected to; a new one when the file is another (a
// different catalogue, or the file replaced on disk).
Reader* reader_for(CatalogueConnection& db) {
  const char* name = sqlite3_db_filename(db.get(), "main");
  const std::string path = name ? name : "";
  const auto identity = file_identity(path);
  if (!identity) return nullptr;
  std::optional<Reader>& reader = reader_slot();
  if (reader && reader->path == path && reader->device == identity->st_dev && reader->inode == identity->st_ino) {
    return &*reader;
  }
  reader.reset();
  auto connection = open_reader(path);
  if (!connection) return nullptr;
  reader.emplace(Reader{std::move(*connection), path, identity->st_dev, identity->st_ino, std::nullopt, {}, {}});
  return &*reader;
}

Result<std::int64_t> data_version(CatalogueConnection& db) {
  auto stmt = Statement::prepare(db, "PRAGMA data_version");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  return stmt->read_int64(0);
}

std::string_view column_text(sqlite3_stmt* stmt, int index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index))) : "";
}

// Reads every present row into a new index.
Status rebuild(Reader& reader) {
  const auto start = std::chrono::steady_clock::now();
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(reader.db.get(), kPresentRows.data(), static_cast<int>(kPresentRows.size()), 0, &raw,
                         nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite_error(reader.db.get()));
  }
  const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
  FileSearchIndex::Builder builder;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const int extension_type = sqlite3_column_type(raw, 3);
    if (sqlite3_column_type(raw, 1) != SQLITE_TEXT || sqlite3_column_type(raw, 2) != SQLITE_TEXT ||
        (extension_type != SQLITE_TEXT && extension_type != SQLITE_NULL) ||
        sqlite3_column_type(raw, 4) != SQLITE_INTEGER) {
      builder.refuse();
      continue;
    }
    builder.add(IndexedRow{sqlite3_column_int64(raw, 0), column_text(raw, 1), column_text(raw, 2),
                           extension_type == SQLITE_NULL ? std::nullopt : std::optional(column_text(raw, 3)),
                           sqlite3_column_int64(raw, 4)});
  }
  if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(reader.db.get()));
  reader.index = builder.finish();
  reader.figures.built = true;
  reader.figures.usable = reader.index.usable();
  reader.figures.rows = reader.index.row_count();
  reader.figures.memory_bytes = reader.index.memory_bytes();
  reader.figures.last_build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ++reader.figures.builds;
  return {};
}

Result<std::vector<FileSearchResult>> read_hits(CatalogueConnection& db, const std::vector<std::int64_t>& ids) {
  auto stmt = Statement::prepare(db, kOneHit);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<FileSearchResult> hits;
  hits.reserve(ids.size());
  for (std::int64_t id : ids) {
    stmt->reset();
    if (auto bound = stmt->bind_int64(1, id); !bound) return std::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;  // not reached: the index and this read share one snapshot
    auto hit = read_file_hit(*stmt);
    if (!hit) return std::unexpected(hit.error());
    hits.push_back(std::move(*hit));
  }
  return hits;
}

Result<std::vector<FileSearchResult>> search_in(Reader& reader, std::string_view query,
                                                const std::vector<std::string>& folders) {
  // One read transaction: the version check, a rebuild and the hits' fields all see
  // the same committed state.
  auto transaction = Transaction::begin(reader.db, Transaction::Kind::deferred);
  if (!transaction) return std::unexpected(transaction.error());
  auto version = data_version(reader.db);
  if (!version) return std::unexpected(version.error());
  if (reader.built_at != *version) {
    reader.built_at.reset();
    if (auto built = rebuild(reader); !built) return std::unexpected(built.error());
    reader.built_at = *version;
  }
  const std::string q = prepare_search_text(query);
  if (!reader.index.usable() || !FileSearchIndex::serves(q)) {
    auto hits = search_files(reader.db, query, folders);
    if (hits) (void)transaction->commit();
    return hits;
  }
  // The statement's LIKE refuses a long pattern as soon as it meets a present row.
  const int longest = sqlite3_limit(reader.db.get(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
  if (!q.empty() && q.size() + 2 > static_cast<std::size_t>(longest) && reader.index.row_count() > 0) {
    return fail("LIKE or GLOB pattern too complex");
  }
  auto hits = read_hits(reader.db, reader.index.find(q, folders, kHitLimit));
  if (hits) (void)transaction->commit();
  return hits;
}

}  // namespace

Result<std::vector<FileSearchResult>> search_files_indexed(CatalogueConnection& db, std::string_view query,
                                                           const std::vector<std::string>& folders) {
  const std::lock_guard lock(reader_mutex);
  Reader* reader = reader_for(db);
  if (!reader) return search_files(db, query, folders);  // no file of its own to watch (or open)
  return search_in(*reader, query, folders);
}

FileSearchIndexFigures file_search_index_figures() {
  const std::lock_guard lock(reader_mutex);
  const std::optional<Reader>& reader = reader_slot();
  return reader ? reader->figures : FileSearchIndexFigures{};
}

}  // namespace shelvora
