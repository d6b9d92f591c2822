// shelvora-catalogue-bench: the catalogue store on a made-up home folder of a million
// files. Measures the first indexing pass, an unchanged second pass, the sweep with
// 0 %, 10 % and 100 % of the files gone (beside the old autocommit sweep), and the
// file search, each beside a floor measured in the same run. See bench/README.md.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include "bench/catalogue/sections.h"

using namespace shelvora;

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr const char* kUsage =
    "usage: shelvora-catalogue-bench [--rows N] [--runs N] [--tree DIR] [--work DIR]\n"
    "         [--reference-sample N] [--seed N] [--only index,rescan,sweep,search,shapes,big]\n"
    "         [--bridge PATH] [--remove-tree]\n"
    "  --rows              file rows in the catalogue (1000000)\n"
    "  --runs              runs per figure; medians are reported (5)\n"
    "  --tree              where the tree of empty files is made and kept (/dev/shm/shelvora-bench-catalogue)\n"
    "  --work              where the catalogue files go; removed at the end (/tmp/shelvora-bench-catalogue-work)\n"
    "  --reference-sample  flags after which the old autocommit sweep stops and is extrapolated (1000)\n"
    "  --only              run only these sections (the first pass runs, untimed if not listed, for\n"
    "                      index, rescan, sweep and search); big (10 x --rows) runs only when listed\n"
    "  --bridge            shelvora-bridge for the searches through it (the one built beside this program)\n"
    "  --remove-tree       remove the tree at the end instead of keeping it for the next run\n";

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on to the value, so the loop's own ++i then steps past it to the next option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) die(arg + " needs a value");
      return argv[++i];
    };
    try {
      if (arg == "--rows")
        o.rows = std::stoull(value());
      else if (arg == "--runs")
        o.runs = std::stoi(value());
      else if (arg == "--tree")
        o.tree = value();
      else if (arg == "--work")
        o.work = value();
      else if (arg == "--reference-sample")
        o.reference_sample = std::stoll(value());
      else if (arg == "--seed")
        o.seed = std::stoull(value());
      else if (arg == "--bridge")
        o.bridge = value();
      else if (arg == "--remove-tree")
        o.remove_tree = true;
      else if (arg == "--only") {
        const std::string list = value();
        for (std::size_t start = 0; start <= list.size();) {
          // For "index,sweep" the comma is at 5: "index" goes in and start becomes 6. No further
          // comma is found, so the end is clipped to the size, 11; "sweep" goes in, start becomes
          // 12 and the loop ends.
          const std::size_t comma = std::min(list.find(',', start), list.size());
          o.only.insert(list.substr(start, comma - start));
          start = comma + 1;
        }
      } else {
        // Asking for help is a success, on standard output with status 0; an unknown option prints
        // the same text to standard error and exits with 2.
        std::fputs(kUsage, arg == "--help" ? stdout : stderr);
        std::exit(arg == "--help" ? 0 : 2);
      }
    } catch (const std::exception&) {
      // std::stoi and its relatives throw for text that does not start with a number and for one
      // out of range. A missing value does not come here, because die exits instead of throwing.
      die("not a number after " + arg);
    }
  }
  if (o.runs < 1 || o.rows < 10 || o.reference_sample < 1) {
    die("--runs and --reference-sample must be at least 1, --rows at least 10");
  }
  return o;
}

// An empty list means the default set, which leaves "big" out; that one has to be named.
bool wanted(const Options& o, const std::string& section) {
  if (section == "big") return o.only.count(section) > 0;
  return o.only.empty() || o.only.count(section) > 0;
}

}  // namespace

namespace {

// The sections on the made-up home folder, its tree on disk and its catalogue.
void home_sections(const Options& o) {
  Stopwatch generation;
  const GeneratedCatalogue catalogue = generate_catalogue(o.tree, o.rows, o.seed);
  // Resets the peak once the generator's working sets are gone, so that later peaks do not include
  // them. The rows themselves stay in memory through all the sections below.
  reset_peak_memory();
  const double rows_mib = current_memory_mib();
  std::printf("  rows generated in %s s; resident memory with the rows held: %s MiB\n",
              fixed(generation.seconds(), 1).c_str(), fixed(rows_mib, 0).c_str());
  Stopwatch making;
  if (const std::string failure = make_tree(o.tree, catalogue, o.seed, FileContent::empty); !failure.empty())
    die(failure);
  std::printf("  tree ready in %s s\n", fixed(making.seconds(), 1).c_str());

  // The later sections are handed this saved catalogue as their starting point, so it has to be
  // made before them, whichever sections were asked for.
  const fs::path template_file = fs::path(o.work) / "template-0.db";
  if (wanted(o, "index")) {
    first_pass_section(o, catalogue.entries, template_file);
  } else {
    note("first pass (untimed), for the catalogue the other sections start from");
    remove_catalogue();
    auto db = open_catalogue();
    indexing_pass(db, catalogue.entries, true);
    keep_catalogue_as(template_file);
  }
  // The sections run in this fixed order, whatever order --only gives them in.
  if (wanted(o, "rescan")) unchanged_pass_section(o, catalogue.entries, template_file);
  if (wanted(o, "sweep")) sweep_section(o, catalogue.entries, template_file);
  if (wanted(o, "search")) search_section(o, catalogue, template_file);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse_options(argc, argv);
  if (o.bridge.empty()) {
    // A program at build/bench/catalogue/ looks for build/app/host/shelvora-bridge. When nothing
    // is there, bridge stays empty and the searches through it are left out.
    const fs::path beside = fs::path(argv[0]).parent_path() / "../../app/host/shelvora-bridge";
    if (fs::exists(beside)) o.bridge = fs::canonical(beside).string();
  }
  // Standard output sent to a file or pipe would be buffered in blocks; by the line, each figure
  // shows up as soon as it is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::error_code ec;
  // The catalogue is placed inside the work folder by pointing APPDATA there, which keeps the
  // benchmark away from the user's own archive.db. This has to come before the first call of
  // catalogue_file.
  fs::create_directories(fs::path(o.work) / "appdata", ec);
  if (ec) die("cannot create " + o.work + ": " + ec.message());
  ::setenv("APPDATA", (fs::path(o.work) / "appdata").c_str(), 1);

  std::printf("shelvora-catalogue-bench: %s rows, %d runs per figure (medians), SQLite %s\n",
              grouped(double(o.rows)).c_str(), o.runs, sqlite3_libversion());
  std::printf("  tree of empty files: %s; catalogue: %s\n", o.tree.c_str(), catalogue_file().c_str());

  // The other two sections are not given this tree, so a run with just those skips generating it.
  const bool home_tree = wanted(o, "index") || wanted(o, "rescan") || wanted(o, "sweep") || wanted(o, "search");
  if (home_tree) home_sections(o);
  if (wanted(o, "shapes")) shapes_section(o);
  if (wanted(o, "big")) big_catalogue_section(o);

  heading("Memory");
  std::printf("  peak resident size of the whole process: %s MiB\n", fixed(process_peak_memory_mib(), 0).c_str());

  // Reached when all went well; a run ended by die leaves the work folder behind. The error code
  // is not looked at, so a failed removal does not change the exit status.
  fs::remove_all(o.work, ec);
  if (o.remove_tree) remove_tree(o.tree);
  return 0;
}

