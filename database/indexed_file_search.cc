#include "database/indexed_file_search.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <utility>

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
  // A thread builds the next index on db: until it ends nothing else touches db or
  // index, and the statement answers in the index's place.
  bool building = false;
};

// The statement answers while a catalogue file at least this large is indexed on a
// thread of its own (about 150,000 files); a smaller one is indexed before answering.
constexpr std::size_t kBuildAsideFromBytes = 48u << 20;

// Never destroyed: a build may still run on its thread while the process exits.
std::mutex& reader_mutex = *new std::mutex;
std::condition_variable& build_ended = *new std::condition_variable;
std::size_t build_aside_from_bytes = kBuildAsideFromBytes;
// Never freed while a build runs on it: the thread has no owner to join it.
Reader* reader = nullptr;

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
// different catalogue, or the file replaced on disk). Nothing while the current one
// is building for another file.
Reader* reader_for(CatalogueConnection& db, off_t& file_bytes) {
  const char* name = sqlite3_db_filename(db.get(), "main");
  const std::string path = name ? name : "";
  const auto identity = file_identity(path);
  if (!identity) return nullptr;
  file_bytes = identity->st_size;
  if (reader && reader->path == path && reader->device == identity->st_dev && reader->inode == identity->st_ino) {
    return reader;
  }
  if (reader && reader->building) return nullptr;
  delete reader;
  reader = nullptr;
  auto connection = open_reader(path);
  if (!connection) return nullptr;
  reader = new Reader{std::move(*connection), path, identity->st_dev, identity->st_ino, std::nullopt, {}, {}, false};
  return reader;
}

std::string_view column_text(sqlite3_stmt* stmt, int index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index))) : "";
}

// Reads every present row into a new index, inside the caller's read transaction.
Result<FileSearchIndex> read_index(CatalogueConnection& db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(db.get(), kPresentRows.data(), static_cast<int>(kPresentRows.size()), 0, &raw, nullptr) !=
      SQLITE_OK) {
    return std::unexpected(sqlite_error(db.get()));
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
  if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(db.get()));
  return builder.finish();
}

struct Built {
  std::int64_t version;
  FileSearchIndex index;
  double seconds;
};

// One read transaction: the version and the rows it read belong to one committed state.
Result<Built> build(CatalogueConnection& db) {
  const auto start = std::chrono::steady_clock::now();
  auto transaction = Transaction::begin(db, Transaction::Kind::deferred);
  if (!transaction) return std::unexpected(transaction.error());
  auto version = data_version(db);
  if (!version) return std::unexpected(version.error());
  auto index = read_index(db);
  if (!index) return std::unexpected(index.error());
  (void)transaction->commit();
  return Built{*version, std::move(*index),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// Called with reader_mutex held.
void take(Reader& r, Result<Built> built) {
  if (!built) {
    r.built_at.reset();
    return;
  }
  r.index = std::move(built->index);
  r.built_at = built->version;
  r.figures.built = true;
  r.figures.usable = r.index.usable();
  r.figures.rows = r.index.row_count();
  r.figures.memory_bytes = r.index.memory_bytes();
  r.figures.last_build_seconds = built->seconds;
  ++r.figures.builds;
}

void build_aside(Reader* r) {
  Result<Built> built = build(r->db);
  const std::lock_guard lock(reader_mutex);
  take(*r, std::move(built));
  r->building = false;
  build_ended.notify_all();
}

Result<std::vector<FileSearchResult>> read_hits(CatalogueConnection& db, const std::vector<std::int64_t>& ids) {
  auto stmt = Statement::prepare(db, "SELECT " + std::string(kFileHitColumns) + " FROM files WHERE id = ?1");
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

// The hits from the index, or nothing when the statement is to answer: the index
// is being built, or the catalogue changed and a large one is now rebuilt aside.
std::optional<Result<std::vector<FileSearchResult>>> search_in(Reader& r, off_t file_bytes, std::string_view query,
                                                               const std::vector<std::string>& folders) {
  if (r.building) return std::nullopt;
  // One read transaction: the version check and the hits' fields see the same
  // committed state as the index, or the index is built anew in it.
  std::optional<Transaction> transaction;
  if (auto begun = Transaction::begin(r.db, Transaction::Kind::deferred); begun) {
    transaction.emplace(std::move(*begun));
  } else {
    return std::unexpected(begun.error());
  }
  auto version = data_version(r.db);
  if (!version) return std::unexpected(version.error());
  if (r.built_at != *version) {
    if (static_cast<std::size_t>(file_bytes) >= build_aside_from_bytes) {
      transaction.reset();  // the read ends before the connection goes to the thread
      r.building = true;
      std::thread(build_aside, &r).detach();
      return std::nullopt;
    }
    const auto start = std::chrono::steady_clock::now();
    auto index = read_index(r.db);
    if (!index) {
      r.built_at.reset();
      return std::unexpected(index.error());
    }
    take(r, Built{*version, std::move(*index),
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()});
  }
  const std::string q = prepare_search_text(query);
  if (!r.index.usable() || !FileSearchIndex::serves(q)) {
    auto hits = search_files(r.db, query, folders);
    if (hits) (void)transaction->commit();
    return hits;
  }
  // The statement's LIKE refuses a long pattern as soon as it meets a present row.
  const int longest = sqlite3_limit(r.db.get(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
  if (!q.empty() && q.size() + 2 > static_cast<std::size_t>(longest) && r.index.row_count() > 0) {
    return fail("LIKE or GLOB pattern too complex");
  }
  auto hits = read_hits(r.db, r.index.find(q, folders, kHitLimit));
  if (hits) (void)transaction->commit();
  return hits;
}

}  // namespace

Result<std::vector<FileSearchResult>> search_files_indexed(CatalogueConnection& db, std::string_view query,
                                                           const std::vector<std::string>& folders) {
  {
    const std::lock_guard lock(reader_mutex);
    off_t file_bytes = 0;
    if (Reader* r = reader_for(db, file_bytes)) {
      if (auto hits = search_in(*r, file_bytes, query, folders)) return std::move(*hits);
    }
  }
  return search_files(db, query, folders);
}

FileSearchIndexFigures file_search_index_figures() {
  const std::lock_guard lock(reader_mutex);
  return reader ? reader->figures : FileSearchIndexFigures{};
}

void wait_for_file_search_index() {
  std::unique_lock lock(reader_mutex);
  build_ended.wait(lock, [] { return !reader || !reader->building; });
}

std::size_t build_file_search_index_aside_from(std::size_t bytes) {
  const std::lock_guard lock(reader_mutex);
  return std::exchange(build_aside_from_bytes, bytes);
}

}  // namespace shelvora
