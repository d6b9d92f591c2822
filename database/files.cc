#include "database/files.h"

#include <cstdint>
#include <string_view>

#include "database/folder_rule.h"
#include "database/stored_path.h"
#include "database/walked_paths.h"

namespace shelvora {

namespace {

// A new path's row.
constexpr std::string_view kInsertFile = R"(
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
        )";

// The upsert is the insert, refreshing a path already held when it changed or was
// flagged deleted, and leaving it unwritten otherwise. A refreshed row may hold
// another picture than its thumbnail shows, or a sound one where a broken one was:
// it drops its thumbnail and its failure mark, so the next thumbnail job makes it
// anew (over the old file, which is named by the row's id).
constexpr std::string_view kOnConflictRefresh = R"(
        ON CONFLICT(path) DO UPDATE SET
            filename = excluded.filename,
            extension = excluded.extension,
            size_bytes = excluded.size_bytes,
            modified_at = excluded.modified_at,
            indexed_at = excluded.indexed_at,
            deleted = 0,
            thumbnail_path = NULL,
            thumbnail_failed = 0
        WHERE
            files.size_bytes IS NOT excluded.size_bytes
            OR files.modified_at IS NOT excluded.modified_at
            OR files.deleted IS NOT 0
        )";

const std::string& upsert_file_sql() {
  static const std::string sql = std::string(kInsertFile) + std::string(kOnConflictRefresh);
  return sql;
}

// Every row, in the table's own order (the cheapest full read, by id), and whether
// the sweep counts it present.
constexpr std::string_view kAllRows = R"(
        SELECT path, size_bytes, modified_at, deleted, id, deleted = 0
        FROM files
        )";

// Whether the row holds the entry as the upsert would leave it: the upsert's WHERE
// clause (size or time differ, or deleted is not 0) is false for it.
bool row_is_unchanged(sqlite3_stmt* row, const FileEntryView& entry) {
  return sqlite3_column_type(row, 1) == SQLITE_INTEGER &&
         sqlite3_column_int64(row, 1) == static_cast<std::int64_t>(entry.size_bytes) &&
         sqlite3_column_type(row, 2) == SQLITE_INTEGER && sqlite3_column_int64(row, 2) == entry.modified_at &&
         sqlite3_column_type(row, 3) == SQLITE_INTEGER && sqlite3_column_int64(row, 3) == 0;
}

struct StoredRows {
  std::vector<IndexingPass::Stored> by_entry;
  std::vector<std::int64_t> unwalked_ids;  // present rows whose path no entry has, by id
  bool table_empty = true;
};

// The indexes of files that the table can do without while it is filled: all but
// the one behind UNIQUE(path), which the inserts need. Their texts, as stored.
constexpr std::string_view kSecondaryIndexes = R"(
        SELECT name, sql
        FROM sqlite_master
        WHERE type = 'index'
          AND tbl_name = 'files'
          AND sql IS NOT NULL
        ORDER BY rowid
        )";

struct NamedIndex {
  std::string name;
  std::string sql;
};

// Drops the secondary indexes of files, inside the caller's transaction; gives the
// statements that make them again, byte for byte the texts they were made with.
Result<std::vector<std::string>> drop_secondary_indexes(CatalogueConnection& db) {
  auto indexes = query_all<NamedIndex>(db, kSecondaryIndexes, {}, [](const Statement& row) -> Result<NamedIndex> {
    auto name = row.read_text(0);
    if (!name) return std::unexpected(name.error());
    auto sql = row.read_text(1);
    if (!sql) return std::unexpected(sql.error());
    return NamedIndex{*name, *sql};
  });
  if (!indexes) return std::unexpected(indexes.error());
  std::vector<std::string> remake;
  for (const NamedIndex& index : *indexes) {
    std::string drop = "DROP INDEX \"";
    for (const char c : index.name) drop += c == '"' ? std::string("\"\"") : std::string(1, c);
    if (auto dropped = execute_statement(db, drop + "\""); !dropped) return std::unexpected(dropped.error());
    remake.push_back(index.sql);
  }
  return remake;
}

// Sorts the entries by what the catalogue holds for their path, from one read of
// every row looked up by path. Paths match byte for byte, as the UNIQUE index on path
// compares them; a stored path that is not text can never match a walked one.
Result<StoredRows> find_stored(CatalogueConnection& db, const FileList& entries,
                               std::optional<std::string_view> folder) {
  StoredRows stored{std::vector<IndexingPass::Stored>(entries.size(), IndexingPass::Stored::absent), {}};
  std::optional<WalkedPaths> walked;  // made at the first row: none in a new catalogue

  auto rows = Statement::prepare(db, kAllRows);
  if (!rows) return std::unexpected(rows.error());
  while (true) {
    auto row = rows->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    // The walk gives each path once, as it is stored.
    if (!walked) walked.emplace(entries);
    stored.table_empty = false;
    sqlite3_stmt* raw = rows->raw();
    std::optional<std::size_t> hit;
    const bool is_text = sqlite3_column_type(raw, 0) == SQLITE_TEXT;
    const std::string_view path = is_text ? std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)),
                                                             static_cast<std::size_t>(sqlite3_column_bytes(raw, 0)))
                                          : std::string_view();
    if (is_text) hit = walked->find(path);
    if (hit) {
      stored.by_entry[*hit] =
          row_is_unchanged(raw, entries[*hit]) ? IndexingPass::Stored::unchanged : IndexingPass::Stored::changed;
    } else if (sqlite3_column_int(raw, 5) == 1 && (!folder || (is_text && path_is_under_folder(path, *folder)))) {
      stored.unwalked_ids.push_back(sqlite3_column_int64(raw, 4));
    }
  }
  return stored;
}

// Binds the entry without copying its texts, runs the upsert and resets the
// statement, so nothing bound outlives this call.
Status run_upsert(Statement& upsert, const FileEntryView& entry) {
  const std::string path = normalize_path(entry.path);
  Status outcome = upsert.bind_text(1, path);
  if (outcome) outcome = upsert.bind_text(2, entry.filename);
  if (outcome) outcome = entry.extension ? upsert.bind_text(3, *entry.extension) : upsert.bind_null(3);
  if (outcome) outcome = upsert.bind_int64(4, static_cast<std::int64_t>(entry.size_bytes));
  if (outcome) outcome = upsert.bind_int64(5, entry.modified_at);
  if (outcome) outcome = upsert.execute();
  upsert.reset();
  return outcome;
}

}  // namespace

Result<FileUpserter> FileUpserter::prepare(CatalogueConnection& db) {
  auto upsert = Statement::prepare(db, upsert_file_sql(), /*persistent=*/true);
  if (!upsert) return std::unexpected(upsert.error());
  return FileUpserter(std::move(*upsert));
}

Status FileUpserter::upsert(const FileEntryView& entry) { return run_upsert(upsert_, entry); }

// The page cache: the first indexing of a million files measured about 11 % faster
// with 64 MiB (no gain at 300,000). It grows only after the read of every row, which
// reads each page once and would only fill it. Nothing else about the connection
// changes.
//
// The write lock is taken before the first read, waiting for it as long as the busy
// wait allows: a pass that had read first could not turn into a writer while another
// connection writes (SQLite then answers "database is locked" at once, without
// waiting, as two such readers would otherwise wait on each other forever).
//
// Into an empty table, the secondary indexes are dropped for the pass and made again
// before its commit, in the same transaction: building an index from the finished
// table sorts its keys once, where inserting row after row into it writes all over
// its pages. A crash or a rollback leaves the old schema, indexes and all.
Result<IndexingPass> IndexingPass::begin(CatalogueConnection& db, const FileList& entries,
                                         std::optional<std::string_view> folder) {
  auto transaction = Transaction::begin(db, Transaction::Kind::immediate);
  if (!transaction) return std::unexpected(transaction.error());
  if (folder) folder = folder_without_trailing_separators(*folder);
  auto stored = find_stored(db, entries, folder);
  if (!stored) return std::unexpected(stored.error());
  (void)execute_statement(db, "PRAGMA cache_size = -65536");
  std::vector<std::string> deferred_indexes;
  if (stored->table_empty && !entries.empty()) {
    auto dropped = drop_secondary_indexes(db);
    if (!dropped) return std::unexpected(dropped.error());
    deferred_indexes = std::move(*dropped);
  }
  auto upserter = FileUpserter::prepare(db);
  if (!upserter) return std::unexpected(upserter.error());
  auto insert = Statement::prepare(db, kInsertFile, /*persistent=*/true);
  if (!insert) return std::unexpected(insert.error());
  return IndexingPass(db, std::move(*transaction), std::move(*upserter), std::move(*insert), entries,
                      std::move(stored->by_entry), std::move(stored->unwalked_ids), std::move(deferred_indexes));
}

// A path absent from the pass's read of the catalogue stays absent until the pass
// writes it: the pass holds the write lock from before that read to its end. So a
// plain INSERT leaves what the upsert would.
Status IndexingPass::index(std::size_t i) {
  switch (stored_[i]) {
    case Stored::unchanged: return {};
    case Stored::changed: return upserter_.upsert((*entries_)[i]);
    case Stored::absent: break;
  }
  return run_upsert(insert_, (*entries_)[i]);
}

Status IndexingPass::commit() {
  // The indexes are made under a small page cache: the rows written spill to the
  // file once, and SQLite's sorter, which may hold as much as the cache, sorts in
  // runs of a few MiB. With the large cache a million files took about 65 MiB more
  // at their peak, and no less time.
  if (!deferred_indexes_.empty()) (void)execute_statement(*db_, "PRAGMA cache_size = -4096");
  for (const std::string& index : deferred_indexes_) {
    if (auto made = execute_statement(*db_, index); !made) return made;
  }
  deferred_indexes_.clear();
  if (auto committed = transaction_.commit(); !committed) return committed;
  // Without the version the sweep could not tell whether the catalogue is still this.
  if (auto version = data_version(*db_)) sweep_candidates_ = SweepCandidates{*version, std::move(unwalked_ids_)};
  return {};
}

Status upsert_file(CatalogueConnection& db, const FileEntryView& entry) {
  auto upsert = Statement::prepare(db, upsert_file_sql());
  if (!upsert) return std::unexpected(upsert.error());
  return run_upsert(*upsert, entry);
}

}  // namespace shelvora
