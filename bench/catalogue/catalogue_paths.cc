/*
 * Makes up a home folder's worth of file rows from a seed and, on request, the matching tree on
 * disk. Generation draws a category, a leaf folder in it and a batch of file names, drops repeated
 * paths, sorts the rest into a depth-first walk order and then gives each row its size and time.
 * Making the tree creates one file per row and writes a marker last; that marker decides whether a
 * later run may reuse the tree, rebuild it or must leave the folder alone.
 */
#include "bench/catalogue/catalogue_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unordered_set>

#include "base/unicode_text.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace bench {
namespace {

using Words = std::vector<std::string>;

// All draws but the choice of category come from this one engine, so an added, removed or
// reordered draw changes everything generated after it. The same seed repeats the same rows with
// the same standard library, since the distributions are not fixed by the C++ standard.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : engine_(seed) {}
  // A whole number in [low, high].
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }
  // The list must not be empty. A word listed more than once is drawn more often: "js" stands
  // three times among the 14 source extensions, so it comes up 3 times in 14.
  const std::string& pick(const Words& words) {
    return words[static_cast<std::size_t>(between(0, int(words.size()) - 1))];
  }
  std::int64_t between64(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(engine_);
  }

 private:
  std::mt19937_64 engine_;
};

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
// digits(42, 5) gives "00042"; a number already wider than the width is kept whole.
std::string digits(int n, int width) {
  std::string s = std::to_string(n);
  return std::string(static_cast<std::size_t>(std::max(0, width - int(s.size()))), '0') + s;
}
std::string hex(Dice& dice, int length) {
  static const char* const kHex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < length; ++i) s += kHex[dice.between(0, 15)];
  return s;
}
std::string year(Dice& dice) { return std::to_string(dice.between(2008, 2024)); }

// Folder names that can appear at any depth once a category's own levels run out.
const Words kGenericFolders = {"old", "misc", "backup", "neu", "tmp", "2", "archive", "Sonstiges", "drafts", "export"};

// One kind of content under the root: its share of the files, the folder names
// at each level below its top folder, and how its files are named and sized.
struct Category {
  std::string top;
  // The weight of the category in a draw made once per leaf folder, not once per file, so the
  // number of files per folder also shapes the final mix. The shares add up to 1, though the
  // distribution would scale any weights.
  double share;
  // levels[0] holds the names for the folder right below top, levels[1] for the one below that,
  // and so on.
  std::vector<Words> levels;
  // Bounds of the number of names tried in one folder; repeated names and the end of the catalogue
  // can leave fewer files.
  int min_files;
  int max_files;
  // Gets the parts of the folder path too, which source_file needs to tell a git folder from the
  // others.
  std::function<std::string(Dice&, const std::vector<std::string>&)> file_name;
  std::int64_t min_size;
  std::int64_t max_size;
};

std::string source_file(Dice& dice, const std::vector<std::string>& folder) {
  // Git names a loose object by 40 hex digits, of which the first two are its folder and the other
  // 38 the file.
  if (std::find(folder.begin(), folder.end(), ".git") != folder.end()) return hex(dice, 38);  // object, no extension
  static const Words stems = {"index",  "main",     "utils",      "parser",  "config", "App",    "router", "store",
                              "types",  "helpers",  "README",     "package", "server", "client", "schema", "test_utils",
                              "widget", "Makefile", "CMakeLists", "setup",   "view",   "model",  "handler"};
  static const Words exts = {"ts", "js", "json", "cc", "h", "py", "css", "html", "md", "yml", "tsx", "js", "js", "ts"};
  std::string stem = dice.pick(stems);
  // The number spreads the few stems over many names; without it most draws in a large folder
  // would repeat a path and be dropped.
  if (dice.chance(0.6)) stem += "_" + std::to_string(dice.between(1, 400));
  // Compared after the number is added: a plain "Makefile" gets no extension, while "Makefile_12"
  // goes on to draw one like any other stem.
  if (stem == "Makefile" || stem == "CMakeLists") return stem == "Makefile" ? stem : stem + ".txt";
  return stem + "." + dice.pick(exts);
}

std::string picture_file(Dice& dice, const std::vector<std::string>&) {
  // Days stop at 28, so the date exists in any month.
  const std::string date = year(dice) + two_digits(dice.between(1, 12)) + two_digits(dice.between(1, 28));
  const std::string time =
      two_digits(dice.between(0, 23)) + two_digits(dice.between(0, 59)) + two_digits(dice.between(0, 59));
  // Cases 0 to 6 take a tenth of the pictures each; 7, 8 and 9 share the default, which makes IMG_
  // names three tenths.
  switch (dice.between(0, 9)) {
    case 0: return "DSC" + digits(dice.between(0, 99999), 5) + ".JPG";
    case 1: return "PXL_" + date + "_" + time + digits(dice.between(0, 999), 3) + ".jpg";
    case 2:
      // Cuts the packed date apart: "20190704" becomes "2019-07-04".
      return "Screenshot " + date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + " at " + time +
             ".png";
    case 3: return "IMG_" + digits(dice.between(0, 9999), 4) + ".HEIC";
    case 4: return "_MG_" + digits(dice.between(0, 9999), 4) + (dice.chance(0.5) ? ".CR2" : ".NEF");
    case 5: return "Ελλάδα " + date + "_" + std::to_string(dice.between(1, 900)) + ".jpg";
    case 6: return "photo_" + hex(dice, 10) + (dice.chance(0.5) ? ".webp" : ".gif");
    default: return "IMG_" + date + "_" + time + ".jpg";
  }
}

std::string document_file(Dice& dice, const std::vector<std::string>&) {
  static const Words stems = {"Report",    "Rechnung",    "Invoice",   "Meeting notes", "Lebenslauf",
                              "Angebot",   "Résumé",      "Protokoll", "Budget",        "Plan",
                              "Übersicht", "Kontoauszug", "Vertrag",   "Notes",         "Präsentation",
                              "Letter",    "Bewerbung",   "Quote",     "Timesheet",     "Handbuch"};
  // Three of the eight tails are empty, so three names in eight end right after the stem.
  static const Words tails = {" final", " v2", " (1)", "_draft", " - Kopie", "", "", ""};
  static const Words exts = {"pdf", "pdf", "docx", "xlsx", "odt", "txt", "md", "pptx", "csv", "PDF", "doc"};
  // A rare word: about one row in ten thousand of the whole catalogue.
  std::string stem = dice.chance(1.0 / 1500) ? "passport scan" : dice.pick(stems);
  switch (dice.between(0, 2)) {
    case 0:
      stem += " " + year(dice) + "-" + two_digits(dice.between(1, 12)) + "-" + two_digits(dice.between(1, 28));
      break;
    case 1: stem += " Q" + std::to_string(dice.between(1, 4)) + " " + year(dice); break;
    default: stem += " " + std::to_string(dice.between(1, 9999)); break;
  }
  return stem + dice.pick(tails) + "." + dice.pick(exts);
}

std::string music_file(Dice& dice, const std::vector<std::string>&) {
  static const Words titles = {"Intro",       "Heimweh",           "Nocturne",
                               "Hyperballad", "Starálfur",         "Río",
                               "Interlude",   "Sunrise",           "戦場のメリークリスマス",
                               "Blue Monday", "Ça plane pour moi", "Outro"};
  static const Words exts = {"mp3", "mp3", "flac", "m4a", "ogg"};
  return two_digits(dice.between(1, 24)) + " - " + dice.pick(titles) + " " + std::to_string(dice.between(1, 99)) + "." +
         dice.pick(exts);
}

std::string video_file(Dice& dice, const std::vector<std::string>&) {
  static const Words exts = {"mp4", "mp4", "mkv", "mov", "avi"};
  return "VID_" + year(dice) + two_digits(dice.between(1, 12)) + two_digits(dice.between(1, 28)) + "_" +
         digits(dice.between(0, 999999), 6) + "." + dice.pick(exts);
}

std::string download_file(Dice& dice, const std::vector<std::string>&) {
  static const Words stems = {"setup",  "installer", "debian-12.5.0-amd64-netinst",
                              "paper",  "slides",    "archive",
                              "photos", "backup",    "Übungsblatt",
                              "manual", "driver",    "font",
                              "dataset"};
  // "tar.gz" is one choice here, but extension_for cuts at the last dot and records the part after
  // it, "gz".
  static const Words exts = {"zip", "tar.gz", "iso", "deb", "exe", "dmg", "7z", "pdf", "zip", "tar.gz"};
  return dice.pick(stems) + "-" + std::to_string(dice.between(1, 5000)) + "." + dice.pick(exts);
}

std::vector<Category> categories() {
  const Words years = [] {
    Words y;
    for (int i = 2008; i <= 2024; ++i) y.push_back(std::to_string(i));
    return y;
  }();
  const Words months = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"};
  const Words repos = [] {
    Words r;
    for (const char* name : {"shelf-web", "photo-tools", "dotfiles", "thesis", "backend-api", "Übungen", "game-engine",
                             "scripts", "blog", "kata", "infra", "mobile-app", "analysis", "ml-playground"}) {
      // The first copy keeps the bare name: "blog", "blog-2" up to "blog-6". The 14 names thus
      // give 84 project folders.
      for (int i = 1; i <= 6; ++i) r.push_back(std::string(name) + (i > 1 ? "-" + std::to_string(i) : ""));
    }
    return r;
  }();
  const Words packages = {"react",   "lodash",    "typescript", "@babel", "eslint", "webpack",  "vite",
                          "rollup",  "chalk",     "debug",      "ms",     "semver", "glob",     "minimatch",
                          "yargs",   "commander", "express",    "zod",    "preact", "vitest",   "esbuild",
                          "postcss", "tslib",     "uuid",       "ws",     "acorn",  "picomatch"};
  const Words artists = {"Björk",          "Sigur Rós",   "坂本龍一",    "Mötley Crüe",    "Daft Punk",
                         "Rammstein",      "Radiohead",   "Kraftwerk",   "Ólafur Arnalds", "Stromae",
                         "Massive Attack", "Portishead",  "Air",         "Beethoven",      "Bach",
                         "Chopin",         "Miles Davis", "Nina Simone", "Nils Frahm",     "Caribou"};
  const Words albums = {"Homogenic",    "Takk",      "async", "Discovery",     "Mutter",       "OK Computer",
                        "Computerwelt", "Mezzanine", "Dummy", "Moon Safari",   "Kind of Blue", "Greatest Hits",
                        "Live",         "Demos",     "Étude", "Sessions 2019", "Singles"};
  // Fields in order: top, share, levels, the two file counts, the naming function, the two sizes
  // in bytes. A path has at most six folders below its top one, so even Projects with its five
  // lists can reach the generic names.
  return {
      {"Projects",
       0.40,
       {repos,
        {"src", "node_modules", "test", "docs", ".git", "lib"},
        packages,
        {"dist", "lib", "src", "esm", "cjs", "types"},
        {"utils", "core", "internal", "helpers"}},
       5,
       60,
       source_file,
       100,
       40000},
      {"Pictures",
       0.25,
       {{"Camera", "Urlaub Ελλάδα", "Screenshots", "Family", "Événements", "写真", "Scans"},
        years,
        months,
        {"Edited", "RAW", "Export"}},
       20,
       120,
       picture_file,
       200'000,
       9'000'000},
      {"Documents",
       0.15,
       {{"Work", "Personal", "Taxes", "Uni", "Verträge", "Rechnungen", "Correspondance"},
        years,
        {"Reports", "Invoices", "Letters", "Meeting notes", "Präsentationen", "Drafts"}},
       3,
       30,
       document_file,
       8'000,
       3'000'000},
      {"Music", 0.08, {artists, albums, {"CD1", "CD2", "Bonus"}}, 8, 16, music_file, 2'000'000, 60'000'000},
      {"Videos",
       0.02,
       {{"Movies", "Family", "Screen recordings", "Vidéos de vacances"}, years, months},
       2,
       10,
       video_file,
       5'000'000,
       4'000'000'000},
      {"Downloads",
       0.10,
       {{"Installers", "Archives", "Papers", "misc"}, years, months},
       5,
       40,
       download_file,
       1'000,
       2'000'000'000},
  };
}

// The folder path (below the root) of one leaf folder: 3 to 7 levels, so files sit
// 4 to 8 levels below the root.
std::vector<std::string> leaf_folder(Dice& dice, const Category& category) {
  std::vector<std::string> parts = {category.top};
  // The depth counts the top folder, so the loop adds one name fewer: a depth of 3 gives
  // Pictures/Camera/2015.
  const int depth = dice.between(3, 7);
  for (int level = 1; level < depth; ++level) {
    const std::size_t i = static_cast<std::size_t>(level - 1);
    const Words& words = i < category.levels.size() ? category.levels[i] : kGenericFolders;
    // Git objects sit in .git/objects/<two hex digits>.
    if (parts.back() == ".git") {
      // The two git levels take the place of a draw from the lists but still use up a level, so
      // Projects/blog/.git/objects/3f has a depth of 5. A shorter path may end at .git or objects.
      parts.push_back("objects");
      continue;
    }
    if (parts.back() == "objects") {
      parts.push_back(hex(dice, 2));
      continue;
    }
    parts.push_back(dice.pick(words));
  }
  return parts;
}

// std::hash differs between standard libraries, and the walk order with it.
std::uint64_t name_hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

// A key that sorts paths depth first with siblings in hashed order: per component,
// its hash (big-endian) then the name, then a byte below every name byte.
std::string walk_order_key(std::string_view relative) {
  std::string key;
  std::size_t start = 0;
  // The last part has no slash after it: slash is then the size, start becomes size + 1 and the
  // loop ends. The key of "a/b" has 20 bytes: 8 of hash, the letter and a zero byte, twice.
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    const std::string_view part = relative.substr(start, slash - start);
    const std::uint64_t h = name_hash(part);
    // With the highest byte first, comparing the strings compares the hashes as numbers, since
    // std::string orders its chars as unsigned. Everything in one folder shares the folder's key
    // as a prefix and so stays together after the sort.
    for (int shift = 56; shift >= 0; shift -= 8) key += static_cast<char>((h >> shift) & 0xff);
    key += part;
    key += '\0';
    start = slash + 1;
  }
  return key;
}

// Text after the last dot, passed through lower_full. A name without a dot, such as a git object,
// has none, and neither has one whose only dot comes first, such as ".profile".
std::optional<std::string> extension_for(std::string_view filename) {
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return lower_full(filename.substr(dot + 1));
}

// Goes into the marker. Raise it whenever the generated names, sizes or times change; otherwise
// make_tree would take an old tree with the same count and seed for the new one.
constexpr int kGeneratorVersion = 1;
constexpr const char* kMarkerName = ".shelvora-bench-tree";

// For example "rows=1000000 seed=20240611 version=1 empty". The whole line is compared, so a
// difference in any part makes the tree a different one.
std::string marker_text(std::size_t count, std::uint64_t seed, FileContent content) {
  return "rows=" + std::to_string(count) + " seed=" + std::to_string(seed) +
         " version=" + std::to_string(kGeneratorVersion) + (content == FileContent::empty ? " empty" : " sized") + "\n";
}

// Creates the file; with sized_and_dated it gets the entry's size (as a hole, so
// no space is used) and modification time.
std::string create_file(const FileEntry& entry, FileContent content) {
  const int fd = ::open(entry.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot create " + entry.path + ": " + std::strerror(errno);
  std::string failure;
  if (content == FileContent::sized_and_dated) {
    const timespec times[2] = {{entry.modified_at, 0}, {entry.modified_at, 0}};
    // The size has to be set before the times, because ftruncate itself moves the modification
    // time to now.
    if (::ftruncate(fd, static_cast<off_t>(entry.size_bytes)) != 0 || ::futimens(fd, times) != 0) {
      failure = "cannot size or date " + entry.path + ": " + std::strerror(errno);
    }
  }
  ::close(fd);
  return failure;
}

// A file that cannot be opened reads as empty text, which never equals a marker.
std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Returns exactly count entries with distinct paths, in walk order.
GeneratedCatalogue generate_catalogue(const std::string& root, std::size_t count, std::uint64_t seed) {
  Dice dice(seed);
  const std::vector<Category> kinds = categories();
  std::vector<double> weights;
  for (const Category& c : kinds) weights.push_back(c.share);
  std::discrete_distribution<std::size_t> which_kind(weights.begin(), weights.end());
  // Categories come from an engine of their own, so their sequence does not depend on how many
  // draws the names and folders used up.
  std::mt19937_64 kind_engine(seed ^ 0x9e3779b97f4a7c15ULL);

  std::unordered_set<std::string> taken;
  taken.reserve(count * 2);
  struct Row {
    std::string relative;
    std::string filename;
    std::size_t kind;
  };
  std::vector<Row> rows;
  rows.reserve(count);
  // The same folder can be drawn again later, which is why taken holds whole relative paths for
  // the entire run. The last folder is cut short once count is reached.
  while (rows.size() < count) {
    const std::size_t k = which_kind(kind_engine);
    const Category& kind = kinds[k];
    const std::vector<std::string> folder = leaf_folder(dice, kind);
    std::string folder_text;
    for (const std::string& part : folder) folder_text += (folder_text.empty() ? "" : "/") + part;
    const int files = dice.between(kind.min_files, kind.max_files);
    for (int i = 0; i < files && rows.size() < count; ++i) {
      std::string name = kind.file_name(dice, folder);
      std::string relative = folder_text + "/" + name;
      if (!taken.insert(relative).second) continue;  // the same name drawn twice in one folder
      rows.push_back({std::move(relative), std::move(name), k});
    }
  }
  // Lets go of the second copy of every path before the sort keys, which are longer than the
  // paths, are built.
  taken = {};

  // Sorts keys with row numbers and leaves the rows in place. Paths are distinct, so no two keys
  // are equal and the row number never decides the order.
  std::vector<std::pair<std::string, std::size_t>> order;
  order.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) order.emplace_back(walk_order_key(rows[i].relative), i);
  std::sort(order.begin(), order.end());

  GeneratedCatalogue out;
  out.entries.reserve(rows.size());
  // 2008-01-01 .. 2025-01-01 in seconds since 1970.
  constexpr std::int64_t kOldest = 1199145600, kNewest = 1735689600;
  for (auto& [key, index] : order) {
    key = {};
    Row& row = rows[index];
    const Category& kind = kinds[row.kind];
    FileEntry entry;
    entry.path = root + "/" + row.relative;
    // Must be found before the next line moves the file name out of the row.
    entry.extension = extension_for(row.filename);
    entry.filename = std::move(row.filename);
    // Sizes and times are drawn after the sort, in walk order, so a change to the sort key also
    // changes which file gets which values.
    entry.size_bytes = static_cast<std::uint64_t>(dice.between64(kind.min_size, kind.max_size));
    entry.modified_at = dice.between64(kOldest, kNewest);
    out.entries.push_back(std::move(entry));
  }
  // Lists the top folders of all categories, even one that a small catalogue drew no file for.
  for (const Category& c : kinds) out.top_folders.push_back(root + "/" + c.top);
  return out;
}

// Returns an empty string on success, otherwise the reason for the failure.
std::string make_tree(const std::string& root, const GeneratedCatalogue& catalogue, std::uint64_t seed,
                      FileContent content) {
  const fs::path marker = fs::path(root) / kMarkerName;
  const std::string wanted = marker_text(catalogue.entries.size(), seed, content);
  std::error_code ec;
  if (fs::exists(root, ec)) {
    if (fs::exists(marker, ec) && read_all(marker) == wanted) return {};
    // A folder with content but no marker may be someone's files, so it is refused rather than
    // removed. An empty one, or one whose marker tells of another tree, goes on to be removed and
    // built anew.
    if (!fs::exists(marker, ec) && !fs::is_empty(root, ec)) {
      return root + " exists and was not made by this benchmark; name another folder with --tree";
    }
    fs::remove_all(root, ec);
    if (ec) return "cannot remove the old tree " + root + ": " + ec.message();
  }
  fs::create_directories(root, ec);
  if (ec) return "cannot create " + root + ": " + ec.message();

  // Many files share a folder; remembering the ones made saves a file system call for each further
  // file in them.
  std::unordered_set<std::string> made_folders;
  for (const FileEntry& entry : catalogue.entries) {
    const std::string folder = entry.path.substr(0, entry.path.rfind('/'));
    if (made_folders.insert(folder).second) {
      fs::create_directories(folder, ec);
      if (ec) return "cannot create " + folder + ": " + ec.message();
    }
    if (std::string failure = create_file(entry, content); !failure.empty()) return failure;
  }
  // Written after the last file, so a tree cut short by a failure has no marker and is not taken
  // for a complete one.
  std::ofstream(marker) << wanted;
  return {};
}

// Without the marker nothing is removed, so a mistyped --tree does not cost the user a folder of
// their own.
void remove_tree(const std::string& root) {
  std::error_code ec;
  if (fs::exists(fs::path(root) / kMarkerName, ec)) fs::remove_all(root, ec);
}

}  // namespace bench

}  // namespace shelvora
