// The first indexing pass into an empty catalogue and a second pass over the same,
// unchanged rows, beside the floor of an unindexed table.

#include <sqlite3.h>

#include "bench/catalogue/floors.h"
#include "bench/catalogue/sections.h"
#include "database/files.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace bench {

// Times one whole pass. The first figure runs from before BEGIN to after COMMIT, so it includes
// the second, which is the COMMIT alone: a pass of 2.0 s with a commit of 0.3 s spent 1.7 s before
// it.
PassTimes indexing_pass(CatalogueConnection& db, const std::vector<FileEntry>& entries, bool prepared_once) {
  // The cache size belongs to the connection, so each newly opened one needs it again; it is set
  // before the stopwatch starts.
  execute(db, "PRAGMA cache_size = -65536");
  Stopwatch pass;
  execute(db, "BEGIN DEFERRED");
  if (prepared_once) {
    auto upserter = checked(FileUpserter::prepare(db), "FileUpserter::prepare");
    for (const FileEntry& e : entries) check(upserter.upsert(e), "FileUpserter::upsert");
  } else {
    for (const FileEntry& e : entries) check(upsert_file(db, e), "upsert_file");
  }
  Stopwatch commit;
  execute(db, "COMMIT");
  return {pass.seconds(), commit.seconds()};
}

namespace {

double mib_of_file(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<double>(size) / (1024.0 * 1024.0);
}

// The file's size and, where SQLite was built with dbstat, its split by table and index.
void print_database_size(const fs::path& file, std::size_t rows) {
  const double mib = mib_of_file(file);
  std::printf("  catalogue file after the first pass: %s MiB (%s bytes per row)\n", fixed(mib, 1).c_str(),
              fixed(mib * 1024 * 1024 / static_cast<double>(rows), 0).c_str());
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, ConnectionCloser> db(raw);
  if (rc != SQLITE_OK) return;
  sqlite3_stmt* stmt = nullptr;
  // Without dbstat the prepare fails and the split is left out; the size line above is already
  // printed.
  if (sqlite3_prepare_v2(raw, "SELECT name, SUM(pgsize) FROM dbstat GROUP BY name ORDER BY 2 DESC", -1, &stmt,
                         nullptr) != SQLITE_OK) {
    return;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const double part = static_cast<double>(sqlite3_column_int64(stmt, 1)) / (1024.0 * 1024.0);
    // Smaller parts would print as 0.0 MiB with one decimal.
    if (part >= 0.05) {
      std::printf("    %-36s %8s MiB\n", reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                  fixed(part, 1).c_str());
    }
  }
  sqlite3_finalize(stmt);
}

}  // namespace

// Each run measures both ways of writing and then the floor, so a slow spell of the machine is
// likelier to touch all three than one alone. The report compares medians over the runs.
void first_pass_section(const Options& o, const std::vector<FileEntry>& entries, const fs::path& template_file) {
  heading("First indexing pass: " + grouped(double(entries.size())) +
          " rows into an empty catalogue, one transaction, 64 MiB page cache (as the scan)");
  Samples per_row, once, floor;
  const fs::path floor_file = fs::path(o.work) / "floor.db";
  for (int run = 1; run <= o.runs; ++run) {
    note("first pass, run " + std::to_string(run) + " of " + std::to_string(o.runs));
    for (bool prepared_once : {false, true}) {
      // Both ways must start from an empty catalogue; on a filled one the upserts would meet
      // existing rows.
      remove_catalogue();
      auto db = open_catalogue();
      Samples& s = prepared_once ? once : per_row;
      s.start();
      const PassTimes t = indexing_pass(db, entries, prepared_once);
      s.add_peak();
      s.seconds.push_back(t.seconds);
      s.extra.push_back(t.commit_seconds);
    }
    floor.start();
    Stopwatch t;
    // This time also covers removing the old file, opening the database and creating the table,
    // while the figure from indexing_pass starts on a connection that is already open.
    check(insert_into_unindexed_table(floor_file.string(), entries), "unindexed floor");
    floor.seconds.push_back(t.seconds());
    floor.add_peak();
  }
  // The last pass was FileUpserter's: its catalogue is where the later sections start.
  keep_catalogue_as(template_file);

  const double n = static_cast<double>(entries.size());
  const double f = median(floor.seconds);
  auto extra = [](const Samples& s) { return "commit " + fixed(median(s.extra), 3) + " s, " + s.peak(); };
  rate_line("upsert_file (statement prepared per row)", per_row, n, f, extra(per_row));
  rate_line("FileUpserter (prepared once)", once, n, f, extra(once));
  rate_line("floor: unindexed table, one reused statement", floor, n, 0, floor.peak());
  // Above 1 means the statement prepared once wins: medians of 3.0 s and 2.0 s print 1.50x.
  std::printf("  FileUpserter is %sx as fast as upsert_file\n",
              fixed(median(per_row.seconds) / median(once.seconds), 2).c_str());
  print_database_size(template_file, entries.size());
  std::printf("  floor table file: %s MiB\n", fixed(mib_of_file(floor_file), 1).c_str());
  std::error_code ec;
  fs::remove(floor_file, ec);
}

void unchanged_pass_section(const Options& o, const std::vector<FileEntry>& entries, const fs::path& template_file) {
  heading("Second pass over the same, unchanged rows with FileUpserter (nothing is written)");
  // Placed once for all runs: a pass that writes nothing leaves the same catalogue for the next.
  place_catalogue(template_file);
  Samples once;
  for (int run = 1; run <= o.runs; ++run) {
    note("unchanged pass, run " + std::to_string(run) + " of " + std::to_string(o.runs));
    auto db = open_catalogue();
    // The counter runs from the opening of the connection, so only the difference belongs to this
    // pass. SQLite also counts an UPDATE that sets equal values, so the test below catches a row
    // rewritten without need.
    const int changes_before = sqlite3_total_changes(db.get());
    once.start();
    const PassTimes t = indexing_pass(db, entries, true);
    once.add_peak();
    if (sqlite3_total_changes(db.get()) != changes_before) die("the unchanged pass wrote rows");
    once.seconds.push_back(t.seconds);
  }
  rate_line("FileUpserter (prepared once)", once, static_cast<double>(entries.size()), 0, once.peak());
}

}  // namespace bench

}  // namespace shelvora
