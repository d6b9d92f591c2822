// shelvora-scan-phases: the scan's phases timed one by one, in process, on a tree
// made by shelvora-scan-tree: the walk (collect_files), the indexing pass inside
// BEGIN IMMEDIATE, the COMMIT and the sweep (mark_missing_files_deleted), for a first
// scan into a fresh catalogue and for a rescan of the unchanged tree, beside `find`
// listing the same tree in the same run. Besides the shipped scan (folders listed on
// every core, IndexingPass, a sweep that skips the walked paths) it times the same
// scan with its walk on one thread, and the pass and sweep before them (every entry
// through FileUpserter, every row swept). See bench/README.md.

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

#include "app/jobs/walk_posix.h"
#include "bench/catalogue/measure.h"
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

enum class Pass { indexing_pass, file_upserter };
enum class Sweep { skipping_walked, every_row };
constexpr unsigned kEveryCore = ~0u;

// How one variant runs the scan.
struct Variant {
  std::string label;
  unsigned walk_helpers = kEveryCore;  // threads listing beside the walking one
  Pass pass = Pass::indexing_pass;
  Sweep sweep = Sweep::skipping_walked;
};

const Variant kShipped{"shipped: walk on every core"};
const Variant kOneThreadWalk{"the same, walk on one thread", 0};
const Variant kBefore{"before: one-thread walk, every entry and row", 0, Pass::file_upserter, Sweep::every_row};
const std::vector<const Variant*> kVariants = {&kShipped, &kOneThreadWalk, &kBefore};

// Wall time, and the CPU time (user + system) of the process, which a busy machine
// disturbs less: the scan and its walk's helpers are all this process does.
struct Clock {
  Stopwatch wall;
  double cpu_start = cpu_seconds();
  static double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
  }
  double cpu() const { return cpu_seconds() - cpu_start; }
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
  std::vector<double> list_mib;  // heap the walked list holds
};

Status upsert_each(CatalogueConnection& db, const FileList& entries) {
  auto upserter = FileUpserter::prepare(db);
  if (!upserter) return std::unexpected(upserter.error());
  for (const FileEntryView e : entries) {
    if (auto written = upserter->upsert(e); !written) return written;
  }
  return {};
}

// One scan as run_scan_job makes it, less its progress texts: open, add the folder,
// walk, BEGIN IMMEDIATE, every entry upserted, COMMIT, sweep.
void scan_once(const std::string& tree, const Variant& v, PhaseTimes& into, std::size_t& files) {
  reset_peak_memory();
  Clock total;
  auto db = open_database();
  if (!db) die("open_database: " + db.error().text);
  check(add_folder(*db, tree), "add_folder");

  const double heap_before_walk = heap_in_use_mib();
  Clock walk;
  const FileList entries = v.walk_helpers == kEveryCore
                               ? collect_files(tree)
                               : collect_files_with_helpers(tree, nullptr, v.walk_helpers).files;
  into.walk.add(walk);
  into.list_mib.push_back(heap_in_use_mib() - heap_before_walk);
  files = entries.size();

  std::optional<SweepCandidates> candidates;
  if (v.pass == Pass::indexing_pass) {
    Clock index;
    auto pass = IndexingPass::begin(*db, entries, tree);
    if (!pass) die("IndexingPass: " + pass.error().text);
    for (std::size_t i = 0; i < entries.size(); ++i) check(pass->index(i), "indexing pass");
    into.index.add(index);
    Clock commit;
    check(pass->commit(), "COMMIT");
    into.commit.add(commit);
    candidates = pass->take_sweep_candidates();
  } else {
    Clock index;
    check(execute_statement(*db, "PRAGMA cache_size = -65536"), "cache_size");
    check(execute_statement(*db, "BEGIN IMMEDIATE"), "BEGIN");
    check(upsert_each(*db, entries), "indexing pass");
    into.index.add(index);
    Clock commit;
    check(execute_statement(*db, "COMMIT"), "COMMIT");
    into.commit.add(commit);
  }

  Clock sweep;
  check(v.sweep == Sweep::skipping_walked ? mark_missing_files_deleted(*db, entries, candidates, tree)
                                          : mark_missing_files_deleted(*db),
        "sweep");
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

// Each run starts the variants at another one, so that none always runs right
// after the same neighbour (a deleted catalogue, a cold heap).
std::vector<const Variant*> rotated(const std::vector<const Variant*>& variants, int run) {
  std::vector<const Variant*> out = variants;
  std::rotate(out.begin(), out.begin() + (run % static_cast<int>(out.size())), out.end());
  return out;
}

// The heap the walked entries take held as they were before the compact list: a
// vector of FileEntry, grown one entry at a time.
double plain_list_mib(const std::string& tree) {
  const FileList list = collect_files(tree);
  const double before = heap_in_use_mib();
  std::vector<FileEntry> plain;
  for (const FileEntryView e : list) plain.push_back(e.to_entry());
  return heap_in_use_mib() - before;
}

void remove_catalogue(const fs::path& appdata) {
  std::error_code ec;
  fs::remove_all(appdata / "Shelvora", ec);
}

void print_header(const char* what) {
  std::printf("  %-46s %6s %6s %6s %6s %7s %9s %6s %6s\n", what, "walk", "index", "commit", "sweep", "total", "files/s",
              "x find", "MiB");
}

void print_row(const std::string& label, const PhaseTimes& t, std::size_t files, double find_seconds, bool cpu) {
  auto m = [cpu](const Times& times) { return median(cpu ? times.cpu : times.wall); };
  const double total = m(t.total);
  std::printf("  %-46s %6.3f %6.3f %6.3f %6.3f %7.3f %9s %6.2f %6.0f\n", label.c_str(), m(t.walk), m(t.index),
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

  FindTimes find, warm_up;
  time_find(tree, warm_up);  // a warm cache for everyone
  std::map<std::string, PhaseTimes> first, rescan;
  std::size_t files = 0;
  for (int run = 1; run <= runs; ++run) {
    std::fprintf(stderr, "  .. run %d of %d\n", run, runs);
    time_find(tree, find);
    for (const Variant* v : rotated(kVariants, run)) {
      remove_catalogue(appdata);
      scan_once(tree, *v, first[v->label], files);
    }
    // The rescans run on the catalogue of a shipped first scan; none of them writes.
    remove_catalogue(appdata);
    PhaseTimes unused;
    scan_once(tree, kShipped, unused, files);
    for (const Variant* v : rotated(kVariants, run)) scan_once(tree, *v, rescan[v->label], files);
  }

  std::printf("shelvora-scan-phases: %s files under %s, %d runs (medians), SQLite %s\n", grouped(double(files)).c_str(),
              tree.c_str(), runs, sqlite3_libversion());
  std::printf("  reference: find -printf '%%p\\t%%s\\t%%T@\\n': wall %.3f s (%s files/s), CPU %.3f s; wall runs %s\n",
              median(find.wall), grouped(double(files) / median(find.wall)).c_str(), median(find.cpu),
              all_runs(find.wall, 3).c_str());
  print_table("First scan into a fresh catalogue", kVariants, first, files, find);
  print_table("Rescan of the unchanged tree", kVariants, rescan, files, find);
  const double per_million = 1e6 / double(std::max<std::size_t>(files, 1));
  const double list_mib = median(first[kShipped.label].list_mib);
  std::printf(
      "\n  the walked list (shipped first scan, heap in use after the walk): %.1f MiB, %.1f MiB per million files\n",
      list_mib, list_mib * per_million);
  const double plain_mib = plain_list_mib(tree);
  std::printf(
      "  the same entries as a vector of FileEntry (the list before):       %.1f MiB, %.1f MiB per million files\n",
      plain_mib, plain_mib * per_million);
  std::printf(
      "  walk: collect_files; index: BEGIN IMMEDIATE and the upserts; commit: COMMIT; sweep: the sweep;\n"
      "  x find: find's time / the scan's, in the same measure (the share of find's rate);\n"
      "  MiB: peak resident memory of the scan\n");
  fs::remove_all(work, ec);
  return 0;
}
