// shelvora-scan-phases: the scan's phases timed one by one, in process, on a tree
// made by shelvora-scan-tree: the walk (collect_files), the indexing pass inside
// BEGIN DEFERRED, the COMMIT and the sweep (mark_missing_files_deleted), for a first
// scan into a fresh catalogue and for a rescan of the unchanged tree. Beside the
// shipped pass (FileUpserter, 64 MiB page cache) it times upsert_file prepared per
// file and the default page cache. See bench/README.md.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/jobs/walk.h"
#include "bench/catalogue/measure.h"
#include "database/connection.h"
#include "database/files.h"
#include "database/folders.h"
#include "database/statement.h"

namespace fs = std::filesystem;
using namespace bench;

namespace {

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "shelvora-scan-phases: %s\n", text.c_str());
  std::exit(1);
}

void check(const Status& status, const std::string& what) {
  if (!status) die(what + ": " + status.error().text);
}

// How one variant runs the pass.
struct Variant {
  std::string label;
  bool prepared_once;  // FileUpserter, else upsert_file per file
  bool large_cache;    // PRAGMA cache_size = -65536 as the scan sets it, else SQLite's default
};

const Variant kShipped{"shipped: FileUpserter, 64 MiB cache", true, true};
const Variant kPerFile{"upsert_file per file, 64 MiB cache", false, true};
const Variant kDefaultCache{"FileUpserter, default page cache", true, false};

struct PhaseTimes {
  std::vector<double> walk, index, commit, sweep, total, peak_mib;
};

// One scan as run_scan_job makes it, less its progress texts: open, add the folder,
// walk, BEGIN DEFERRED, every entry upserted, COMMIT, sweep.
void scan_once(const std::string& tree, const Variant& v, PhaseTimes& into, std::size_t& files) {
  reset_peak_memory();
  Stopwatch total;
  auto db = open_database();
  if (!db) die("open_database: " + db.error().text);
  check(add_folder(*db, tree), "add_folder");

  Stopwatch walk;
  const std::vector<FileEntry> entries = collect_files(tree);
  into.walk.push_back(walk.seconds());
  files = entries.size();

  if (v.large_cache) check(execute_statement(*db, "PRAGMA cache_size = -65536"), "cache_size");
  Stopwatch index;
  check(execute_statement(*db, "BEGIN DEFERRED"), "BEGIN");
  if (v.prepared_once) {
    auto upserter = FileUpserter::prepare(*db);
    if (!upserter) die("FileUpserter::prepare: " + upserter.error().text);
    for (const FileEntry& e : entries) check(upserter->upsert(e), "upsert");
  } else {
    for (const FileEntry& e : entries) check(upsert_file(*db, e), "upsert_file");
  }
  into.index.push_back(index.seconds());

  Stopwatch commit;
  check(execute_statement(*db, "COMMIT"), "COMMIT");
  into.commit.push_back(commit.seconds());

  Stopwatch sweep;
  check(mark_missing_files_deleted(*db), "mark_missing_files_deleted");
  into.sweep.push_back(sweep.seconds());
  into.total.push_back(total.seconds());
  into.peak_mib.push_back(peak_memory_mib());
}

void remove_catalogue(const fs::path& appdata) {
  std::error_code ec;
  fs::remove_all(appdata / "Shelvora", ec);
}

void print_row(const std::string& label, const PhaseTimes& t, std::size_t files) {
  const double total = median(t.total);
  std::printf("  %-40s %7.3f %7.3f %7.3f %7.3f %8.3f %10s %7.0f\n", label.c_str(), median(t.walk), median(t.index),
              median(t.commit), median(t.sweep), total, grouped(double(files) / total).c_str(), median(t.peak_mib));
}

void print_header() {
  std::printf("  %-40s %7s %7s %7s %7s %8s %10s %7s\n", "(medians, seconds)", "walk", "index", "commit", "sweep",
              "total", "files/s", "peakMiB");
}

}  // namespace

int main(int argc, char** argv) {
  std::string tree = "/tmp/shelvora-bench-scan-tree";
  std::string work = "/tmp/shelvora-bench-scan-phases";
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--tree" && i + 1 < argc) tree = argv[++i];
    else if (arg == "--work" && i + 1 < argc) work = argv[++i];
    else if (arg == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else {
      std::printf("usage: shelvora-scan-phases [--tree DIR] [--runs N] [--work DIR]\n");
      return arg == "--help" ? 0 : 2;
    }
  }
  if (runs < 1) die("--runs must be at least 1");
  if (!fs::is_directory(tree)) die(tree + " is not a folder; make it with shelvora-scan-tree");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path appdata = fs::path(work) / "appdata";
  std::error_code ec;
  fs::create_directories(appdata, ec);
  ::setenv("APPDATA", appdata.c_str(), 1);

  (void)collect_files(tree);  // a warm cache, as the reference has it
  std::map<std::string, PhaseTimes> first, rescan;
  std::size_t files = 0;
  for (int run = 1; run <= runs; ++run) {
    std::fprintf(stderr, "  .. run %d of %d\n", run, runs);
    // The shipped first scan leaves the catalogue that the rescans run on.
    remove_catalogue(appdata);
    scan_once(tree, kShipped, first[kShipped.label], files);
    scan_once(tree, kShipped, rescan[kShipped.label], files);
    scan_once(tree, kDefaultCache, rescan[kDefaultCache.label], files);
    for (const Variant* v : {&kPerFile, &kDefaultCache}) {
      remove_catalogue(appdata);
      scan_once(tree, *v, first[v->label], files);
    }
  }

  std::printf("shelvora-scan-phases: %s files under %s, %d runs (medians), SQLite %s\n", grouped(double(files)).c_str(),
              tree.c_str(), runs, sqlite3_libversion());
  std::printf("\n== First scan into a fresh catalogue ==\n");
  print_header();
  for (const Variant* v : {&kShipped, &kPerFile, &kDefaultCache}) print_row(v->label, first[v->label], files);
  std::printf("\n== Rescan of the unchanged tree ==\n");
  print_header();
  for (const Variant* v : {&kShipped, &kDefaultCache}) print_row(v->label, rescan[v->label], files);
  std::printf("  (walk: collect_files; index: BEGIN DEFERRED and the upserts; commit: COMMIT; sweep: "
              "mark_missing_files_deleted; peak: resident memory of the whole scan)\n");
  fs::remove_all(work, ec);
  return 0;
}
