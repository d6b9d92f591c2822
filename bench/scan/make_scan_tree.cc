// shelvora-scan-tree: makes the scan benchmark's folder tree, a made-up home folder
// of about 300,000 files (documents, photos, music, videos, downloads and source
// trees with many small files, some names in Greek, Japanese or with accents). The
// files are sparse (they take no space) but have realistic sizes and times.

#include <cstdio>
#include <string>

#include "bench/catalogue/catalogue_paths.h"
#include "bench/catalogue/measure.h"

using namespace shelvora;

namespace {

constexpr const char* kUsage =
    "usage: shelvora-scan-tree [--files N] [--seed N] [--remove] DIR\n"
    "  makes DIR hold N files (300000); a tree made earlier with the same N and seed is kept\n"
    "  --remove  removes a tree this program made at DIR, and nothing else\n";

}  // namespace

int main(int argc, char** argv) {
  std::size_t files = 300'000;
  std::uint64_t seed = 7;
  bool remove = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--files" || arg == "--seed") && i + 1 < argc) {
      try {
        (arg == "--files" ? files : seed) = std::stoull(argv[++i]);
      } catch (const std::exception&) {
        std::fprintf(stderr, "shelvora-scan-tree: not a number after %s\n", arg.c_str());
        return 2;
      }
    } else if (arg == "--remove") {
      remove = true;
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
    } else {
      std::fputs(kUsage, arg == "--help" ? stdout : stderr);
      return arg == "--help" ? 0 : 2;
    }
  }
  if (dir.empty() || files < 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (remove) {
    bench::remove_tree(dir);
    return 0;
  }
  bench::Stopwatch t;
  const bench::GeneratedCatalogue home = bench::generate_catalogue(dir, files, seed);
  if (const std::string failure = bench::make_tree(dir, home, seed, bench::FileContent::sized_and_dated);
      !failure.empty()) {
    std::fprintf(stderr, "shelvora-scan-tree: %s\n", failure.c_str());
    return 1;
  }
  std::printf("%s: %zu files ready in %s s\n", dir.c_str(), home.entries.size(), bench::fixed(t.seconds(), 1).c_str());
  return 0;
}
