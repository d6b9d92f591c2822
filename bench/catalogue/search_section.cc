// search_files on the full catalogue: four kinds of fragment and the empty text, with
// and without a folder filter, answered side by side by the statement with LOWER()
// (as the search first ran), the statement search_files runs, that statement without
// its filename term, and the in-memory index the commands use; beside a plain read
// of the columns the search looks at and grep -F over the same paths. Then the
// index's build, its memory, and where a statement's time goes.

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sys/wait.h>

#include "base/unicode_text.h"
#include "bench/catalogue/floors.h"
#include "bench/catalogue/sections.h"
#include "database/like_pattern.h"
#include "database/search.h"
#include "database/search_index/indexed_file_search.h"
#include "database/search_statement.h"
#include "database/statement.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace bench {
namespace {

struct SearchCase {
  std::string label;
  std::string query;
};

const std::vector<SearchCase> kSearchCases = {
    {"frequent fragment", "img"},
    {"rare fragment", "passport"},
    {"fragment that matches nothing", "zqxv"},
    {"extension", "pdf"},
    {"empty text", ""},
};

std::string like_pattern(const std::string& q) { return like_fragment_pattern(q); }

// Statements that each add one part of the search's work over the same rows, so
// the cost of a part shows as a difference. count(*) keeps result rows out of it.
enum class Bound { nothing, like_pattern, query };

// "Without a folder filter": the root listed, which holds every row.
const std::vector<std::string> kEverywhere = {"/"};

struct Part {
  std::string label;
  std::string sql;
  Bound bound;
};

const std::vector<Part> kParts = {
    {"scan, deleted = 0 only", "SELECT count(*) FROM files WHERE deleted = 0", Bound::nothing},
    {"+ LIKE on filename, path, extension",
     "SELECT count(*) FROM files WHERE deleted = 0 AND (filename LIKE ?1 OR path LIKE ?1 OR extension LIKE ?1)",
     Bound::like_pattern},
    {"+ LOWER() of each",
     "SELECT count(*) FROM files WHERE deleted = 0 AND "
     "(LOWER(filename) LIKE ?1 OR LOWER(path) LIKE ?1 OR LOWER(extension) LIKE ?1)",
     Bound::like_pattern},
    {"+ search_lower_beyond_ascii() of each, ESCAPE (the statement)",
     "SELECT count(*) FROM files WHERE deleted = 0 AND ("
     "coalesce(search_lower_beyond_ascii(filename), filename) LIKE ?1 ESCAPE '\\' OR "
     "coalesce(search_lower_beyond_ascii(path), path) LIKE ?1 ESCAPE '\\' OR "
     "coalesce(search_lower_beyond_ascii(extension), extension) LIKE ?1 ESCAPE '\\')",
     Bound::like_pattern},
    {"+ search_lower() of each, ESCAPE (the plain statement)",
     "SELECT count(*) FROM files WHERE deleted = 0 AND (search_lower(filename) LIKE ?1 ESCAPE '\\' OR "
     "search_lower(path) LIKE ?1 ESCAPE '\\' OR search_lower(extension) LIKE ?1 ESCAPE '\\')",
     Bound::like_pattern},
    {"only path LIKE", "SELECT count(*) FROM files WHERE deleted = 0 AND path LIKE ?1", Bound::like_pattern},
    {"instr(path, q) instead of LIKE (case-sensitive)",
     "SELECT count(*) FROM files WHERE deleted = 0 AND instr(path, ?1) > 0", Bound::query},
};

// The statement search_files runs, less its filename term: the same rows wherever a
// path ends with its file name, as every row the scan writes does.
FileSearchStatement without_name_term(const std::string& q, const std::vector<std::string>& folders) {
  FileSearchStatement s = build_file_search(q, folders);
  const std::string term =
      "coalesce(search_lower_beyond_ascii(filename), filename) LIKE ?1 ESCAPE '\\'\n                OR ";
  if (q.empty()) return s;
  const std::size_t at = s.sql.find(term);
  if (at == std::string::npos) die("no filename term in the statement");
  s.sql.erase(at, term.size());
  return s;
}

Result<std::vector<FileSearchResult>> run_statement(CatalogueConnection& db, const FileSearchStatement& s) {
  return query_all<FileSearchResult>(db, s.sql, std::vector<SqlValue>(s.parameters.begin(), s.parameters.end()),
                                     read_file_hit);
}

enum class Way { lowered, statement, no_name_term, index };
const std::vector<std::pair<Way, std::string>> kWays = {
    {Way::lowered, "plain statement (search_lower)"},
    {Way::statement, "statement (search_files)"},
    {Way::no_name_term, "statement, no filename term"},
    {Way::index, "index"},
};

std::vector<FileSearchResult> search(Way way, CatalogueConnection& db, const std::string& query,
                                     const std::vector<std::string>& folders) {
  const std::string q = prepare_search_fragment(query);
  switch (way) {
    case Way::lowered: return checked(run_statement(db, build_lowered_file_search(q, folders)), "plain statement");
    case Way::statement: return checked(search_files(db, query, folders), "search_files");
    case Way::no_name_term: return checked(run_statement(db, without_name_term(q, folders)), "no filename term");
    case Way::index: return checked(search_files_indexed(db, query, folders), "index");
  }
  return {};
}

std::vector<std::string> paths_of(const std::vector<FileSearchResult>& hits) {
  std::vector<std::string> out;
  for (const FileSearchResult& h : hits) out.push_back(h.path);
  return out;
}

void print_query_plan(CatalogueConnection& db, const std::string& label, const FileSearchStatement& s) {
  auto plan = checked(Statement::prepare(db, "EXPLAIN QUERY PLAN " + s.sql), "EXPLAIN");
  check(plan.bind_all(std::vector<SqlValue>(s.parameters.begin(), s.parameters.end())), "EXPLAIN");
  std::printf("  plan, %s:", label.c_str());
  while (checked(plan.step(), "EXPLAIN")) std::printf(" [%s]", checked(plan.read_text(3), "EXPLAIN").c_str());
  std::printf("\n");
}

struct Timed {
  Samples wall;
  std::vector<double> user, system;
  std::int64_t rows = 0;  // hits, or the count a part's statement gave
};

// Opens a connection (as each search command does), then times work(db), which
// gives the number of rows it found.
template <class Work>
void measure(Timed& into, Work work) {
  auto db = open_catalogue();
  const CpuTime before = cpu_time();
  into.wall.start();
  Stopwatch t;
  into.rows = work(db);
  into.wall.seconds.push_back(t.seconds());
  into.wall.add_peak();
  const CpuTime after = cpu_time();
  into.user.push_back(after.user - before.user);
  into.system.push_back(after.system - before.system);
}

std::string cpu_text(const Timed& t) {
  return "user " + fixed(median(t.user), 3) + " s, system " + fixed(median(t.system), 3) + " s";
}

std::string folder_suffix(bool with_folders) { return with_folders ? ", folders" : ""; }

// grep -F -i -c over a file of the same paths, one per line, in the C locale: the
// bytes a search must at least look at, read at the machine's own pace.
double grep_seconds(const std::string& paths_file, const std::string& fragment) {
  Stopwatch t;
  const pid_t child = fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    setenv("LC_ALL", "C", 1);
    execlp("grep", "grep", "-F", "-i", "-c", "-e", fragment.c_str(), paths_file.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double seconds = t.seconds();
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) die("grep failed");
  return seconds;
}

// Size in MiB of one table's pages, where SQLite was built with dbstat; -1 otherwise.
double table_mib(CatalogueConnection& db, const std::string& table) {
  auto stmt = Statement::prepare(db, "SELECT SUM(pgsize) FROM dbstat WHERE name = ?1");
  if (!stmt || !stmt->bind_all({table})) return -1;
  auto row = stmt->step();
  if (!row || !*row) return -1;
  auto bytes = stmt->read_int64(0);
  return bytes ? double(*bytes) / (1024.0 * 1024.0) : -1;
}

}  // namespace

void search_section(const Options& o, const GeneratedCatalogue& catalogue, const fs::path& template_file) {
  const double n = static_cast<double>(catalogue.entries.size());
  heading("search_files over " + grouped(n) + " present rows (a fresh connection per search, as the command has)");
  place_catalogue(template_file);
  // Projects, Pictures, Documents and Music listed; Videos and Downloads are not.
  const std::vector<std::string> folders(catalogue.top_folders.begin(), catalogue.top_folders.begin() + 4);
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
              fixed(100.0 * double(covered) / n, 0).c_str());

  const fs::path paths_file = fs::path(o.work) / "paths.txt";
  {
    std::ofstream out(paths_file);
    for (const FileEntry& e : catalogue.entries) out << e.path << '\n';
  }

  Timed first_search;
  {
    auto db = open_catalogue();
    checked(read_every_row(db, kSearchColumnsRead), "plain read");  // brings the file into the system's cache
    print_query_plan(db, "the root", build_file_search("img", kEverywhere));
    print_query_plan(db, "folders", build_file_search("img", folders));
    const double files_mib = table_mib(db, "files");
    // The first search opens the index's connection, finds no index and answers with
    // the statement while a thread builds the index.
    const int builds_before = file_search_index_figures().builds;
    measure(first_search, [&](CatalogueConnection& c) {
      return std::int64_t(checked(search_files_indexed(c, "img", kEverywhere), "index").size());
    });
    Stopwatch build_wait;
    wait_for_file_search_index();
    const double waited = build_wait.seconds();
    const FileSearchIndexFigures figures = file_search_index_figures();
    if (figures.set_aside != 0 || figures.builds != builds_before + 1) die("the index did not take the catalogue");
    const double per_row = double(figures.memory_bytes) / double(figures.rows);
    std::printf(
        "  index: %s rows, %s MiB held, %s bytes per row = %s MiB per 1M files (the files table: %s MiB per 1M)\n",
        grouped(double(figures.rows)).c_str(), fixed(double(figures.memory_bytes) / 1048576.0, 1).c_str(),
        fixed(per_row, 1).c_str(), fixed(per_row * 1e6 / 1048576.0, 1).c_str(),
        files_mib < 0 ? "?" : fixed(files_mib * 1e6 / n, 1).c_str());
    std::printf(
        "  first search: %s s (the statement answers); the index built aside in %s s (read in one transaction "
        "and ordered), ready %s s after the answer; %s\n",
        fixed(first_search.wall.seconds[0], 3).c_str(), fixed(figures.last_build_seconds, 3).c_str(),
        fixed(waited, 3).c_str(), first_search.wall.peak().c_str());

    // Every way gives the same hits on this catalogue.
    for (const SearchCase& c : kSearchCases) {
      for (bool with_folders : {false, true}) {
        const std::vector<std::string> listed = with_folders ? folders : kEverywhere;
        const std::vector<std::string> reference = paths_of(search(Way::lowered, db, c.query, listed));
        for (const auto& [way, label] : kWays) {
          if (paths_of(search(way, db, c.query, listed)) != reference) {
            die(label + " gives other rows than the LOWER() statement for \"" + c.query + "\"");
          }
        }
      }
    }
  }

  Timed floor, after_commit;
  std::vector<double> rebuild;
  std::map<std::string, Timed> searches, parts;
  std::map<std::string, std::vector<double>> grep;
  for (int run = 1; run <= o.runs; ++run) {
    note("search, run " + std::to_string(run) + " of " + std::to_string(o.runs));
    measure(floor,
            [](CatalogueConnection& db) { return checked(read_every_row(db, kSearchColumnsRead), "plain read"); });
    {
      // A commit by another connection (one that changes a value: SQLite writes
      // nothing for an update to the same value): the next search rebuilds the index.
      auto db = open_catalogue();
      execute(db, "UPDATE files SET thumbnail_failed = 1 - thumbnail_failed WHERE id = 1");
    }
    measure(after_commit, [&](CatalogueConnection& db) {
      return std::int64_t(checked(search_files_indexed(db, "img", kEverywhere), "index").size());
    });
    wait_for_file_search_index();
    rebuild.push_back(file_search_index_figures().last_build_seconds);
    for (const SearchCase& c : kSearchCases) {
      for (bool with_folders : {false, true}) {
        const std::vector<std::string> listed = with_folders ? folders : kEverywhere;
        for (const auto& [way, label] : kWays) {
          measure(searches[label + "|" + c.query + folder_suffix(with_folders)],
                  [&](CatalogueConnection& db) { return std::int64_t(search(way, db, c.query, listed).size()); });
        }
      }
      if (!c.query.empty()) grep[c.query].push_back(grep_seconds(paths_file.string(), c.query));
    }
    for (const SearchCase& c : {kSearchCases[0], kSearchCases[2]}) {
      for (const Part& p : kParts) {
        std::vector<std::string> parameters;
        if (p.bound == Bound::like_pattern) parameters.push_back(like_pattern(c.query));
        if (p.bound == Bound::query) parameters.push_back(c.query);
        measure(parts[p.label + "|" + c.query],
                [&](CatalogueConnection& db) { return checked(read_count(db, p.sql, parameters), p.label); });
      }
    }
  }
  fs::remove(paths_file);

  const double f = median(floor.wall.seconds);
  rate_line("floor: plain read of the 5 columns, every row", floor.wall, n, 0,
            cpu_text(floor) + ", " + floor.wall.peak());
  rate_line("index: first search after a commit (the statement answers)", after_commit.wall, n, f,
            after_commit.wall.peak());
  std::printf("  index rebuilt aside after that commit: median %s s, runs %s\n", fixed(median(rebuild), 3).c_str(),
              all_runs(rebuild, 3).c_str());
  std::printf("  -- medians in ms; ratios: the index to the LOWER() statement and to grep -F -i over the paths\n");
  std::printf("  %-44s %9s %9s %9s %9s %7s %8s %9s %7s\n", "case", "LOWER()", "statement", "no name", "index", "hits",
              "ix/LOWER", "grep -F", "ix/grep");
  for (const SearchCase& c : kSearchCases) {
    for (bool with_folders : {false, true}) {
      const std::string key = c.query + folder_suffix(with_folders);
      auto ms = [&](const std::string& label) { return 1000 * median(searches.at(label + "|" + key).wall.seconds); };
      const double lowered = ms(kWays[0].second), statement = ms(kWays[1].second), no_name = ms(kWays[2].second),
                   index = ms(kWays[3].second);
      const double g = c.query.empty() ? 0 : 1000 * median(grep.at(c.query));
      std::printf("  %-44s %9.1f %9.1f %9.1f %9.2f %7lld %8.4f %9s %7s\n",
                  ("\"" + c.query + "\" " + c.label + folder_suffix(with_folders)).c_str(), lowered, statement, no_name,
                  index, static_cast<long long>(searches.at(kWays[3].second + "|" + key).rows), index / lowered,
                  g > 0 ? fixed(g, 1).c_str() : "-", g > 0 ? fixed(index / g, 3).c_str() : "-");
    }
  }
  std::printf("  every run (ms):\n");
  for (const SearchCase& c : kSearchCases) {
    for (bool with_folders : {false, true}) {
      for (const auto& [way, label] : kWays) {
        const Timed& t = searches.at(label + "|" + c.query + folder_suffix(with_folders));
        std::vector<double> ms;
        for (double s : t.wall.seconds) ms.push_back(1000 * s);
        std::printf("    %-40s %-28s %s\n", ("\"" + c.query + "\"" + folder_suffix(with_folders)).c_str(),
                    label.c_str(), all_runs(ms, 2).c_str());
      }
    }
  }
  std::printf("  -- where a statement's time goes: parts of its work over the same rows (count(*))\n");
  for (const SearchCase& c : {kSearchCases[0], kSearchCases[2]}) {
    for (const Part& p : kParts) {
      const Timed& t = parts.at(p.label + "|" + c.query);
      const std::string prefix = p.bound == Bound::nothing ? "" : "\"" + c.query + "\" ";
      rate_line(prefix + p.label, t.wall, n, f, "count " + grouped(double(t.rows)) + ", " + cpu_text(t));
    }
  }
}

}  // namespace bench

}  // namespace shelvora
