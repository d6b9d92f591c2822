// Before the proposals are measured, each is run beside the shipped step on a small
// changed tree, and the catalogues they leave are compared.

#include <fcntl.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "app/jobs/walk.h"
#include "bench/scan/proposals.h"
#include "database/schema.h"
#include "database/statement.h"
#include "database/sweep.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace bench {
namespace {

Result<CatalogueConnection> open_file(const fs::path& file) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The handle gets its owner before rc is looked at, because sqlite3_open_v2 usually hands one
  // back even when it fails, and that one must be closed too.
  CatalogueConnection db{std::unique_ptr<sqlite3, ConnectionCloser>(raw)};
  if (rc != SQLITE_OK) return fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  if (auto applied = apply_schema(db); !applied) return std::unexpected(applied.error());
  return db;
}

void write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

void set_time(const fs::path& file, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// Every catalogued field but indexed_at (which holds the wall clock), and how many
// rows the connection wrote.
Result<std::string> contents(CatalogueConnection& db) {
  // Joining NULL to a text gives NULL in SQL, so without IFNULL a row whose extension is NULL
  // would lose its whole line. The order by id lets two catalogues be compared as plain text.
  auto rows = query_all<std::string>(
      db,
      "SELECT id || '|' || path || '|' || filename || '|' || IFNULL(extension, '-') || '|' || size_bytes || '|' || "
      "modified_at || '|' || deleted FROM files ORDER BY id",
      {}, [](const Statement& row) { return row.read_text(0); });
  if (!rows) return std::unexpected(rows.error());
  // The count covers what this connection has written since it was opened. It shows a step that
  // rewrites a row with the values it already had, which the rows' text alone would hide.
  std::string out = "writes " + std::to_string(sqlite3_total_changes(db.get())) + "\n";
  for (const std::string& r : *rows) out += r + "\n";
  return out;
}

Status index_shipped(CatalogueConnection& db, const std::vector<FileEntry>& entries) {
  auto upserter = FileUpserter::prepare(db);
  if (!upserter) return std::unexpected(upserter.error());
  for (const FileEntry& e : entries) {
    if (auto written = upserter->upsert(e); !written) return written;
  }
  return {};
}

Status in_transaction(CatalogueConnection& db, const std::function<Status()>& work) {
  if (auto begun = execute_statement(db, "BEGIN DEFERRED"); !begun) return begun;
  // The caller gets the error of work; the result of the ROLLBACK is dropped so that it cannot
  // take its place.
  if (auto done = work(); !done) {
    (void)execute_statement(db, "ROLLBACK");
    return done;
  }
  return execute_statement(db, "COMMIT");
}

// Runs step on a fresh copy of base and gives what the catalogue then holds.
Result<std::string> after(const fs::path& base, const fs::path& copy,
                          const std::function<Status(CatalogueConnection&)>& step) {
  fs::copy_file(base, copy, fs::copy_options::overwrite_existing);
  auto db = open_file(copy);
  if (!db) return std::unexpected(db.error());
  if (auto done = step(*db); !done) return std::unexpected(done.error());
  // Read through the connection that ran the step, since a new one would start its write count at
  // zero.
  return contents(*db);
}

}  // namespace

std::string check_proposals_agree(const std::string& work) {
  const fs::path dir = fs::path(work) / "proposal-check";
  const fs::path tree = dir / "tree";
  // A base.db left by an earlier run would be opened with its old rows still in it.
  fs::remove_all(dir);
  // Spreads the files over 4 * 3 = 12 folders, with i bytes in file i: file 13 goes to f1/sub1, as
  // 13 % 4 and 13 % 3 are both 1. The paths changed further down rely on this.
  for (int i = 0; i < 40; ++i) {
    write(
        tree / ("f" + std::to_string(i % 4)) / ("sub" + std::to_string(i % 3)) / ("file " + std::to_string(i) + ".txt"),
        std::string(static_cast<std::size_t>(i), 'x'));
  }
  const fs::path base = dir / "base.db";
  {
    auto db = open_file(base);
    if (!db) return db.error().text;
    const std::vector<FileEntry> first = collect_files(tree.string());
    if (auto done = in_transaction(*db, [&] { return index_shipped(*db, first); }); !done) return done.error().text;
  }
  // Gone, touched, resized, added, and a whole folder removed.
  fs::remove(tree / "f1" / "sub1" / "file 13.txt");
  fs::remove(tree / "f2" / "sub0" / "file 6.txt");
  set_time(tree / "f0" / "sub0" / "file 0.txt", 1'000'000'000);
  // File 11 shrinks from 11 bytes to 10. The size has to differ, since this write may fall in the
  // same second as the first one.
  write(tree / "f3" / "sub2" / "file 11.txt", "a new size");
  write(tree / "f3" / "new" / "added.md", "added");
  // Takes files 8, 20 and 32 with it, so with 13 and 6 five rows have lost their file.
  fs::remove_all(tree / "f0" / "sub2");
  const std::vector<FileEntry> second = collect_files(tree.string());

  auto shipped_sweep =
      after(base, dir / "a.db", [&](CatalogueConnection& db) { return mark_missing_files_deleted(db); });
  auto by_handle = after(base, dir / "b.db", sweep_by_folder_handle);
  auto skipping = after(base, dir / "c.db", [&](CatalogueConnection& db) { return sweep_skipping_walked(db, second); });
  auto shipped_pass = after(base, dir / "d.db", [&](CatalogueConnection& db) {
    return in_transaction(db, [&] { return index_shipped(db, second); });
  });
  auto changed_only = after(base, dir / "e.db", [&](CatalogueConnection& db) {
    return in_transaction(db, [&] { return index_changed_only(db, second); });
  });
  fs::remove_all(dir);
  for (const auto* r : {&shipped_sweep, &by_handle, &skipping, &shipped_pass, &changed_only}) {
    if (!*r) return r->error().text;
  }
  // Each row's line ends in its deleted flag, so this text means a flagged row. Without one, a
  // sweep that does nothing would agree too.
  if (shipped_sweep->find("|1\n") == std::string::npos) return "the check's sweep flagged nothing";
  if (*by_handle != *shipped_sweep) return "sweep_by_folder_handle flags other rows than the shipped sweep";
  if (*skipping != *shipped_sweep) return "sweep_skipping_walked flags other rows than the shipped sweep";
  // The texts include the write counts, so this also fails if the shipped upsert writes a row that
  // index_changed_only skipped.
  if (*changed_only != *shipped_pass) return "index_changed_only leaves another catalogue than FileUpserter";
  return {};
}

}  // namespace bench

}  // namespace shelvora
