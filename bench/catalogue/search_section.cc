// search_files on the full catalogue: four kinds of query with and without a folder
// filter, beside a plain read of the columns the search looks at; then the parts of
// the search's work one by one, and a leaner statement measured as a proposal.

#include <map>

#include "bench/catalogue/floors.h"
#include "bench/catalogue/sections.h"
#include "database/search.h"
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
};

std::string like_pattern(const std::string& q) { return "%" + q + "%"; }

// Statements that each add one part of the search's work over the same rows, so
// the cost of a part shows as a difference. count(*) keeps result rows out of it.
enum class Bound { nothing, like_pattern, query };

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
    {"+ LOWER() of each, as the search has it",
     "SELECT count(*) FROM files WHERE deleted = 0 AND "
     "(LOWER(filename) LIKE ?1 OR LOWER(path) LIKE ?1 OR LOWER(extension) LIKE ?1)",
     Bound::like_pattern},
    {"only path LIKE", "SELECT count(*) FROM files WHERE deleted = 0 AND path LIKE ?1", Bound::like_pattern},
    {"instr(path, q) instead of LIKE (case-sensitive)",
     "SELECT count(*) FROM files WHERE deleted = 0 AND instr(path, ?1) > 0", Bound::query},
};

// The search with "path LIKE ?1 OR extension LIKE ?1" in place of the three
// LOWER(...) LIKE tests, measured as a proposal and checked to give the same rows as
// search_files. The query is already lower-cased; LIKE folds ASCII letters itself and
// SQLite's LOWER() folds nothing else, so LOWER() changes no outcome; and the path
// ends with the file name, so a name that matches means a path that matches. The
// folder filter is the shipped one.
FileSearchStatement lean_search(const std::string& q, const std::vector<std::string>& folders) {
  FileSearchStatement out;
  out.sql = "SELECT path, filename, extension, size_bytes, modified_at, thumbnail_path FROM files WHERE deleted = 0";
  if (!q.empty()) {
    out.sql += " AND (path LIKE ?1 OR extension LIKE ?1)";
    out.parameters.push_back(like_pattern(q));
  }
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string n = "?" + std::to_string(out.parameters.size() + 1);
    out.sql += i == 0 ? " AND (" : " OR ";
    out.sql += "(+path = " + n + " OR (+path > " + n + " || '/' AND +path < " + n + " || '0'))";
    out.parameters.push_back(folders[i]);
  }
  if (!folders.empty()) out.sql += ")";
  out.sql += " ORDER BY modified_at DESC, filename ASC LIMIT 250";
  return out;
}

std::vector<std::string> paths_of(CatalogueConnection& db, const FileSearchStatement& s) {
  std::vector<SqlValue> values(s.parameters.begin(), s.parameters.end());
  return checked(query_all<std::string>(db, s.sql, values, [](const Statement& row) { return row.read_text(0); }),
                 "proposed search");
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
  {
    auto db = open_catalogue();
    checked(read_every_row(db, kSearchColumnsRead), "plain read");  // brings the file into the system's cache
    print_query_plan(db, "no folder", build_file_search("img", {}));
    print_query_plan(db, "folders", build_file_search("img", folders));
    for (const SearchCase& c : kSearchCases) {
      for (bool with_folders : {false, true}) {
        const std::vector<std::string> listed = with_folders ? folders : std::vector<std::string>{};
        std::vector<std::string> shipped;
        for (const FileSearchResult& r : checked(search_files(db, c.query, listed), "search_files")) {
          shipped.push_back(r.path);
        }
        if (paths_of(db, lean_search(c.query, listed)) != shipped) {
          die("the lean search gives other rows than search_files for \"" + c.query + "\"");
        }
      }
    }
  }

  Timed floor;
  std::map<std::string, Timed> searches, parts, proposals;
  for (int run = 1; run <= o.runs; ++run) {
    note("search, run " + std::to_string(run) + " of " + std::to_string(o.runs));
    measure(floor,
            [](CatalogueConnection& db) { return checked(read_every_row(db, kSearchColumnsRead), "plain read"); });
    for (const SearchCase& c : kSearchCases) {
      for (bool with_folders : {false, true}) {
        const std::vector<std::string> listed = with_folders ? folders : std::vector<std::string>{};
        measure(searches[c.query + folder_suffix(with_folders)], [&](CatalogueConnection& db) {
          return static_cast<std::int64_t>(checked(search_files(db, c.query, listed), "search_files").size());
        });
      }
      for (bool with_folders : {false, true}) {
        const FileSearchStatement s = lean_search(c.query, with_folders ? folders : std::vector<std::string>{});
        measure(proposals[c.query + folder_suffix(with_folders)], [&](CatalogueConnection& db) {
          return checked(read_every_row(db, s.sql, s.parameters), "lean search");
        });
      }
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

  const double f = median(floor.wall.seconds);
  rate_line("floor: plain read of the 5 columns, every row", floor.wall, n, 0,
            cpu_text(floor) + ", " + floor.wall.peak());
  for (const SearchCase& c : kSearchCases) {
    for (bool with_folders : {false, true}) {
      const Timed& t = searches[c.query + folder_suffix(with_folders)];
      rate_line("\"" + c.query + "\" " + c.label + folder_suffix(with_folders), t.wall, n, f,
                std::to_string(t.rows) + " hits, " + cpu_text(t) + ", " + t.wall.peak());
    }
  }
  std::printf("  -- where the time goes: parts of the search's work over the same rows (count(*))\n");
  for (const SearchCase& c : {kSearchCases[0], kSearchCases[2]}) {
    for (const Part& p : kParts) {
      const Timed& t = parts.at(p.label + "|" + c.query);
      const std::string prefix = p.bound == Bound::nothing ? "" : "\"" + c.query + "\" ";
      rate_line(prefix + p.label, t.wall, n, f, "count " + grouped(double(t.rows)) + ", " + cpu_text(t));
    }
  }
  std::printf("  -- proposal: path LIKE OR extension LIKE, no LOWER(); checked to give the same rows\n");
  for (const SearchCase& c : kSearchCases) {
    for (bool with_folders : {false, true}) {
      const Timed& t = proposals.at(c.query + folder_suffix(with_folders));
      const Timed& shipped = searches.at(c.query + folder_suffix(with_folders));
      rate_line("\"" + c.query + "\" lean search" + folder_suffix(with_folders), t.wall, n, f,
                fixed(median(shipped.wall.seconds) / median(t.wall.seconds), 2) + "x as fast as search_files");
    }
  }
}

}  // namespace bench

}  // namespace shelvora
