// shelvora-catalogue-bench: the catalogue store on a made-up home folder of a million
// files. Measures the first indexing pass, an unchanged second pass, the sweep with
// 0 %, 10 % and 100 % of the files gone (beside the old autocommit sweep), and the
// file search, each beside a floor measured in the same run. See bench/README.md.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/catalogue/catalogue_paths.h"
#include "bench/catalogue/floors.h"
#include "bench/catalogue/measure.h"
#include "bench/catalogue/reference_sweep.h"
#include "database/connection.h"
#include "database/files.h"
#include "database/search.h"
#include "database/search_statement.h"
#include "database/statement.h"

namespace fs = std::filesystem;
using namespace bench;

namespace {

struct Options {
  std::size_t rows = 1'000'000;
  int runs = 5;
  std::string tree = "/dev/shm/shelvora-bench-catalogue";
  std::string work = "/tmp/shelvora-bench-catalogue-work";
  std::int64_t reference_sample = 5'000;
  std::uint64_t seed = 20240611;
  bool remove_tree = false;
  std::set<std::string> only;  // empty: every section
};

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "shelvora-catalogue-bench: %s\n", text.c_str());
  std::exit(1);
}

void check(const Status& status, const std::string& what) {
  if (!status) die(what + ": " + status.error().text);
}

template <class T>
T checked(Result<T> result, const std::string& what) {
  if (!result) die(what + ": " + result.error().text);
  return std::move(*result);
}

void note(const std::string& text) {
  std::fprintf(stderr, "  .. %s\n", text.c_str());
  std::fflush(stderr);
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) die(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--rows") o.rows = std::stoull(value());
    else if (arg == "--runs") o.runs = std::stoi(value());
    else if (arg == "--tree") o.tree = value();
    else if (arg == "--work") o.work = value();
    else if (arg == "--reference-sample") o.reference_sample = std::stoll(value());
    else if (arg == "--seed") o.seed = std::stoull(value());
    else if (arg == "--remove-tree") o.remove_tree = true;
    else if (arg == "--only") {
      const std::string list = value();
      std::size_t start = 0;
      while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        o.only.insert(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else {
      std::printf(
          "usage: shelvora-catalogue-bench [--rows N] [--runs N] [--tree DIR] [--work DIR]\n"
          "         [--reference-sample N] [--seed N] [--only index,rescan,sweep,search] [--remove-tree]\n"
          "  --rows              file rows in the catalogue (1000000)\n"
          "  --runs              runs per figure; medians are reported (5)\n"
          "  --tree              where the tree of empty files is made and kept (/dev/shm/shelvora-bench-catalogue)\n"
          "  --work              where the catalogue files go; removed at the end (/tmp/shelvora-bench-catalogue-work)\n"
          "  --reference-sample  flags after which the old autocommit sweep stops (5000)\n"
          "  --remove-tree       remove the tree at the end instead of keeping it for the next run\n");
      std::exit(arg == "--help" ? 0 : 2);
    }
  }
  if (o.runs < 1 || o.rows < 10) die("--runs must be at least 1 and --rows at least 10");
  return o;
}

bool wanted(const Options& o, const std::string& section) { return o.only.empty() || o.only.count(section) > 0; }

// ---- The catalogue file ------------------------------------------------------------

fs::path catalogue_file() { return fs::path(std::getenv("APPDATA")) / "Shelvora" / "data" / "archive.db"; }

void remove_catalogue() {
  std::error_code ec;
  fs::remove(catalogue_file(), ec);
  fs::remove(catalogue_file().string() + "-journal", ec);
}

void sync_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Puts a copy of a saved catalogue in place. The copy is flushed to disk first, so
// the measured commits do not pay for writing it back.
void place_catalogue(const fs::path& from) {
  remove_catalogue();
  std::error_code ec;
  fs::copy_file(from, catalogue_file(), fs::copy_options::overwrite_existing, ec);
  if (ec) die("cannot copy " + from.string() + ": " + ec.message());
  sync_file(catalogue_file());
}

CatalogueConnection open_catalogue() { return checked(open_database(), "open_database"); }

void execute(CatalogueConnection& db, std::string_view sql) { check(execute_statement(db, sql), std::string(sql)); }

std::int64_t count(CatalogueConnection& db, std::string_view sql) {
  auto stmt = checked(Statement::prepare(db, sql), std::string(sql));
  checked(stmt.step(), std::string(sql));
  return checked(stmt.read_int64(0), std::string(sql));
}

std::uintmax_t size_of_file(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// ---- Report lines -------------------------------------------------------------------

struct Samples {
  std::vector<double> seconds;
  std::vector<double> extra;  // a second figure per run where one is kept (commit time, CPU time)
  double peak_mib = 0;
  double base_mib = 0;  // resident size when the phase began (the generated rows are part of it)
  void start() {
    reset_peak_memory();
    base_mib = current_memory_mib();
  }
  void add_peak() { peak_mib = std::max(peak_mib, peak_memory_mib()); }
  std::string peak() const {
    return "peak " + fixed(peak_mib, 0) + " MiB (+" + fixed(std::max(0.0, peak_mib - base_mib), 0) + ")";
  }
};

void heading(const std::string& text) { std::printf("\n== %s ==\n", text.c_str()); }

void rate_line(const std::string& label, const Samples& s, double items, double floor_seconds, const std::string& extra) {
  const double m = median(s.seconds);
  std::printf("  %-56s %8.3f s %12s rows/s", label.c_str(), m, grouped(items / m).c_str());
  if (floor_seconds > 0) std::printf("  %6.2fx floor", m / floor_seconds);
  if (!extra.empty()) std::printf("  %s", extra.c_str());
  std::printf("  runs %s\n", all_runs(s.seconds, 3).c_str());
  std::fflush(stdout);
}

// ---- 1. First indexing pass -----------------------------------------------------------

struct PassResult {
  double seconds;
  double commit_seconds;
};

// One pass as the scan makes it: 64 MiB page cache, BEGIN DEFERRED, every entry
// upserted, COMMIT. Timed from BEGIN to the end of COMMIT.
PassResult indexing_pass(CatalogueConnection& db, const std::vector<FileEntry>& entries, bool prepared_once) {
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

void print_database_size(const fs::path& file, std::size_t rows) {
  const double mib = static_cast<double>(size_of_file(file)) / (1024.0 * 1024.0);
  std::printf("  catalogue file after the first pass: %s MiB (%s bytes per row)\n", fixed(mib, 1).c_str(),
              fixed(mib * 1024 * 1024 / static_cast<double>(rows), 0).c_str());
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(raw);
    return;
  }
  sqlite3_stmt* stmt = nullptr;
  // dbstat is optional in SQLite builds; without it the split is left out.
  if (sqlite3_prepare_v2(raw, "SELECT name, SUM(pgsize) FROM dbstat GROUP BY name ORDER BY 2 DESC", -1, &stmt,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const double part = static_cast<double>(sqlite3_column_int64(stmt, 1)) / (1024.0 * 1024.0);
      if (part >= 0.05) {
        std::printf("    %-36s %8s MiB\n", reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                    fixed(part, 1).c_str());
      }
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
}

void first_pass_section(const Options& o, const std::vector<FileEntry>& entries, const fs::path& template_file) {
  heading("First indexing pass: " + grouped(double(entries.size())) +
          " rows into an empty catalogue, one transaction, 64 MiB page cache (as the scan)");
  Samples per_row, once, floor;
  const fs::path floor_file = fs::path(o.work) / "floor.db";
  for (int run = 1; run <= o.runs; ++run) {
    note("first pass, run " + std::to_string(run) + " of " + std::to_string(o.runs));
    for (bool prepared_once : {false, true}) {
      remove_catalogue();
      auto db = open_catalogue();
      Samples& s = prepared_once ? once : per_row;
      s.start();
      const PassResult r = indexing_pass(db, entries, prepared_once);
      s.seconds.push_back(r.seconds);
      s.extra.push_back(r.commit_seconds);
      s.add_peak();
    }
    floor.start();
    Stopwatch t;
    check(insert_into_unindexed_table(floor_file.string(), entries), "unindexed floor");
    floor.seconds.push_back(t.seconds());
    floor.add_peak();
  }
  // The last pass was FileUpserter's: keep its catalogue for the later sections.
  std::error_code ec;
  fs::copy_file(catalogue_file(), template_file, fs::copy_options::overwrite_existing, ec);
  if (ec) die("cannot keep the catalogue: " + ec.message());
  const double n = static_cast<double>(entries.size());
  const double f = median(floor.seconds);
  auto extra = [](const Samples& s) {
    return "commit " + fixed(median(s.extra), 3) + " s, " + s.peak();
  };
  rate_line("upsert_file (statement prepared per row)", per_row, n, f, extra(per_row));
  rate_line("FileUpserter (prepared once)", once, n, f, extra(once));
  rate_line("floor: unindexed table, one reused statement", floor, n, 0,
            floor.peak());
  std::printf("  FileUpserter is %sx as fast as upsert_file\n",
              fixed(median(per_row.seconds) / median(once.seconds), 2).c_str());
  print_database_size(template_file, entries.size());
  std::printf("  floor table file: %s MiB\n",
              fixed(static_cast<double>(size_of_file(floor_file)) / (1024.0 * 1024.0), 1).c_str());
  fs::remove(floor_file, ec);
}

// ---- 2. Second, unchanged pass ----------------------------------------------------------

void unchanged_pass_section(const Options& o, const std::vector<FileEntry>& entries, const fs::path& template_file) {
  heading("Second pass over the same, unchanged rows with FileUpserter (nothing is written)");
  place_catalogue(template_file);
  Samples once;
  for (int run = 1; run <= o.runs; ++run) {
    note("unchanged pass, run " + std::to_string(run) + " of " + std::to_string(o.runs));
    auto db = open_catalogue();
    const int changes_before = sqlite3_total_changes(db.get());
    once.start();
    const PassResult r = indexing_pass(db, entries, true);
    if (sqlite3_total_changes(db.get()) != changes_before) die("the unchanged pass wrote rows");
    once.seconds.push_back(r.seconds);
    once.add_peak();
  }
  rate_line("FileUpserter (prepared once)", once, static_cast<double>(entries.size()), 0, once.peak());
}

// ---- 3. The sweep ---------------------------------------------------------------------

// A copy of the catalogue whose every tenth row (or every row) names a file that is
// not there: the same folder, the name with ".gone" appended.
fs::path make_gone_template(const fs::path& template_file, const Options& o, int percent) {
  const fs::path out = fs::path(o.work) / ("template-" + std::to_string(percent) + ".db");
  if (percent == 0) return template_file;
  place_catalogue(template_file);
  {
    auto db = open_catalogue();
    execute(db, percent == 100 ? "UPDATE files SET path = path || '.gone'"
                               : "UPDATE files SET path = path || '.gone' WHERE id % 10 = 0");
  }
  std::error_code ec;
  fs::copy_file(catalogue_file(), out, fs::copy_options::overwrite_existing, ec);
  if (ec) die("cannot keep the catalogue: " + ec.message());
  return out;
}

void sweep_section(const Options& o, const std::vector<FileEntry>& entries, const fs::path& template_file) {
  heading("Sweep over " + grouped(double(entries.size())) +
          " present rows (files on tmpfs, catalogue on disk): after (batched) and before (autocommit reference)");
  const std::int64_t n = static_cast<std::int64_t>(entries.size());
  struct Case {
    int percent;
    std::int64_t expected;
    fs::path file;
    Samples ours, reference;
    std::vector<double> reference_visited, reference_flagged;
  };
  std::vector<Case> cases;
  for (int percent : {0, 10, 100}) {
    note("preparing the catalogue with " + std::to_string(percent) + " % gone");
    Case c{percent, percent == 0 ? 0 : percent == 10 ? n / 10 : n, make_gone_template(template_file, o, percent), {}, {}, {}, {}};
    cases.push_back(std::move(c));
  }
  for (int run = 1; run <= o.runs; ++run) {
    for (Case& c : cases) {
      note("sweep " + std::to_string(c.percent) + " % gone, run " + std::to_string(run) + " of " +
           std::to_string(o.runs));
      place_catalogue(c.file);
      {
        auto db = open_catalogue();
        c.ours.start();
        Stopwatch t;
        check(mark_missing_files_deleted(db), "mark_missing_files_deleted");
        c.ours.seconds.push_back(t.seconds());
        c.ours.add_peak();
        const std::int64_t flagged = count(db, "SELECT count(*) FROM files WHERE deleted = 1");
        if (flagged != c.expected) die("the sweep flagged " + std::to_string(flagged) + " rows, not " + std::to_string(c.expected));
      }
      place_catalogue(c.file);
      {
        auto db = open_catalogue();
        c.reference.start();
        Stopwatch t;
        const ReferenceSweepOutcome r = checked(sweep_autocommit_reference(db, c.percent == 0 ? 0 : o.reference_sample),
                                                "sweep_autocommit_reference");
        const double seconds = t.seconds();
        c.reference.add_peak();
        const std::int64_t flagged = count(db, "SELECT count(*) FROM files WHERE deleted = 1");
        if (flagged != r.flagged) die("the reference sweep's flags were not all kept");
        // Stopped after the sample: scale by the rows it got through.
        c.reference.seconds.push_back(r.stopped_early ? seconds * double(n) / double(r.visited) : seconds);
        c.reference.extra.push_back(seconds);
        c.reference_visited.push_back(double(r.visited));
        c.reference_flagged.push_back(double(r.flagged));
      }
    }
  }
  const double rows = static_cast<double>(n);
  for (const Case& c : cases) {
    std::printf("  -- %d %% gone (%s rows flagged)\n", c.percent, grouped(double(c.expected)).c_str());
    rate_line("after: mark_missing_files_deleted", c.ours, rows, 0, c.ours.peak());
    std::string how = "measured in full";
    if (c.percent != 0) {
      how = "extrapolated from " + grouped(median(c.reference_flagged)) + " flags over " +
            grouped(median(c.reference_visited)) + " rows in " + fixed(median(c.reference.extra), 2) + " s (" +
            grouped(median(c.reference_flagged) / median(c.reference.extra)) + " flags/s)";
    }
    rate_line("before: sweep_autocommit_reference", c.reference, rows, 0, how);
    std::printf("  after is %sx as fast as before\n", fixed(median(c.reference.seconds) / median(c.ours.seconds), 1).c_str());
  }
  std::error_code ec;
  for (const Case& c : cases) {
    if (c.percent != 0) fs::remove(c.file, ec);
  }
}

// ---- 4. Search ------------------------------------------------------------------------

struct SearchCase {
  std::string label;
  std::string query;
};

const std::vector<SearchCase> kSearchCases = {
    {"frequent fragment", "img"},
    {"rare fragment", "passport"},
    {"fragment that matches nothing", "zqxv"},
    {"extension", "pdf"},
};

std::string like_pattern(const std::string& q) { return "%" + q + "%"; }

// Other statements over the same rows, each adding one part of the search's work,
// so the time of each part shows as a difference. Counting keeps the result rows
// out of it except where the statement reads them.
struct Phase {
  std::string label;
  std::string sql;
  bool takes_pattern;
};

const std::vector<Phase> kPhases = {
    {"scan, deleted = 0 only (count)", "SELECT count(*) FROM files WHERE deleted = 0", false},
    {"+ LIKE on filename, path, extension (count)",
     "SELECT count(*) FROM files WHERE deleted = 0 AND (filename LIKE ?1 OR path LIKE ?1 OR extension LIKE ?1)", true},
    {"+ LOWER() as the search has it (count)",
     "SELECT count(*) FROM files WHERE deleted = 0 AND "
     "(LOWER(filename) LIKE ?1 OR LOWER(path) LIKE ?1 OR LOWER(extension) LIKE ?1)",
     true},
    {"only path LIKE (count)", "SELECT count(*) FROM files WHERE deleted = 0 AND path LIKE ?1", true},
    {"instr(path, q), case-sensitive (count)", "SELECT count(*) FROM files WHERE deleted = 0 AND instr(path, ?1) > 0",
     true},
};

// The search without LOWER() and without the filename test: the same rows for a
// query that is already lower-cased (LIKE folds ASCII itself, LOWER() folds nothing
// more, and the path ends with the file name). Measured as a proposal.
const std::string kLeanSearch =
    "SELECT path, filename, extension, size_bytes, modified_at, thumbnail_path FROM files "
    "WHERE deleted = 0 AND (path LIKE ?1 OR extension LIKE ?1) ORDER BY modified_at DESC, filename ASC LIMIT 250";

std::vector<std::string> result_paths(CatalogueConnection& db, const std::string& sql, const std::string& pattern) {
  return checked(query_all<std::string>(db, sql, {pattern}, [](const Statement& row) { return row.read_text(0); }),
                 "lean search");
}

void print_query_plan(CatalogueConnection& db, const std::string& label, const FileSearchStatement& statement) {
  auto plan = checked(Statement::prepare(db, "EXPLAIN QUERY PLAN " + statement.sql), "EXPLAIN");
  std::vector<SqlValue> values(statement.parameters.begin(), statement.parameters.end());
  check(plan.bind_all(values), "EXPLAIN bind");
  std::printf("  plan, %s:", label.c_str());
  while (checked(plan.step(), "EXPLAIN step")) std::printf(" [%s]", checked(plan.read_text(3), "EXPLAIN").c_str());
  std::printf("\n");
}

void search_section(const Options& o, const GeneratedCatalogue& catalogue, const fs::path& template_file) {
  heading("search_files over " + grouped(double(catalogue.entries.size())) +
          " present rows (fresh connection per search, as the command opens one)");
  place_catalogue(template_file);
  // Documents, Pictures, Music and Projects listed; Videos and Downloads not.
  const std::vector<std::string> folders = {catalogue.top_folders[2], catalogue.top_folders[1],
                                            catalogue.top_folders[3], catalogue.top_folders[0]};
  std::int64_t covered = 0;
  for (const FileEntry& e : catalogue.entries) {
    for (const std::string& f : folders) {
      if (e.path.compare(0, f.size() + 1, f + "/") == 0) {
        ++covered;
        break;
      }
    }
  }
  std::printf("  folder filter: %zu listed folders holding %s %% of the rows\n", folders.size(),
              fixed(100.0 * double(covered) / double(catalogue.entries.size()), 0).c_str());
  {
    auto db = open_catalogue();
    (void)read_every_row(db, kSearchColumnsRead);  // the file into the page cache of the system
    print_query_plan(db, "no folder", build_file_search("img", {}));
    print_query_plan(db, "folders", build_file_search("img", folders));
    for (const SearchCase& c : kSearchCases) {
      const std::string pattern = like_pattern(c.query);
      if (result_paths(db, kLeanSearch, pattern) != [&] {
            std::vector<std::string> paths;
            for (const FileSearchResult& r : checked(search_files(db, c.query, {}), "search_files")) paths.push_back(r.path);
            return paths;
          }()) {
        die("the lean search statement gives other rows than search_files for " + c.query);
      }
    }
  }

  struct Timed {
    Samples wall;
    std::vector<double> user, system;
    std::size_t hits = 0;
    std::int64_t matches = -1;
  };
  std::map<std::string, Timed> searches;  // key: case label + folder flag
  Timed floor;
  std::map<std::string, Timed> phases;    // key: phase label + query
  Timed lean;

  for (int run = 1; run <= o.runs; ++run) {
    note("search, run " + std::to_string(run) + " of " + std::to_string(o.runs));
    {
      auto db = open_catalogue();
      const CpuTime before = cpu_time();
      floor.wall.start();
      Stopwatch t;
      checked(read_every_row(db, kSearchColumnsRead), "plain read");
      floor.wall.seconds.push_back(t.seconds());
      const CpuTime after = cpu_time();
      floor.user.push_back(after.user - before.user);
      floor.system.push_back(after.system - before.system);
      floor.wall.add_peak();
    }
    for (const SearchCase& c : kSearchCases) {
      for (bool filtered : {false, true}) {
        Timed& into = searches[c.label + (filtered ? " +folders" : "")];
        auto db = open_catalogue();
        const CpuTime before = cpu_time();
        into.wall.start();
        Stopwatch t;
        const auto hits = checked(search_files(db, c.query, filtered ? folders : std::vector<std::string>{}), "search_files");
        into.wall.seconds.push_back(t.seconds());
        const CpuTime after = cpu_time();
        into.user.push_back(after.user - before.user);
        into.system.push_back(after.system - before.system);
        into.wall.add_peak();
        into.hits = hits.size();
      }
    }
    for (const SearchCase& c : {kSearchCases[0], kSearchCases[2]}) {
      for (const Phase& p : kPhases) {
        Timed& into = phases[p.label + "|" + c.query];
        auto db = open_catalogue();
        Stopwatch t;
        const std::int64_t got = checked(
            read_every_row(db, p.sql, p.takes_pattern ? std::vector<std::string>{like_pattern(c.query)}
                                                      : std::vector<std::string>{}),
            p.label);
        into.wall.seconds.push_back(t.seconds());
        into.matches = got;
      }
    }
    {
      auto db = open_catalogue();
      Stopwatch t;
      checked(read_every_row(db, kLeanSearch, {like_pattern(kSearchCases[0].query)}), "lean search");
      lean.wall.seconds.push_back(t.seconds());
    }
  }

  const double rows = static_cast<double>(catalogue.entries.size());
  const double f = median(floor.wall.seconds);
  auto cpu = [](const Timed& t) {
    return "user " + fixed(median(t.user), 3) + " s, system " + fixed(median(t.system), 3) + " s";
  };
  rate_line("floor: plain read of the 5 columns, every row", floor.wall, rows, 0,
            cpu(floor) + ", " + floor.wall.peak());
  for (const SearchCase& c : kSearchCases) {
    for (bool filtered : {false, true}) {
      const Timed& t = searches[c.label + (filtered ? " +folders" : "")];
      rate_line("\"" + c.query + "\" " + c.label + (filtered ? ", folders" : ""), t.wall, rows, f,
                std::to_string(t.hits) + " hits, " + cpu(t) + ", " + t.wall.peak());
    }
  }
  std::printf("  -- where the time goes (the same rows, parts of the search's work; count(*) = matching rows)\n");
  for (const SearchCase& c : {kSearchCases[0], kSearchCases[2]}) {
    for (const Phase& p : kPhases) {
      const Timed& t = phases.at(p.label + "|" + c.query);
      const std::string matched = p.takes_pattern ? "\"" + c.query + "\": " : "";
      rate_line(matched + p.label, t.wall, rows, f, "");
    }
  }
  rate_line("proposal: path LIKE OR extension LIKE, sorted \"img\"", lean.wall, rows, f, "same rows as search_files");
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse_options(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::error_code ec;
  fs::create_directories(fs::path(o.work) / "appdata", ec);
  if (ec) die("cannot create " + o.work + ": " + ec.message());
  ::setenv("APPDATA", (fs::path(o.work) / "appdata").c_str(), 1);

  std::printf("shelvora-catalogue-bench: %s rows, %d runs per figure (medians), SQLite %s\n",
              grouped(double(o.rows)).c_str(), o.runs, sqlite3_libversion());
  std::printf("  tree of empty files: %s; catalogue: %s\n", o.tree.c_str(), catalogue_file().c_str());

  Stopwatch generation;
  const GeneratedCatalogue catalogue = generate_catalogue(o.tree, o.rows, o.seed);
  reset_peak_memory();
  std::printf("  rows generated in %s s; memory with the rows held: %s MiB\n", fixed(generation.seconds(), 1).c_str(),
              fixed(current_memory_mib(), 0).c_str());
  Stopwatch making;
  if (const std::string failure = make_tree(o.tree, catalogue, o.seed); !failure.empty()) die(failure);
  std::printf("  tree ready in %s s\n", fixed(making.seconds(), 1).c_str());

  const fs::path template_file = fs::path(o.work) / "template-0.db";
  const bool need_template = wanted(o, "rescan") || wanted(o, "sweep") || wanted(o, "search");
  if (wanted(o, "index")) {
    first_pass_section(o, catalogue.entries, template_file);
  } else if (need_template) {
    remove_catalogue();
    auto db = open_catalogue();
    indexing_pass(db, catalogue.entries, true);
    fs::copy_file(catalogue_file(), template_file, fs::copy_options::overwrite_existing, ec);
  }
  if (wanted(o, "rescan")) unchanged_pass_section(o, catalogue.entries, template_file);
  if (wanted(o, "sweep")) sweep_section(o, catalogue.entries, template_file);
  if (wanted(o, "search")) search_section(o, catalogue, template_file);

  heading("Memory");
  std::printf("  peak resident size of the whole process (ru_maxrss): %s MiB\n", fixed(process_max_rss_mib(), 0).c_str());

  fs::remove_all(o.work, ec);
  if (o.remove_tree) remove_tree(o.tree);
  return 0;
}
