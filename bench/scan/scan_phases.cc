// shelvora-scan-phases: the scan's phases timed one by one, in process, on a tree
// made by shelvora-scan-tree: the walk (collect_files), the indexing pass inside
// BEGIN DEFERRED, the COMMIT and the sweep (mark_missing_files_deleted), for a first
// scan into a fresh catalogue and for a rescan of the unchanged tree, beside `find`
// listing the same tree in the same run. Besides the shipped scan (IndexingPass, 64
// MiB page cache, a sweep that skips the walked paths) it times the scan before it
// (every entry through FileUpserter, every row swept), upsert_file prepared per file,
// the default page cache, and the proposals of proposals.h. See bench/README.md.

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "app/jobs/walk.h"
#include "bench/catalogue/measure.h"
#include "bench/scan/proposals.h"
#include "database/connection.h"
#include "database/files.h"
#include "database/folders.h"
#include "database/statement.h"
#include "database/sweep.h"

using namespace shelvora;

extern char** environ;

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

enum class Pass { indexing_pass, file_upserter, upsert_file, changed_only };
enum class Sweep { shipped, every_row, by_folder_handle, skipping_walked };

// How one variant runs the scan.
struct Variant {
  std::string label;
  Pass pass = Pass::file_upserter;
  bool large_cache = true;  // PRAGMA cache_size = -65536 as the scan sets it, else SQLite's default
  Sweep sweep = Sweep::every_row;
  bool without_path_index = false;  // idx_files_path dropped (the UNIQUE constraint's index stays)
  bool direct_walk = false;         // collect_files_direct in place of collect_files
};

const Variant kShipped{"shipped: IndexingPass, sweep skips walked", Pass::indexing_pass, true, Sweep::shipped};
const Variant kBefore{"before: FileUpserter, every row swept"};
const Variant kPerFile{"upsert_file per file, 64 MiB cache", Pass::upsert_file};
const Variant kDefaultCache{"FileUpserter, default page cache", Pass::file_upserter, false};
const Variant kNoPathIndex{"proposal: without idx_files_path", Pass::file_upserter, true, Sweep::every_row, true};
const Variant kChangedOnly{"proposal: index changed entries only", Pass::changed_only};
const Variant kByHandle{"proposal: sweep by folder handle", Pass::file_upserter, true, Sweep::by_folder_handle};
const Variant kSkipping{"proposal: sweep skips walked paths", Pass::file_upserter, true, Sweep::skipping_walked};
const Variant kDirectWalk{
    "proposal: walk without per-folder lists", Pass::file_upserter, true, Sweep::every_row, false, true};
const Variant kAllFirst{
    "proposals together (walk, index, sweep)", Pass::file_upserter, true, Sweep::skipping_walked, true, true};
const Variant kAllRescan{
    "proposals together (walk, sweep)", Pass::file_upserter, true, Sweep::skipping_walked, false, true};

const std::vector<const Variant*> kFirstScans = {&kShipped,     &kBefore,     &kPerFile,  &kDefaultCache,
                                                 &kNoPathIndex, &kDirectWalk, &kSkipping, &kAllFirst};
const std::vector<const Variant*> kRescans = {&kShipped,     &kBefore,  &kDefaultCache, &kDirectWalk,
                                              &kChangedOnly, &kByHandle, &kSkipping,    &kAllRescan};

// Wall time, and the CPU time (user + system) of this thread, which a busy machine
// disturbs less: the scan runs on one thread.
struct Clock {
  Stopwatch wall;
  double cpu_start = thread_cpu_seconds();
  static double thread_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
  }
  double cpu() const { return thread_cpu_seconds() - cpu_start; }
};

struct Times {
  std::vector<double> wall, cpu;
  void add(const Clock& c) {
    wall.push_back(c.wall.seconds());
    cpu.push_back(c.cpu());
  }
};

struct PhaseTimes {
  Times walk, index, commit, sweep, total;
  std::vector<double> peak_mib;
};

// Every pass but the shipped one, which opens and ends its transaction itself.
Status run_pass(CatalogueConnection& db, const Variant& v, const std::vector<FileEntry>& entries) {
  if (v.pass == Pass::changed_only) return index_changed_only(db, entries);
  if (v.pass == Pass::upsert_file) {
    for (const FileEntry& e : entries) {
      if (auto written = upsert_file(db, e); !written) return written;
    }
    return {};
  }
  auto upserter = FileUpserter::prepare(db);
  if (!upserter) return std::unexpected(upserter.error());
  for (const FileEntry& e : entries) {
    if (auto written = upserter->upsert(e); !written) return written;
  }
  return {};
}

Status run_sweep(CatalogueConnection& db, const Variant& v, const std::vector<FileEntry>& entries) {
  switch (v.sweep) {
    case Sweep::by_folder_handle: return sweep_by_folder_handle(db);
    case Sweep::skipping_walked: return sweep_skipping_walked(db, entries);
    case Sweep::shipped: return mark_missing_files_deleted(db, entries);
    case Sweep::every_row: break;
  }
  return mark_missing_files_deleted(db);
}

// One scan as run_scan_job makes it, less its progress texts: open, add the folder,
// walk, BEGIN DEFERRED, every entry upserted, COMMIT, sweep.
void scan_once(const std::string& tree, const Variant& v, PhaseTimes& into, std::size_t& files) {
  reset_peak_memory();
  Clock total;
  auto db = open_database();
  if (!db) die("open_database: " + db.error().text);
  if (v.without_path_index) check(execute_statement(*db, "DROP INDEX IF EXISTS idx_files_path"), "DROP INDEX");
  check(add_folder(*db, tree), "add_folder");

  Clock walk;
  const std::vector<FileEntry> entries = v.direct_walk ? collect_files_direct(tree) : collect_files(tree);
  into.walk.add(walk);
  files = entries.size();

  if (v.large_cache) check(execute_statement(*db, "PRAGMA cache_size = -65536"), "cache_size");
  if (v.pass == Pass::indexing_pass) {
    Clock index;
    auto pass = IndexingPass::begin(*db, entries);
    if (!pass) die("IndexingPass: " + pass.error().text);
    for (std::size_t i = 0; i < entries.size(); ++i) check(pass->index(i), "indexing pass");
    into.index.add(index);
    Clock commit;
    check(pass->commit(), "COMMIT");
    into.commit.add(commit);
  } else {
    Clock index;
    check(execute_statement(*db, "BEGIN DEFERRED"), "BEGIN");
    check(run_pass(*db, v, entries), "indexing pass");
    into.index.add(index);
    Clock commit;
    check(execute_statement(*db, "COMMIT"), "COMMIT");
    into.commit.add(commit);
  }

  Clock sweep;
  check(run_sweep(*db, v, entries), "sweep");
  into.sweep.add(sweep);
  into.total.add(total);
  into.peak_mib.push_back(peak_memory_mib());
}

struct FindTimes {
  std::vector<double> wall, cpu;
};

// find listing the tree with size and time, its output thrown away, as the
// end-to-end benchmark runs it; its wall time and its own CPU time.
void time_find(const std::string& tree, FindTimes& into) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"find", tree, "-type", "f", "-printf", "%p\t%s\t%T@\n"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Stopwatch t;
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) die("cannot run find");
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  into.wall.push_back(t.seconds());
  auto s = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
  into.cpu.push_back(s(usage.ru_utime) + s(usage.ru_stime));
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("find failed");
}

bool same_entries(const std::vector<FileEntry>& a, const std::vector<FileEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].path != b[i].path || a[i].filename != b[i].filename || a[i].extension != b[i].extension ||
        a[i].size_bytes != b[i].size_bytes || a[i].modified_at != b[i].modified_at) {
      return false;
    }
  }
  return true;
}

// Each run starts the variants at another one, so that none always runs right
// after the same neighbour (a deleted catalogue, a cold heap).
std::vector<const Variant*> rotated(const std::vector<const Variant*>& variants, int run) {
  std::vector<const Variant*> out = variants;
  std::rotate(out.begin(), out.begin() + (run % static_cast<int>(out.size())), out.end());
  return out;
}

void remove_catalogue(const fs::path& appdata) {
  std::error_code ec;
  fs::remove_all(appdata / "Shelvora", ec);
}

void print_header(const char* what) {
  std::printf("  %-42s %6s %6s %6s %6s %7s %9s %6s %6s\n", what, "walk", "index", "commit", "sweep", "total", "files/s",
              "x find", "MiB");
}

void print_row(const std::string& label, const PhaseTimes& t, std::size_t files, double find_seconds, bool cpu) {
  auto m = [cpu](const Times& times) { return median(cpu ? times.cpu : times.wall); };
  const double total = m(t.total);
  std::printf("  %-42s %6.3f %6.3f %6.3f %6.3f %7.3f %9s %6.2f %6.0f\n", label.c_str(), m(t.walk), m(t.index),
              m(t.commit), m(t.sweep), total, grouped(double(files) / total).c_str(), find_seconds / total,
              median(t.peak_mib));
}

void print_table(const std::string& title, const std::vector<const Variant*>& variants,
                 std::map<std::string, PhaseTimes>& times, std::size_t files, const FindTimes& find) {
  std::printf("\n== %s ==\n", title.c_str());
  print_header("wall seconds (medians)");
  for (const Variant* v : variants) print_row(v->label, times[v->label], files, median(find.wall), false);
  print_header("CPU seconds of the scan (medians)");
  for (const Variant* v : variants) print_row(v->label, times[v->label], files, median(find.cpu), true);
}

}  // namespace

int main(int argc, char** argv) {
  std::string tree = "/tmp/shelvora-bench-scan-tree";
  std::string work = "/tmp/shelvora-bench-scan-phases";
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--tree" && i + 1 < argc)
      tree = argv[++i];
    else if (arg == "--work" && i + 1 < argc)
      work = argv[++i];
    else if (arg == "--runs" && i + 1 < argc)
      runs = std::atoi(argv[++i]);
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

  if (const std::string differs = check_proposals_agree(work); !differs.empty()) die(differs);
  if (!same_entries(collect_files(tree), collect_files_direct(tree))) {
    die("collect_files_direct lists other entries than collect_files");
  }

  FindTimes find, warm_up;
  time_find(tree, warm_up);  // a warm cache for everyone
  std::map<std::string, PhaseTimes> first, rescan;
  std::size_t files = 0;
  for (int run = 1; run <= runs; ++run) {
    std::fprintf(stderr, "  .. run %d of %d\n", run, runs);
    time_find(tree, find);
    for (const Variant* v : rotated(kFirstScans, run)) {
      remove_catalogue(appdata);
      scan_once(tree, *v, first[v->label], files);
    }
    // The rescans run on the catalogue of a shipped first scan; none of them writes.
    remove_catalogue(appdata);
    PhaseTimes unused;
    scan_once(tree, kShipped, unused, files);
    for (const Variant* v : rotated(kRescans, run)) scan_once(tree, *v, rescan[v->label], files);
  }

  std::printf("shelvora-scan-phases: %s files under %s, %d runs (medians), SQLite %s\n", grouped(double(files)).c_str(),
              tree.c_str(), runs, sqlite3_libversion());
  std::printf("  reference: find -printf '%%p\\t%%s\\t%%T@\\n': wall %.3f s (%s files/s), CPU %.3f s; wall runs %s\n",
              median(find.wall), grouped(double(files) / median(find.wall)).c_str(), median(find.cpu),
              all_runs(find.wall, 3).c_str());
  print_table("First scan into a fresh catalogue", kFirstScans, first, files, find);
  print_table("Rescan of the unchanged tree", kRescans, rescan, files, find);
  std::printf(
      "  walk: collect_files; index: BEGIN DEFERRED and the upserts; commit: COMMIT; sweep: the sweep;\n"
      "  x find: find's time / the scan's, in the same measure (the share of find's rate);\n"
      "  MiB: peak resident memory of the scan\n");
  fs::remove_all(work, ec);
  return 0;
}
