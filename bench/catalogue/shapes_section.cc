// The file search over catalogues of four shapes written straight into the file (no
// tree on disk): a home folder of about 40 files per folder, a folder of its own for
// every file, every file in one folder, and paths 20 levels deep; then one of ten
// times the rows. For each: the first search after the catalogue is opened, every
// case answered by the index and by the statement that answers while no index is held
// side by side (both checked against the plain statement, search_lower() around each
// column), the index's build time and memory, searches while the thumbnail job's
// bookkeeping commits, and the same searches through shelvora-bridge.

#include <atomic>
#include <map>
#include <thread>

#include "base/unicode_text.h"
#include "bench/catalogue/bridge_client.h"
#include "bench/catalogue/sections.h"
#include "database/quiet_commit.h"
#include "database/search.h"
#include "database/search_index/file_search_index_file.h"
#include "database/search_index/indexed_file_search.h"
#include "database/search_statement.h"
#include "database/statement.h"
#include "database/thumbnails.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace bench {
namespace {

const char* const kTops[] = {"Pictures", "Documents", "Music", "Projects", "Videos", "Downloads"};
// Listed in the folders table: four of the six top folders (all of one_folder's rows).
const std::vector<std::string> kListed = {"/home/user/Documents", "/home/user/Downloads", "/home/user/Music",
                                          "/home/user/Pictures"};

struct Case {
  std::string label;
  std::string query;
};
const std::vector<Case> kCases = {
    {"frequent fragment", "img"},
    {"rare fragment", "passport"},
    {"matches nothing", "zqxv"},
    {"extension", "pdf"},
    {"empty text", ""},
    {"with a '/'", "pictures/album 1"},
    {"'%' and '_' (literal)", "img_0%1"},
    {"a capital beyond ASCII", "über"},
};

// "No folder filter": the root listed, which holds every row.
const std::vector<std::string> kEverywhere = {"/"};

std::uint64_t mixed(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::string made_directory(const std::string& shape, std::uint64_t i) {
  const std::string home = "/home/user/";
  if (shape == "home") {
    const std::uint64_t f = i / 40;
    return home + kTops[f % 6] + "/Album " + std::to_string(f / 6 % 500) + "/Set " + std::to_string(f / 3000);
  }
  if (shape == "folder per file") return home + kTops[i % 6] + "/Library/item " + std::to_string(i);
  if (shape == "one folder") return home + "Downloads";
  // deep: 20 levels below the top folder, four files in each folder at the bottom;
  // neighbouring rows share all but the last levels, as a walk writes them.
  const std::uint64_t f = i / 4;
  std::string dir = home + kTops[f % 6];
  for (int level = 19; level >= 1; --level) {
    dir += "/level" + std::to_string(level) + (((f / 6) >> (level - 1)) & 1 ? "b" : "a");
  }
  return dir;
}

std::string made_name(std::uint64_t i, std::uint64_t h) {
  if (h % 100003 == 7) return "passport " + std::to_string(i) + ".pdf";
  char name[64];
  switch (h % 10) {
    case 0:
    case 1:
    case 2: std::snprintf(name, sizeof name, "IMG_%07llu.jpg", static_cast<unsigned long long>(i)); break;
    case 3: std::snprintf(name, sizeof name, "DSC%07llu.JPG", static_cast<unsigned long long>(i)); break;
    case 4: std::snprintf(name, sizeof name, "report %llu.pdf", static_cast<unsigned long long>(i)); break;
    case 5: std::snprintf(name, sizeof name, "notes %llu.txt", static_cast<unsigned long long>(i)); break;
    case 6: std::snprintf(name, sizeof name, "track %llu.mp3", static_cast<unsigned long long>(i)); break;
    case 7: std::snprintf(name, sizeof name, "clip %llu.mp4", static_cast<unsigned long long>(i)); break;
    case 8: std::snprintf(name, sizeof name, "scan %llu.png", static_cast<unsigned long long>(i)); break;
    default:
      // A few names with capitals beyond ASCII, which the index also holds lowered.
      std::snprintf(name, sizeof name, h / 10 % 4 == 0 ? "Über %llu.csv" : "data_%llu.csv",
                    static_cast<unsigned long long>(i));
      break;
  }
  return name;
}

// A fresh catalogue holding rows rows of the shape, the listed folders among its
// folders.
void write_catalogue(const std::string& shape, std::size_t rows) {
  remove_catalogue();
  auto db = open_catalogue();
  execute(db, "PRAGMA cache_size = -65536");
  execute(db, "BEGIN");
  auto insert = checked(Statement::prepare(db,
                                           "INSERT INTO files (path, filename, extension, size_bytes, modified_at,"
                                           " indexed_at) VALUES (?1, ?2, ?3, ?4, ?5, 0)",
                                           true),
                        "prepare insert");
  const std::int64_t now = 1'750'000'000;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::uint64_t h = mixed(i);
    const std::string name = made_name(i, h);
    const std::string path = made_directory(shape, i) + "/" + name;
    const std::string extension = lower_full(name.substr(name.rfind('.') + 1));
    insert.reset();
    check(insert.bind_all({path, name, extension, static_cast<std::int64_t>(h % 5'000'000),
                           now - static_cast<std::int64_t>((h >> 20) % (10 * 365 * 86400))}),
          "bind");
    check(insert.execute(), "insert");
  }
  for (const std::string& folder : kListed) {
    check(execute_statement(db, "INSERT INTO folders (path) VALUES (?1)", {folder}), "folder");
  }
  execute(db, "COMMIT");
}

double ms(double seconds) { return 1000 * seconds; }

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::size_t hits_in(const std::string& answer) {
  std::size_t n = 0;
  for (std::size_t at = answer.find("\"path\":"); at != std::string::npos; at = answer.find("\"path\":", at + 1)) ++n;
  return n;
}

// The plain statement, search_lower() around each column.
std::size_t plain_statement(CatalogueConnection& db, const std::string& query,
                            const std::vector<std::string>& folders) {
  const FileSearchStatement s = build_lowered_file_search(prepare_search_fragment(query), folders);
  return checked(query_all<FileSearchResult>(db, s.sql, {s.parameters.begin(), s.parameters.end()}, read_file_hit),
                 "plain statement")
      .size();
}

// The statement that answers while no index is held.
std::size_t statement(CatalogueConnection& db, const std::string& query, const std::vector<std::string>& folders) {
  return checked(search_files(db, query, folders), "statement").size();
}

std::size_t indexed(CatalogueConnection& db, const std::string& query, const std::vector<std::string>& folders) {
  return checked(search_files_indexed(db, query, folders), "index").size();
}

// Times work(db) on a fresh connection, as each search command opens one.
template <class Work>
double timed(Work work, std::size_t* hits = nullptr) {
  const FileSearchTurn turn;
  auto db = open_catalogue();
  Stopwatch t;
  const std::size_t n = work(db);
  const double seconds = t.seconds();
  if (hits) *hits = n;
  return seconds;
}

struct Spread {
  std::vector<double> ms;
  std::string text() const {
    if (ms.empty()) return "none";
    return "median " + fixed(median(ms), 1) + " ms, max " + fixed(*std::max_element(ms.begin(), ms.end()), 1) +
           " ms, " + std::to_string(ms.size()) + " searches";
  }
};

// How long searches are timed while the bookkeeping commits, and the pause between
// two of them: a user types a search now and then, not back to back.
constexpr double kJobSeconds = 10;
constexpr auto kBetweenSearches = std::chrono::milliseconds(100);

// Searches now and then while another thread commits the thumbnail job's bookkeeping
// (a failure mark for each pending picture, each committed on its own, as fast as
// the disk allows), in this process.
void searches_during_bookkeeping() {
  {
    auto db = open_catalogue();
    execute(db, "UPDATE files SET thumbnail_failed = 0 WHERE thumbnail_failed = 1");
    indexed(db, "img", kEverywhere);
  }
  wait_for_file_search_index();
  const int builds = file_search_index_figures().builds;
  std::atomic<bool> stop = false;
  std::atomic<long> commits = 0;
  std::thread job([&] {
    auto db = open_catalogue();
    const auto pending = checked(get_pending_thumbnails(db), "pending");
    for (std::size_t i = 0; i < pending.size() && !stop; ++i) {
      check(mark_thumbnail_failed(db, pending[i]), "mark failed");
      ++commits;
    }
  });
  Spread spread;
  Stopwatch running;
  for (std::size_t i = 0; running.seconds() < kJobSeconds; ++i) {
    const Case& c = kCases[i % kCases.size()];
    spread.ms.push_back(ms(timed([&](CatalogueConnection& db) { return indexed(db, c.query, kListed); })));
    std::this_thread::sleep_for(kBetweenSearches);
  }
  stop = true;
  job.join();
  std::printf(
      "  in process, a search every %lld ms for %s s while %ld bookkeeping commits ran: %s;"
      " index built %d more times\n",
      static_cast<long long>(kBetweenSearches.count()), fixed(kJobSeconds, 0).c_str(), commits.load(),
      spread.text().c_str(), file_search_index_figures().builds - builds);
}

struct BridgeFigures {
  double first_ms = 0;
  double instant_after_seconds = -1;  // never, within kLongestWaitForInstant
  std::map<std::string, Spread> cases;
  std::map<std::string, std::size_t> hits;
  Spread during_job;
  long job_events = 0;
};

constexpr double kLongestWaitForInstant = 30;

// Searches one after another from the program's start, right after get_folders (as
// a user's first search may come at any moment): the time from the start to the first
// one answered within the 60 ms goal.
double instant_after_start(const Options& o) {
  Stopwatch since_start;
  BridgeClient bridge(o.bridge, (fs::path(o.work) / "appdata").string());
  bridge.request("get_folders", "{}");
  while (since_start.seconds() < kLongestWaitForInstant) {
    if (ms(bridge.request("search_files", "{\"query\":\"img\"}").seconds) <= 60) return since_start.seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

BridgeFigures through_bridge(const Options& o, double build_seconds) {
  BridgeFigures f;
  f.instant_after_seconds = instant_after_start(o);
  BridgeClient bridge(o.bridge, (fs::path(o.work) / "appdata").string());
  // The window's first command lists the folders; the user's first search follows.
  bridge.request("get_folders", "{}");
  f.first_ms = ms(bridge.request("search_files", "{\"query\":\"img\"}").seconds);
  std::this_thread::sleep_for(std::chrono::duration<double>(build_seconds * 2 + 0.5));
  for (const Case& c : kCases) bridge.request("search_files", "{\"query\":" + json_text(c.query) + "}");  // warm-up
  for (int run = 0; run < o.runs; ++run) {
    for (const Case& c : kCases) {
      const auto answer = bridge.request("search_files", "{\"query\":" + json_text(c.query) + "}");
      f.cases[c.query].ms.push_back(ms(answer.seconds));
      f.hits[c.query] = hits_in(answer.line);
    }
  }
  // The thumbnail job on the newest pictures, none of which exists on disk: each
  // gets its failure mark, committed on its own, far faster than real pictures.
  bridge.request("generate_image_thumbnails", "{}");
  Stopwatch running;
  for (std::size_t i = 0; running.seconds() < kJobSeconds; ++i) {
    const Case& c = kCases[i % kCases.size()];
    f.during_job.ms.push_back(ms(bridge.request("search_files", "{\"query\":" + json_text(c.query) + "}").seconds));
    std::this_thread::sleep_for(kBetweenSearches);
  }
  f.job_events = bridge.events();
  bridge.request("stop_thumbnail_generation", "{}");
  while (!bridge.saw_event("\"thumbnail-status\",\"payload\":{\"running\":false}")) {
    std::this_thread::sleep_for(kBetweenSearches);
    bridge.request("get_folders", "{}");
  }
  return f;
}

void one_shape(const Options& o, const std::string& shape, std::size_t rows, bool with_statement_runs) {
  heading("search, " + shape + ": " + grouped(double(rows)) + " rows written straight into the catalogue");
  Stopwatch writing;
  write_catalogue(shape, rows);
  std::printf("  written in %s s\n", fixed(writing.seconds(), 1).c_str());

  // First open, as the window's first command makes it, and the first search at once.
  double first_ms = 0, ready_seconds = 0;
  {
    auto db = open_catalogue();
    Stopwatch since_open;
    prepare_file_search_index(db);
    first_ms = ms(timed([&](CatalogueConnection& c) { return indexed(c, "img", kListed); }));
    wait_for_file_search_index();
    ready_seconds = since_open.seconds();
  }
  const FileSearchIndexFigures figures = file_search_index_figures();
  const double per_million = double(figures.memory_bytes) / double(figures.rows) * 1e6 / 1048576.0;
  std::printf(
      "  index: %s rows, %s folders, %s set aside; %s MiB held = %s MiB per 1M files (goal 48); built in %s s\n",
      grouped(double(figures.rows)).c_str(), grouped(double(figures.folders)).c_str(),
      grouped(double(figures.set_aside)).c_str(), fixed(double(figures.memory_bytes) / 1048576.0, 1).c_str(),
      fixed(per_million, 1).c_str(), fixed(figures.last_build_seconds, 2).c_str());
  std::printf(
      "  first search right after the first open: %s ms (the statement answers while the index is built);"
      " index ready %s s after the open\n",
      fixed(first_ms, 1).c_str(), fixed(ready_seconds, 2).c_str());

  // The next start on the unchanged catalogue reads back the index the build kept.
  {
    forget_file_search_index();
    auto db = open_catalogue();
    Stopwatch since_open;
    prepare_file_search_index(db);
    const double read_back_first_ms = ms(timed([&](CatalogueConnection& c) { return indexed(c, "img", kListed); }));
    wait_for_file_search_index();
    const FileSearchIndexFigures after = file_search_index_figures();
    if (after.read_back != figures.read_back + 1) die(shape + ": the kept index was not read back");
    std::printf("  next start: the kept index (%s MiB) read back in %s s; a search at once: %s ms\n",
                fixed(double(fs::file_size(kept_index_path(catalogue_file()))) / 1048576.0, 1).c_str(),
                fixed(after.last_build_seconds, 3).c_str(), fixed(read_back_first_ms, 1).c_str());
  }

  // Every case, index and statement alternating; the plain statement once.
  std::map<std::string, std::vector<double>> index_ms, statement_ms, plain_ms;
  std::map<std::string, std::size_t> hits;
  for (int run = 1; run <= o.runs; ++run) {
    note(shape + ": run " + std::to_string(run) + " of " + std::to_string(o.runs));
    for (const Case& c : kCases) {
      for (bool listed : {false, true}) {
        const std::vector<std::string> folders = listed ? kListed : kEverywhere;
        const std::string key = c.query + (listed ? "|listed" : "");
        std::size_t from_index = 0, from_statement = 0, from_plain = 0;
        index_ms[key].push_back(
            ms(timed([&](CatalogueConnection& db) { return indexed(db, c.query, folders); }, &from_index)));
        if (with_statement_runs || run == 1) {
          statement_ms[key].push_back(
              ms(timed([&](CatalogueConnection& db) { return statement(db, c.query, folders); }, &from_statement)));
          if (from_index != from_statement) die(shape + ": the index and the statement disagree on " + c.query);
        }
        if (run == 1) {
          plain_ms[key].push_back(
              ms(timed([&](CatalogueConnection& db) { return plain_statement(db, c.query, folders); }, &from_plain)));
          if (from_index != from_plain) die(shape + ": the index and the plain statement disagree on " + c.query);
        }
        hits[key] = from_index;
      }
    }
  }
  if (file_search_index_figures().builds != figures.builds) die(shape + ": the index was built again");
  std::printf("  -- medians in ms, in process (a fresh connection per search, as the command)\n");
  std::printf("  %-40s %-8s %9s %11s %9s %9s %6s\n", "case", "folders", "index", "statement", "ratio", "plain", "hits");
  for (const Case& c : kCases) {
    for (bool listed : {false, true}) {
      const std::string key = c.query + (listed ? "|listed" : "");
      const double i = median(index_ms[key]), s = median(statement_ms[key]), p = median(plain_ms[key]);
      std::printf("  %-40s %-8s %9.2f %11.1f %9.4f %9.1f %6zu\n", ("\"" + c.query + "\" " + c.label).c_str(),
                  listed ? "4 listed" : "root /", i, s, i / s, p, hits[key]);
    }
  }
  std::printf("  every run, index (ms):");
  for (const Case& c : kCases) {
    std::printf(" \"%s\":", c.query.c_str());
    for (double v : index_ms[c.query + "|listed"]) std::printf(" %.1f", v);
  }
  std::printf("\n");

  if (!o.bridge.empty()) {
    const BridgeFigures b = through_bridge(o, figures.last_build_seconds);
    std::printf("  -- through shelvora-bridge (the catalogue's 4 listed folders)\n");
    std::printf("  first search right after get_folders: %s ms\n", fixed(b.first_ms, 1).c_str());
    std::printf("  searches answered within 60 ms from %s s after the program starts (a search every 50 ms)\n",
                b.instant_after_seconds < 0 ? "never" : fixed(b.instant_after_seconds, 2).c_str());
    for (const Case& c : kCases) {
      std::printf("  %-40s %s; %zu hits\n", ("\"" + c.query + "\" " + c.label).c_str(),
                  b.cases.at(c.query).text().c_str(), b.hits.at(c.query));
    }
    std::printf("  during the thumbnail job, a search every %lld ms for %s s (%ld job events meanwhile): %s\n",
                static_cast<long long>(kBetweenSearches.count()), fixed(kJobSeconds, 0).c_str(), b.job_events,
                b.during_job.text().c_str());
  }
  searches_during_bookkeeping();
}

}  // namespace

void shapes_section(const Options& o) {
  for (const std::string shape : {"home", "folder per file", "one folder", "deep"}) one_shape(o, shape, o.rows, true);
}

void big_catalogue_section(const Options& o) { one_shape(o, "home", o.rows * 10, false); }

}  // namespace bench

}  // namespace shelvora
