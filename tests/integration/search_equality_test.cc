// The file search three ways on random catalogues of several shapes: the index the
// commands use, the statement search_files runs, and the plain statement with
// search_lower() on every column and ESCAPE run directly. For every text and folder
// list the three give the same hits, field for field and in the same order, or fail
// with the same text. Names and texts hold cased letters of several scripts (Latin,
// Greek with its final sigma, Cyrillic, Armenian, Deseret), the capitals whose
// lowering is longer or of another kind (İ, ẞ), and '%', '_' and '\' anywhere.

#include <cstdio>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "base/unicode_text.h"
#include "database/search_index/indexed_file_search.h"
#include "database/search_statement.h"
#include "database/statement.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {

using Rng = std::mt19937_64;

template <class T>
const T& pick(Rng& rng, const std::vector<T>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}
bool chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }

const std::vector<std::string> kRoots = {"/data/a", "/data/ab", "/data/a_b", "/data/A", "/data/a%", "/other"};
const std::vector<std::string> kParts = {"Photos", "photos",   "Ärger",  "ärger",  "Ωmega",  "日本",  "x_y",
                                         "50%",    "Cat",      "cats",   "IMG",    "2019",   "ß",     "e\xCC\x81",
                                         "a b",    "ΟΔΟΣ",     "Москва", "МОСКВА", "ԵՐԵՎԱՆ", "Երևան", "𐐔𐐯𐑅",
                                         "𐐼𐐯𐑅",    "İstanbul", "STRAẞE", "100%",   "a\\b"};
const std::vector<std::string> kStems = {"Catalog",   "cat",        "IMG_0001", "img",   "Ä",          "ä",   "notes",
                                         "x%y",       "a_b",        "σοφία",    "ΣΟΦΊΑ", "報告",       "jpg", "file",
                                         ".hidden",   "report 1",   "ΟΔΟΣ",     "οδός",  "ΣΊΣΥΦΟΣ",    "Σ",   "ПРИВЕТ",
                                         "привет",    "ՀԱՅ",        "𐐷𐐮𐐻",      "İ",     "i\xCC\x87x", "ẞ",   "ss",
                                         "100% done", "future2100", "a\\_%"};
const std::vector<std::string> kExtensions = {"", "jpg", "JPG", "Pdf", "txt", "tar.gz", "Ä", "%", "_", "ΣΣ", "Ж"};

// How the rows spread over folders: a few shared folders, a folder of its own for
// nearly every file, every file in one folder, or folders 20 levels deep.
enum class Shape { mixed, folder_per_file, one_folder, deep };

std::string random_directory(Rng& rng, Shape shape = Shape::mixed, int serial = 0) {
  std::string dir = pick(rng, kRoots);
  switch (shape) {
    case Shape::mixed: break;
    case Shape::folder_per_file: return dir + "/" + pick(rng, kParts) + "/item" + std::to_string(serial);
    case Shape::one_folder: return "/data/a/" + kParts[0];
    case Shape::deep:
      for (int i = 0; i < 20; ++i) dir += "/" + pick(rng, kParts);
      return dir;
  }
  const int depth = std::uniform_int_distribution<int>(0, 3)(rng);
  for (int i = 0; i < depth; ++i) dir += "/" + pick(rng, kParts);
  return dir;
}

struct Row {
  std::string path, filename;
  std::optional<std::string> extension;
  std::int64_t modified_at = 0;
  int deleted = 0;
};

Row random_row(Rng& rng, int serial, Shape shape) {
  Row row;
  std::string name = pick(rng, kStems);
  if (chance(rng, 0.3)) name += std::to_string(serial % 7);
  const std::string ext = pick(rng, kExtensions);
  if (!ext.empty()) name += "." + ext;
  row.filename = name;
  row.path = random_directory(rng, shape, serial) + "/" + name;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot + 1 < name.size()) row.extension = lower_full(name.substr(dot + 1));
  row.modified_at = std::uniform_int_distribution<std::int64_t>(0, 40)(rng);  // many ties
  row.deleted = chance(rng, 0.1) ? 1 : 0;
  // Rows another program may have written: the name is not the path's tail, the
  // extension does not follow from the name, a path with no '/' or ending in one.
  if (chance(rng, 0.03)) {
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0: row.filename = pick(rng, kStems) + ".doc"; break;
      case 1: row.extension = pick(rng, kExtensions); break;
      case 2: row.path = "relative" + std::to_string(serial); break;
      default: row.path = random_directory(rng) + "/"; break;
    }
  }
  row.path = native_path(row.path);
  return row;
}

void insert_rows(CatalogueConnection& db, const std::vector<Row>& rows) {
  exec_sql(db, "BEGIN");
  auto stmt =
      Statement::prepare(db,
                         "INSERT OR IGNORE INTO files (path, filename, extension, size_bytes, modified_at, deleted)"
                         " VALUES (?1, ?2, ?3, 7, ?4, ?5)");
  ASSERT_TRUE(stmt);
  for (const Row& row : rows) {
    stmt->reset();
    ASSERT_TRUE(stmt->bind_all({row.path, row.filename, row.extension ? SqlValue(*row.extension) : SqlValue(nullptr),
                                row.modified_at, std::int64_t{row.deleted}}));
    ASSERT_TRUE(stmt->execute());
  }
  exec_sql(db, "COMMIT");
}

std::string random_text(Rng& rng, const std::vector<Row>& rows) {
  static const std::vector<std::string> fixed = {
      "",          "   ",  "%",        "_",      "__", "%%",        "a_b",      "x%y",    "c%t",    "%/",
      "/",         "a/",   "/photos/", "Ä",      "ä",  "ΣΟΦΊΑ",     "σοφία",    "ß",      "SS",     "é",
      "e\xCC\x81", "日本", "50%",      "tar.gz", ".",  " Cat ",     "\tIMG\n",  "JPG",    "zzzz",   "_.jpg",
      "g%1",       "data", "A/",       "ω_",     "報", "100%",      "\\",       "%_",     "\\_%",   "ΟΔΟΣ",
      "οδος",      "οδός", "ς",        "σ",      "Σ.", "ΟΔΟΣ.",     "ΣΣ",       "МОСКВА", "москва", "ԵՐԵՎԱՆ",
      "երևան",     "𐐔𐐯𐑅",  "𐐼",        "İ",      "i",  "i\xCC\x87", "İSTANBUL", "ẞ",      "STRAẞE", "straße"};
  if (chance(rng, 0.4)) return native_path(pick(rng, fixed));
  // A piece of a stored path, its case changed here and there, blanks around it now and then.
  const std::string& path = pick(rng, rows).path;
  std::size_t from = std::uniform_int_distribution<std::size_t>(0, path.size() - 1)(rng);
  std::size_t length = std::uniform_int_distribution<std::size_t>(1, 6)(rng);
  while (from > 0 && (static_cast<unsigned char>(path[from]) & 0xC0) == 0x80) --from;
  std::size_t to = std::min(path.size(), from + length);
  while (to < path.size() && (static_cast<unsigned char>(path[to]) & 0xC0) == 0x80) ++to;
  std::string text = path.substr(from, to - from);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z' && chance(rng, 0.3)) c = static_cast<char>(c - 0x20);
  }
  if (chance(rng, 0.3)) text = lower_full(text);  // as a person types a stored capital
  if (chance(rng, 0.15)) {                        // a literal '%', '_' or '\' anywhere between two characters
    std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(rng);
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    text.insert(at, pick(rng, std::vector<std::string>{"%", "_", "\\"}));
  }
  if (chance(rng, 0.2)) text = " " + text + "  ";
  return text;
}

std::vector<std::string> random_folders(Rng& rng, const std::vector<Row>& rows) {
  static const std::vector<std::string> choices = {
      "/data/a", "/data/ab",   "/data/a/", "/data/a_b", "/data/A",      "/data/a%",
      "/",       "/other/Cat", "/data",    "relative3", "/data/a/100%", "/data/a/ΟΔΟΣ"};
  std::vector<std::string> folders;
  const int count = chance(rng, 0.1) ? 0 : std::uniform_int_distribution<int>(1, 3)(rng);
  for (int i = 0; i < count; ++i) {
    // A folder above a stored file or the file itself now and then, so that every
    // shape has files under the list.
    const std::string& path = pick(rng, rows).path;
    std::vector<std::size_t> separators;
    for (std::size_t at = path.find(native_path("/"), 1); at != std::string::npos;
         at = path.find(native_path("/"), at + 1))
      separators.push_back(at);
    if (chance(rng, 0.3) && !separators.empty()) {
      folders.push_back(path.substr(0, pick(rng, separators)));
    } else {
      folders.push_back(chance(rng, 0.15) ? path : native_path(pick(rng, choices)));
    }
  }
  std::sort(folders.begin(), folders.end());  // as the folder list comes: path ascending
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}

// The plain statement, search_lower() on every column, run as it stands.
Result<std::vector<FileSearchResult>> lowered_search(CatalogueConnection& db, const std::string& text,
                                                     const std::vector<std::string>& folders) {
  const FileSearchStatement s = build_lowered_file_search(prepare_search_fragment(text), folders);
  return query_all<FileSearchResult>(db, s.sql, std::vector<SqlValue>(s.parameters.begin(), s.parameters.end()),
                                     read_file_hit);
}

using Hit = std::tuple<std::string, std::string, std::optional<std::string>, std::int64_t, std::int64_t,
                       std::optional<std::string>>;
// The hits field for field, or the failure's text.
std::variant<std::vector<Hit>, std::string> outcome(const Result<std::vector<FileSearchResult>>& result) {
  if (!result) return result.error().text;
  std::vector<Hit> hits;
  for (const FileSearchResult& r : *result) {
    hits.emplace_back(r.path, r.filename, r.extension, r.size_bytes, r.modified_at, r.thumbnail_path);
  }
  return hits;
}

// The one check of this file: the reference (the plain statement), the
// statement search_files runs and the index give the same outcome for text under
// folders. True when that outcome holds at least one hit. A text longer than 80
// bytes is named by its length.
bool all_agree(CatalogueConnection& db, const std::string& text, const std::vector<std::string>& folders) {
  const auto reference = outcome(lowered_search(db, text, folders));
  std::string listed;
  for (const auto& f : folders) listed += " [" + f + "]";
  const std::string named = text.size() > 80 ? std::to_string(text.size()) + " bytes" : "'" + text + "'";
  EXPECT_EQ(outcome(search_files(db, text, folders)), reference)
      << "statement, text " << named << ", folders" << listed;
  EXPECT_EQ(outcome(search_files_indexed(db, text, folders)), reference)
      << "index, text " << named << ", folders" << listed;
  const auto* hits = std::get_if<std::vector<Hit>>(&reference);
  return hits && !hits->empty();
}

// all_agree over each text, under each folder list.
void all_agree_on(CatalogueConnection& db, const std::vector<std::string>& texts,
                  const std::vector<std::vector<std::string>>& folder_lists) {
  for (const std::string& text : texts) {
    for (const std::vector<std::string>& folders : folder_lists) all_agree(db, text, folders);
  }
}

// Runs random searches on the catalogue three ways; returns how many hit lists were
// compared that held at least one hit.
int compare_searches(CatalogueConnection& db, Rng& rng, const std::vector<Row>& rows, int searches) {
  int with_hits = 0;
  for (int i = 0; i < searches; ++i) {
    const std::string text = random_text(rng, rows);
    with_hits += all_agree(db, text, random_folders(rng, rows));
    if (::testing::Test::HasFailure()) return with_hits;
  }
  return with_hits;
}

std::vector<Row> random_rows(Rng& rng, int count, Shape shape = Shape::mixed) {
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) rows.push_back(random_row(rng, i, shape));
  return rows;
}

// Values another program may have written, each on one present row among the normal
// ones. The index sets these rows aside and SQLite answers for them.
const std::vector<std::string> kOddRows = {
    "UPDATE files SET filename = filename || char(65534), path = path || char(65534) WHERE id = ?",
    "UPDATE files SET filename = filename || char(65535), path = path || char(65535) WHERE id = ?",
    "UPDATE files SET filename = char(65535) WHERE id = ?",
    "UPDATE files SET path = path || char(0) || 'x' WHERE id = ?",
    "UPDATE files SET filename = filename || char(0) || 'cat' WHERE id = ?",
    "UPDATE files SET extension = CAST('jpg' AS BLOB) WHERE id = ?",
    "UPDATE files SET extension = x'414243' WHERE id = ?",
    "UPDATE files SET filename = CAST(filename AS BLOB) WHERE id = ?",
    "UPDATE files SET path = CAST(path AS BLOB) WHERE id = ?",
    "UPDATE files SET modified_at = CAST(modified_at AS BLOB) WHERE id = ?",
    "UPDATE files SET path = CAST(CAST(path AS BLOB) || x'ff' AS TEXT) WHERE id = ?",
    "UPDATE files SET filename = CAST(x'e282' AS TEXT) WHERE id = ?",
    "UPDATE files SET modified_at = NULL WHERE id = ?",
    "UPDATE files SET modified_at = modified_at + 0.5 WHERE id = ?",
    "UPDATE files SET modified_at = 'yesterday' WHERE id = ?",
};

// Gives every odd value to one present row picked at random; returns how many rows
// it changed.
std::size_t add_odd_rows(CatalogueConnection& db, Rng& rng, int rows) {
  std::set<std::int64_t> changed;
  for (const std::string& update : kOddRows) {
    const auto id = std::uniform_int_distribution<std::int64_t>(1, rows)(rng);
    if (single_int(db, "SELECT COUNT(*) FROM files WHERE deleted = 0 AND id = " + std::to_string(id)) == 0) continue;
    auto stmt = Statement::prepare(db, update);
    EXPECT_TRUE(stmt && stmt->bind_all({id}) && stmt->execute()) << update;
    changed.insert(id);
  }
  return changed.size();
}

}  // namespace

TEST(SearchEquality, IndexStatementAndPlainStatementAgreeOnRandomCatalogues) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Sandbox sandbox;
    auto db = open_or_die();
    Rng rng(seed);
    const std::vector<Row> rows = random_rows(rng, 2500);
    insert_rows(db, rows);
    // A few thumbnails, one of them missing on disk.
    const auto thumb = sandbox.write_file("thumb.jpg", "\xff\xd8\xff\xe0");
    exec_sql(db, "UPDATE files SET thumbnail_path = '" + thumb.string() + "' WHERE id % 97 = 0");
    exec_sql(db, "UPDATE files SET thumbnail_path = '/no/such.jpg' WHERE id % 89 = 0");
    const int with_hits = compare_searches(db, rng, rows, 150);
    EXPECT_GT(with_hits, 75);  // the texts are mostly ones that find something
    EXPECT_EQ(file_search_index_figures().rows, single_int(db, "SELECT COUNT(*) FROM files WHERE deleted = 0"));
    if (HasFailure()) return;
  }
}

// Trees of other shapes, and odd values spread among the rows: one folder per file,
// one folder for all, paths 20 levels deep.
TEST(SearchEquality, AgreeOnEveryTreeShapeWithOddRowsAmongTheNormalOnes) {
  for (const Shape shape : {Shape::folder_per_file, Shape::one_folder, Shape::deep}) {
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
      SCOPED_TRACE("shape " + std::to_string(static_cast<int>(shape)) + ", seed " + std::to_string(seed));
      Sandbox sandbox;
      auto db = open_or_die();
      Rng rng(seed);
      const std::vector<Row> rows = random_rows(rng, 1500, shape);
      insert_rows(db, rows);
      EXPECT_GT(compare_searches(db, rng, rows, 60), 30);
      const std::int64_t present = single_int(db, "SELECT COUNT(*) FROM files WHERE deleted = 0");
      const std::size_t odd = add_odd_rows(db, rng, 1500);
      // Newest rows: odd ones among them now and then, so they meet the 250 limit.
      exec_sql(db, "UPDATE files SET modified_at = 40 WHERE id % 50 = 0 AND typeof(modified_at) = 'integer'");
      EXPECT_GT(compare_searches(db, rng, rows, 100), 10);  // a hit on a BLOB row fails the search
      const FileSearchIndexFigures figures = file_search_index_figures();
      EXPECT_EQ(figures.set_aside, odd);
      EXPECT_EQ(figures.rows + figures.set_aside, static_cast<std::size_t>(present));
      if (HasFailure()) return;
    }
  }
}

// A user may list a thousand folders and more. The folder condition as one flat run
// of ORs is more than SQLite nests; grouped, the statement answers as the index does.
TEST(SearchEquality, AgreeOnThousandsOfListedFolders) {
  Sandbox sandbox;
  auto db = open_or_die();
  std::vector<Row> rows;
  std::vector<std::string> folders;
  for (int i = 0; i < 1500; ++i) {
    char dir[32];
    std::snprintf(dir, sizeof dir, "/f/f%04d", i);
    rows.push_back(Row{std::string(dir) + "/x" + std::to_string(i % 7) + ".txt", "x" + std::to_string(i % 7) + ".txt",
                       "txt", i % 13, 0});
    if (i % 3 != 0) folders.push_back(dir);
  }
  folders.push_back("/nothing/here");
  std::sort(folders.begin(), folders.end());
  insert_rows(db, rows);
  all_agree_on(db, {"", "f0001", "f0002\xEF\xBF\xBF", "x3", "%", "_.t", "zz"}, {folders});
  // The flat form, for the record.
  std::string flat = "SELECT path FROM files WHERE deleted = 0 AND (";
  for (std::size_t i = 0; i < folders.size(); ++i)
    flat += (i ? " OR path LIKE ?" : "path LIKE ?") + std::to_string(i + 1);
  flat += ")";
  auto stmt = Statement::prepare(db, flat);
  ASSERT_FALSE(stmt);
  EXPECT_EQ(stmt.error().text, "Expression tree is too large (maximum depth 1000)");
}

// Texts the index hands to the statement, and rows it cannot order or match as
// SQLite does, which make the statement answer for the whole catalogue.
TEST(SearchEquality, AgreeOnOddTextsAndOddRows) {
  Sandbox sandbox;
  auto db = open_or_die();
  Rng rng(99);
  const std::vector<Row> rows = random_rows(rng, 600);
  insert_rows(db, rows);
  const std::vector<std::string> texts = {std::string(49998, 'a'), std::string(49999, 'a'), std::string("a\0b", 3),
                                          "\xEF\xBF\xBF", "\xEF\xBF\xBD"};
  auto odd_texts_agree = [&] {
    all_agree_on(db, texts, {{}, {"/data/a"}, {"/nowhere"}});
    compare_searches(db, rng, rows, 40);
  };
  odd_texts_agree();
  EXPECT_EQ(file_search_index_figures().set_aside, 0u);
  // A present row whose size is NULL: every search that returns it fails on it.
  exec_sql(db, "UPDATE files SET size_bytes = NULL WHERE id = (SELECT min(id) FROM files WHERE deleted = 0)");
  odd_texts_agree();
  // A BLOB extension "abc": search_lower() makes text of it, so the search finds the
  // row and fails reading it.
  exec_sql(db, "UPDATE files SET size_bytes = 7, extension = x'616263', path = '" + native_path("/data/a/blob.abc") +
                   "' WHERE id = (SELECT id FROM files WHERE deleted = 0 ORDER BY id LIMIT 1 OFFSET 1)");
  const std::vector<std::string> data_a = {native_path("/data/a")};
  all_agree_on(db, {"abc", "ABC", "zzzz"}, {data_a, {}});
  EXPECT_EQ(outcome(search_files_indexed(db, "abc", data_a)),
            (std::variant<std::vector<Hit>, std::string>("Invalid column type Blob at index: 2, name: extension")));
}

// Fragments with a separator: those of up to 33 pieces are matched piece by piece
// against the folders' components, longer ones byte by byte. Paths of repeated letters
// make repeats within the fragment matter, and long folder names that differ only far
// in; deep ones of short folders give fragments of many pieces.
TEST(SearchEquality, AgreeOnFragmentsWithASeparatorShortAndLong) {
  Sandbox sandbox;
  auto db = open_or_die();
  Rng rng(7);
  std::vector<Row> rows;
  for (int i = 0; i < 300; ++i) {
    std::string directory = "/long";
    const bool deep = i % 2 == 0;
    const int levels = std::uniform_int_distribution<int>(1, deep ? 60 : 4)(rng);
    for (int level = 0; level < levels; ++level) {
      const std::size_t length = std::uniform_int_distribution<std::size_t>(deep ? 0 : 1, deep ? 2 : 700)(rng);
      directory += "/" + std::string(length, chance(rng, 0.5) ? 'a' : 'A');
      if (chance(rng, 0.5)) directory += "b";
    }
    const std::string name = std::string(std::uniform_int_distribution<std::size_t>(1, 5)(rng), 'a') + ".txt";
    rows.push_back(Row{native_path(directory + "/" + name), name, "txt", i % 17, 0});
  }
  insert_rows(db, rows);
  const std::string separator = native_path("/");
  int with_hits = 0;
  for (int i = 0; i < 60; ++i) {
    // A piece of a path around one of its separators, of any length up to 1,400 bytes.
    const std::string& path = pick(rng, rows).path;
    const std::size_t at =
        path.find(separator, std::uniform_int_distribution<std::size_t>(1, path.size() - 1)(rng) / 2);
    if (at == std::string::npos) continue;
    const std::size_t before = std::uniform_int_distribution<std::size_t>(0, std::min<std::size_t>(at, 1200))(rng);
    const std::size_t after = std::uniform_int_distribution<std::size_t>(0, 200)(rng);
    std::string text = path.substr(at - before, before + 1 + after);
    if (chance(rng, 0.2)) text.insert(text.size() / 2, "a");
    // Under the folder that holds them all, or one of these long ones.
    std::vector<std::string> folders = {native_path("/long")};
    if (chance(rng, 0.5)) {
      const std::string& listed = pick(rng, rows).path;
      folders = {listed.substr(0, listed.rfind(separator))};
    }
    with_hits += all_agree(db, text, folders);
  }
  EXPECT_GT(with_hits, 20);
}

// A large catalogue is indexed on a thread of its own: until that ends the statement
// answers, and each answer is the same.
TEST(SearchEquality, AgreeWhileTheIndexIsBuiltAside) {
  const std::size_t before = build_file_search_index_aside_from(0);
  Sandbox sandbox;
  auto db = open_or_die();
  Rng rng(7);
  const std::vector<Row> rows = random_rows(rng, 1500);
  insert_rows(db, rows);
  const int builds = file_search_index_figures().builds;
  for (int round = 0; round < 2; ++round) {
    compare_searches(db, rng, rows, 5);  // the first starts the build; any may come before it ends
    wait_for_file_search_index();
    EXPECT_EQ(file_search_index_figures().builds, builds + round + 1);
    compare_searches(db, rng, rows, 40);
    EXPECT_EQ(file_search_index_figures().builds, builds + round + 1) << "one build per change";
    exec_sql(db, "UPDATE files SET deleted = 1 - deleted WHERE id % 3 = 0");
  }
  build_file_search_index_aside_from(before);
}

}  // namespace shelvora
