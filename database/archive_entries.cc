/*
 * Finds the archives whose contents need listing and stores what was listed. find_archives_to_list
 * compares each present file row with the state saved in archive_listings and hands out a snapshot
 * of the row. The caller gives that snapshot back to record_archive_entries with the entries read,
 * and it is written only where the row still matches. No transaction opened here spans the two
 * calls, so the snapshot is what ties them together.
 */
#include "database/archive_entries.h"

#include "database/quiet_commit.h"
#include "database/statement.h"
#include "database/stored_path.h"
#include "database/transaction.h"

namespace shelvora {

namespace {

// A row is listed as it stands when its listing holds the row's size, time and
// indexing time (the upsert writes a new one into every row it inserts, refreshes
// or revives, though within the same second as the listing it may be the same:
// ?2 says the scan wrote the row).
constexpr std::string_view kArchiveToList = R"(
        SELECT files.id, files.size_bytes, files.modified_at, files.indexed_at
        FROM files
        LEFT JOIN archive_listings
            ON archive_listings.archive_file_id = files.id
        WHERE files.path = ?1
          AND files.deleted = 0
          AND (?2
               OR archive_listings.archive_file_id IS NULL
               OR archive_listings.size_bytes IS NOT files.size_bytes
               OR archive_listings.modified_at IS NOT files.modified_at
               OR archive_listings.indexed_at IS NOT files.indexed_at)
        )";

// IS instead of = lets null match null: with =, a row without a modification time would not count
// as standing, and its entries would not be stored.
constexpr std::string_view kRowStandsAsFound = R"(
        SELECT 1 FROM files
        WHERE id = ?1 AND deleted = 0 AND size_bytes IS ?2 AND modified_at IS ?3 AND indexed_at IS ?4
        )";

constexpr std::string_view kDeleteEntries = "DELETE FROM archive_entries WHERE archive_file_id = ?1";

// With "a.txt" given twice, sizes 10 and then 20, one row is left holding 20; a later entry
// without a size sets it to null.
constexpr std::string_view kInsertEntry = R"(
        INSERT INTO archive_entries (archive_file_id, entry_path, entry_size_bytes)
        VALUES (?1, ?2, ?3)
        ON CONFLICT(archive_file_id, entry_path) DO UPDATE SET
            entry_size_bytes = excluded.entry_size_bytes
        )";

constexpr std::string_view kRecordListing = R"(
        INSERT OR REPLACE INTO archive_listings (archive_file_id, size_bytes, modified_at, indexed_at)
        VALUES (?1, ?2, ?3, ?4)
        )";

// Without a listing row the join in kArchiveToList finds null, so the archive is offered again
// even though its file row has not changed.
constexpr std::string_view kForgetListing = "DELETE FROM archive_listings WHERE archive_file_id = ?1";

// The type is checked first because sqlite3_column_int64 reads null as 0, which would make an
// unknown size look like an empty file.
std::optional<std::int64_t> optional_int64(sqlite3_stmt* row, int column) {
  if (sqlite3_column_type(row, column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(row, column);
}

Status bind_optional(Statement& statement, int index, const std::optional<std::int64_t>& value) {
  return value ? statement.bind_int64(index, *value) : statement.bind_null(index);
}

// kRowStandsAsFound and kRecordListing both number their parameters this way (id, size,
// modification time, indexing time), so a change of order in one has to be made in the other and
// here.
Status bind_row_state(Statement& statement, const UnlistedArchive& archive) {
  Status outcome = statement.bind_int64(1, archive.file_id);
  if (outcome) outcome = bind_optional(statement, 2, archive.size_bytes);
  if (outcome) outcome = bind_optional(statement, 3, archive.modified_at);
  if (outcome) outcome = bind_optional(statement, 4, archive.indexed_at);
  return outcome;
}

struct EntryStatements {
  Statement stands;
  Statement delete_entries;
  Statement insert_entry;
  Statement record_listing;
  Statement forget_listing;
};

Result<EntryStatements> prepare_entry_statements(CatalogueConnection& db) {
  auto stands = Statement::prepare(db, kRowStandsAsFound, true);
  if (!stands) return std::unexpected(stands.error());
  auto delete_entries = Statement::prepare(db, kDeleteEntries, true);
  if (!delete_entries) return std::unexpected(delete_entries.error());
  auto insert_entry = Statement::prepare(db, kInsertEntry, true);
  if (!insert_entry) return std::unexpected(insert_entry.error());
  auto record_listing = Statement::prepare(db, kRecordListing, true);
  if (!record_listing) return std::unexpected(record_listing.error());
  auto forget_listing = Statement::prepare(db, kForgetListing, true);
  if (!forget_listing) return std::unexpected(forget_listing.error());
  return EntryStatements{std::move(*stands), std::move(*delete_entries), std::move(*insert_entry),
                         std::move(*record_listing), std::move(*forget_listing)};
}

// Runs the statement once with what bind gave it, then resets it.
template <class Bind>
Status run(Statement& statement, Bind bind) {
  Status outcome = bind(statement);
  if (outcome) outcome = statement.execute();
  // Reset after a failure too: SQLite refuses new bindings on a statement that has been stepped
  // and not reset.
  statement.reset();
  return outcome;
}

// Checks the snapshot, clears the old entries, inserts the new ones and then settles the listing
// row. Needs the caller's write transaction around it, or a failure halfway would leave the
// archive with part of its entries.
Status replace_entries(EntryStatements& s, const ArchiveEntries& listed) {
  const UnlistedArchive& archive = listed.archive;
  Status stands = bind_row_state(s.stands, archive);
  // A failed bind is carried into found, so the reset below runs on both paths before either error
  // is returned.
  Result<bool> found = stands ? s.stands.step() : Result<bool>(std::unexpected(stands.error()));
  s.stands.reset();
  if (!found) return std::unexpected(found.error());
  // A row that changed or went away counts as success, so the rest of the batch is still written.
  if (!*found) return {};
  const auto by_id = [&](Statement& st) { return st.bind_int64(1, archive.file_id); };
  // The upsert alone would keep entries that are no longer in the archive, so the old ones go
  // first.
  if (auto deleted = run(s.delete_entries, by_id); !deleted) return deleted;
  for (const ArchiveEntry& entry : listed.entries) {
    auto inserted = run(s.insert_entry, [&](Statement& st) {
      Status outcome = st.bind_int64(1, archive.file_id);
      if (outcome) outcome = st.bind_text(2, entry.path);
      if (outcome) outcome = bind_optional(st, 3, entry.size_bytes);
      return outcome;
    });
    if (!inserted) return inserted;
  }
  if (listed.finished) {
    // Saves the state the archive was found with, which the check above has just matched against
    // the row.
    return run(s.record_listing, [&](Statement& st) { return bind_row_state(st, archive); });
  }
  // The entries read so far stay stored; only the mark that the archive is listed goes.
  return run(s.forget_listing, by_id);
}

}  // namespace

Result<std::vector<UnlistedArchive>> find_archives_to_list(CatalogueConnection& db,
                                                           const std::vector<ArchiveCandidate>& candidates) {
  std::vector<UnlistedArchive> unlisted;
  if (candidates.empty()) return unlisted;
  // One read transaction: one look at the catalogue for every path.
  auto transaction = Transaction::begin(db, Transaction::Kind::deferred);
  if (!transaction) return std::unexpected(transaction.error());
  auto lookup = Statement::prepare(db, kArchiveToList, true);
  if (!lookup) return std::unexpected(lookup.error());
  for (const ArchiveCandidate& candidate : candidates) {
    // Lookup needs the form in which files.path is stored; the result carries this normalized
    // path, not the candidate's own.
    const std::string path = normalize_path(candidate.path);
    Status bound = lookup->bind_text(1, path);
    if (bound) bound = lookup->bind_int64(2, candidate.rewritten ? 1 : 0);
    if (!bound) return std::unexpected(bound.error());
    auto row = lookup->step();
    if (!row) return std::unexpected(row.error());
    // No row means either that no present file has this path or that its listing is up to date;
    // both are left out without an error.
    if (*row) {
      // Column values are valid only until the statement is reset or stepped again, so they are
      // copied out before the reset below.
      sqlite3_stmt* raw = lookup->raw();
      unlisted.push_back(UnlistedArchive{sqlite3_column_int64(raw, 0), path, optional_int64(raw, 1),
                                         optional_int64(raw, 2), optional_int64(raw, 3)});
    }
    lookup->reset();
  }
  if (auto ended = transaction->commit(); !ended) return std::unexpected(ended.error());
  return unlisted;
}

Status record_archive_entries(CatalogueConnection& db, const std::vector<ArchiveEntries>& listed) {
  if (listed.empty()) return {};
  return commit_beside_file_search(db, [&]() -> Status {
    // Prepared once for the whole batch, and inside the callback, so the statements are gone
    // before it returns.
    auto statements = prepare_entry_statements(db);
    if (!statements) return std::unexpected(statements.error());
    for (const ArchiveEntries& archive : listed) {
      // The first error ends the batch and is passed on to commit_beside_file_search.
      if (auto replaced = replace_entries(*statements, archive); !replaced) return replaced;
    }
    return {};
  });
}

}  // namespace shelvora
