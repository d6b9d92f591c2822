#include "database/indexed_file_search.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/file_identity.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "database/commit_count.h"
#include "database/connection.h"
#include "database/file_search_index.h"
#include "database/file_search_index_file.h"
#include "database/search_statement.h"
#include "database/statement.h"
#include "database/transaction.h"

namespace shelvora {

namespace {

constexpr std::size_t kHitLimit = 250;

constexpr std::string_view kPresentRows = R"(
        SELECT id, path, filename, extension, modified_at
        FROM files
        WHERE deleted = 0
        )";

// The statement answers while a catalogue file at least this large is indexed on a
// thread of its own (about 150,000 files); a smaller one is indexed before answering.
constexpr std::size_t kBuildAsideFromBytes = 48u << 20;

// More runs of quiet commits than this and the older half is forgotten: at worst
// the index is then built once more than needed.
constexpr std::size_t kMostQuietRuns = 4096;

struct CatalogueFile {
  std::string path;
  FileIdentity identity;
  bool same(const CatalogueFile& other) const { return path == other.path && identity.same_file(other.identity); }
};

std::optional<CatalogueFile> catalogue_file(CatalogueConnection& db) {
  const char* name = sqlite3_db_filename(db.get(), "main");
  if (!name || !*name) return std::nullopt;
  const std::optional<FileIdentity> identity = file_identity(name);
  if (!identity) return std::nullopt;
  return CatalogueFile{name, *identity};
}

std::filesystem::path kept_index_of(const CatalogueFile& file) { return kept_index_path(path_from_utf8(file.path)); }

// The index of one catalogue file and what keeps it current.
struct Held {
  CatalogueFile file;
  // Shared with a thread that writes it to its file while searches go on.
  std::shared_ptr<const FileSearchIndex> index;
  std::optional<KeptIndex> kept;  // the index's file, once written or read back
  std::uint32_t built_at = 0;     // the commit count the index reflects
  // Runs [from, to) of commit counts whose next commit was one of ours through
  // commit_beside_file_search.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> quiet;
  // A thread builds the next index: until it ends, the statement answers in its place.
  bool building = false;
  // Unless that thread is reading it back from its file (or has yet to look whether
  // it can), which takes a moment: a search then waits for it.
  bool reading_back = false;
  // The folder filter of the last folder list searched, for the index held.
  std::vector<std::string> filter_folders;
  std::optional<FileSearchIndex::FolderFilter> filter;
};

// Never destroyed: a build may still run on its thread while the process exits.
std::mutex& held_mutex = *new std::mutex;
std::condition_variable& build_ended = *new std::condition_variable;
// Under held_mutex, as are the two below. Never freed while a build runs for it.
Held* held = nullptr;
std::size_t build_aside_from_bytes = kBuildAsideFromBytes;
FileSearchIndexFigures figures;
int keeps_under_way = 0;  // indexes being written to their files

// Searches under way in this process (FileSearchTurn), and the signal of their end.
std::mutex& turn_mutex = *new std::mutex;
std::condition_variable& turn_ended = *new std::condition_variable;
int searches_under_way = 0;  // under turn_mutex
constexpr auto kLongestWaitForSearches = std::chrono::seconds(1);
// A search waits this long at most for an index being read back from its file. The
// read-back reads a file several times smaller than the catalogue the statement would
// read (10M files: 1.4 s against 3-6 s for the statement), so waiting is the faster
// answer; the bound is for a disk that stalls.
constexpr auto kLongestWaitForReadBack = std::chrono::seconds(10);

// The index for file; a new, empty one when the file is another (a different
// catalogue, or the file replaced on disk). Nothing while a build for another runs.
Held* held_for(const CatalogueFile& file) {
  if (held && held->file.same(file)) return held;
  if (held && held->building) return nullptr;
  delete held;
  held = new Held{file, {}, {}, 0, {}, false, false, {}, {}};
  return held;
}

// True when the index reflects the catalogue at commit count `count`: it was built
// there, or every commit since was a quiet one of ours.
bool catch_up(Held& h, std::uint32_t count) {
  if (!h.index) return false;
  for (std::uint32_t at = h.built_at; at != count;) {
    const auto run =
        std::find_if(h.quiet.begin(), h.quiet.end(), [&](const auto& r) { return r.first <= at && at < r.second; });
    if (run == h.quiet.end()) return false;
    // A run may reach past the count: its last commit is marked before it is made.
    at = run->first <= count && count <= run->second ? count : run->second;
  }
  h.built_at = count;
  std::erase_if(h.quiet, [&](const auto& r) { return r.second <= count; });
  return true;
}

std::string_view column_text(sqlite3_stmt* stmt, int index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index))) : "";
}

// Reads every present row, inside the caller's read transaction, into a builder that
// makes the index without the catalogue.
Result<std::unique_ptr<FileSearchIndex::Builder>> read_rows(CatalogueConnection& db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(db.get(), kPresentRows.data(), static_cast<int>(kPresentRows.size()), 0, &raw, nullptr) !=
      SQLITE_OK) {
    return std::unexpected(sqlite_error(db.get()));
  }
  const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
  auto builder = std::make_unique<FileSearchIndex::Builder>();
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(raw, 0);
    const int extension_type = sqlite3_column_type(raw, 3);
    if (sqlite3_column_type(raw, 1) != SQLITE_TEXT || sqlite3_column_type(raw, 2) != SQLITE_TEXT ||
        (extension_type != SQLITE_TEXT && extension_type != SQLITE_NULL) ||
        sqlite3_column_type(raw, 4) != SQLITE_INTEGER) {
      builder->set_aside(id);
      continue;
    }
    builder->add(IndexedRow{id, column_text(raw, 1), column_text(raw, 2),
                            extension_type == SQLITE_NULL ? std::nullopt : std::optional(column_text(raw, 3)),
                            sqlite3_column_int64(raw, 4)});
  }
  if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(db.get()));
  return builder;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Called with held_mutex held. kept: the file the index was read back from.
void install(Held& h, std::uint32_t count, std::shared_ptr<const FileSearchIndex> index, double seconds,
             std::optional<KeptIndex> kept) {
  h.index = std::move(index);
  h.kept = kept;
  h.built_at = count;
  h.filter.reset();
  std::erase_if(h.quiet, [&](const auto& r) { return r.second <= count; });
  figures.built = true;
  figures.rows = h.index->row_count();
  figures.set_aside = h.index->set_aside().size();
  figures.folders = h.index->folder_count();
  figures.memory_bytes = h.index->memory_bytes();
  figures.last_build_seconds = seconds;
  ++(kept ? figures.read_back : figures.builds);
}

struct Built {
  CatalogueState state;  // the catalogue the index reflects
  std::shared_ptr<const FileSearchIndex> index;
  double seconds;
  std::optional<KeptIndex> kept;  // when it was read back from its file
};

// On a connection of its own, in one read transaction: the count and the rows it
// read, or the kept index it read back, belong to one committed state.
Result<Built> build_on_own_connection(const CatalogueFile& file) {
  const auto start = std::chrono::steady_clock::now();
  auto db = open_existing_catalogue(file.path);
  if (!db) return std::unexpected(db.error());
  if (const auto opened = catalogue_file(*db); !opened || !opened->same(file)) return fail("catalogue replaced");
  auto transaction = Transaction::begin(*db, Transaction::Kind::deferred);
  if (!transaction) return std::unexpected(transaction.error());
  const std::optional<CatalogueState> state = read_catalogue_state(*db);
  if (!state) return fail("no commit count");
  if (auto back = read_kept_index(kept_index_of(file), *state)) {
    return Built{*state, std::make_shared<const FileSearchIndex>(std::move(back->index)), seconds_since(start),
                 back->kept};
  }
  {
    // Built instead (no sound index kept for this state): searches meanwhile are
    // answered by the statement.
    const std::lock_guard lock(held_mutex);
    if (held && held->file.same(file) && held->reading_back) {
      held->reading_back = false;
      build_ended.notify_all();
    }
  }
  auto rows = read_rows(*db);
  if (!rows) return std::unexpected(rows.error());
  // Ordered after the read ends: a writer's commit waits for no more than the read.
  (void)transaction->commit();
  return Built{*state, std::make_shared<const FileSearchIndex>((*rows)->finish()), seconds_since(start), {}};
}

// Writes a newly built index to its file and seals it, for the program's next start.
void keep(const CatalogueFile& file, const Built& built) {
  const std::filesystem::path path = kept_index_of(file);
  const auto kept = write_kept_index(path, *built.index);
  if (!kept) return;
  {
    const std::lock_guard lock(held_mutex);
    if (!held || !held->file.same(file) || held->index != built.index) return;  // replaced meanwhile
    held->kept = *kept;
  }
  (void)write_kept_index_seal(path, built.state, *kept);
}

void build_aside(CatalogueFile file) {
  Result<Built> built = build_on_own_connection(file);
  bool worth_keeping = false;
  {
    const std::lock_guard lock(held_mutex);
    if (held && held->file.same(file)) {
      if (built) install(*held, commit_count_in(built->state.header), built->index, built->seconds, built->kept);
      held->building = false;
      held->reading_back = false;
    }
    // A catalogue small enough to be indexed before a search answers is not kept.
    worth_keeping =
        built && !built->kept && static_cast<std::size_t>(file.identity.size_bytes) >= build_aside_from_bytes;
    keeps_under_way += worth_keeping;
    build_ended.notify_all();
  }
  if (!worth_keeping) return;
  keep(file, *built);
  const std::lock_guard lock(held_mutex);
  --keeps_under_way;
  build_ended.notify_all();
}

// Called with held_mutex held. The thread reads the index back from its file when
// the file's seal names the catalogue as it is now; until it has looked, a search
// that comes waits for it, as for a read-back. Nothing is read from disk here, under
// the lock: a seal that stalls its reader must not stall every search.
void start_build_aside(Held& h) {
  h.building = true;
  h.reading_back = true;
  std::thread(build_aside, h.file).detach();
}

Result<std::vector<FileSearchResult>> read_hits(CatalogueConnection& db, const std::vector<std::int64_t>& ids) {
  auto stmt = Statement::prepare(db, "SELECT " + std::string(kFileHitColumns) + " FROM files WHERE id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<FileSearchResult> hits;
  hits.reserve(ids.size());
  for (std::int64_t id : ids) {
    stmt->reset();
    if (auto bound = stmt->bind_int64(1, id); !bound) return std::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;  // not reached: the index and this read share one snapshot
    auto hit = read_file_hit(*stmt);
    if (!hit) return std::unexpected(hit.error());
    hits.push_back(std::move(*hit));
  }
  return hits;
}

// The index's hits merged with the rows it set aside: SQLite runs the search over
// just those rows, and its order puts each where the whole statement would.
Result<std::vector<FileSearchResult>> search_among(CatalogueConnection& db, std::string_view q,
                                                   const std::vector<std::string>& folders,
                                                   const std::string& ids_json) {
  const FileSearchStatement s = build_file_search_among(q, folders, ids_json);
  return query_all<FileSearchResult>(db, s.sql, std::vector<SqlValue>(s.parameters.begin(), s.parameters.end()),
                                     read_file_hit);
}

std::string json_array(const std::vector<std::int64_t>& first, const std::vector<std::int64_t>& second) {
  std::string out = "[";
  for (const auto* ids : {&first, &second}) {
    for (std::int64_t id : *ids) {
      if (out.size() > 1) out += ',';
      out += std::to_string(id);
    }
  }
  return out + "]";
}

// What the index gives to answer one search, taken under held_mutex: the ids it
// found, or the id list for SQLite when rows were set aside, or a failure.
struct Found {
  std::vector<std::int64_t> ids;
  std::optional<std::string> among;
};

Result<Found> find_in(Held& h, const std::string& q, const std::vector<std::string>& folders, int longest_pattern) {
  const FileSearchIndex& index = *h.index;
  // The statement's LIKE refuses a long pattern as soon as it meets a present row.
  if (!q.empty() && q.size() + 2 > static_cast<std::size_t>(longest_pattern) &&
      index.row_count() + index.set_aside().size() > 0) {
    return fail("LIKE or GLOB pattern too complex");
  }
  if (!h.filter || h.filter_folders != folders) {
    h.filter = index.filter(folders);
    h.filter_folders = folders;
  }
  Found found{index.find(q, *h.filter, kHitLimit), std::nullopt};
  if (!index.set_aside().empty()) found.among = json_array(found.ids, index.set_aside());
  return found;
}

// Notes that the commit that follows count is a quiet one of ours; false when no
// index of that file is held or being built.
bool mark_quiet(const CatalogueFile& file, std::uint32_t count) {
  const std::lock_guard lock(held_mutex);
  if (!held || !held->file.same(file)) return false;
  auto& runs = held->quiet;
  if (!runs.empty() && runs.back().second == count) {
    runs.back().second = count + 1;
  } else {
    runs.emplace_back(count, count + 1);
    if (runs.size() > kMostQuietRuns) runs.erase(runs.begin(), runs.begin() + kMostQuietRuns / 2);
  }
  return true;
}

// Called with held_mutex held: no index is being built aside or written to its file.
bool nothing_aside() { return (!held || !held->building) && keeps_under_way == 0; }

}  // namespace

FileSearchTurn::FileSearchTurn() {
  const std::lock_guard lock(turn_mutex);
  ++searches_under_way;
}

FileSearchTurn::~FileSearchTurn() {
  const std::lock_guard lock(turn_mutex);
  if (--searches_under_way == 0) turn_ended.notify_all();
}

Result<std::vector<FileSearchResult>> search_files_indexed(CatalogueConnection& db, std::string_view query,
                                                           const std::vector<std::string>& folders) {
  const FileSearchTurn turn;
  const std::optional<CatalogueFile> file = catalogue_file(db);
  // One read transaction: the count, the index's answer and the hits' fields belong
  // to the same committed state.
  auto transaction = Transaction::begin(db, Transaction::Kind::deferred);
  if (!transaction) return std::unexpected(transaction.error());
  const std::optional<std::uint32_t> count = commit_count(db);
  const std::string q = prepare_search_text(query);
  std::optional<Result<Found>> found;
  if (file && count && FileSearchIndex::serves(q)) {
    std::unique_lock lock(held_mutex);
    Held* h = held_for(*file);
    if (h && !h->building && !catch_up(*h, *count)) {
      if (static_cast<std::size_t>(file->identity.size_bytes) >= build_aside_from_bytes) {
        start_build_aside(*h);
      } else {
        const auto start = std::chrono::steady_clock::now();
        auto rows = read_rows(db);
        if (!rows) return std::unexpected(rows.error());
        install(*h, *count, std::make_shared<const FileSearchIndex>((*rows)->finish()), seconds_since(start), {});
      }
    }
    if (h && h->building && h->reading_back) {
      build_ended.wait_for(lock, kLongestWaitForReadBack, [&] { return held != h || !h->reading_back; });
      h = held_for(*file);
    }
    if (h && !h->building && catch_up(*h, *count)) {
      found = find_in(*h, q, folders, sqlite3_limit(db.get(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1));
    }
  }
  Result<std::vector<FileSearchResult>> hits = std::vector<FileSearchResult>{};
  if (!found) {
    hits = search_files(db, query, folders);  // the index is being built, or cannot answer
  } else if (!*found) {
    hits = std::unexpected(found->error());
  } else if ((*found)->among) {
    hits = search_among(db, q, folders, *(*found)->among);
  } else {
    hits = read_hits(db, (*found)->ids);
  }
  if (hits) (void)transaction->commit();
  return hits;
}

void prepare_file_search_index(CatalogueConnection& db) {
  const std::optional<CatalogueFile> file = catalogue_file(db);
  if (!file) return;
  auto transaction = Transaction::begin(db, Transaction::Kind::deferred);
  if (!transaction) return;
  const std::optional<std::uint32_t> count = commit_count(db);
  if (!count) return;
  const std::lock_guard lock(held_mutex);
  Held* h = held_for(*file);
  if (h && !h->building && !catch_up(*h, *count)) start_build_aside(*h);
}

QuietTransaction::QuietTransaction(Transaction transaction, CatalogueConnection& db)
    : transaction_(std::move(transaction)),
      db_(&db),
      count_(commit_count(db)),  // the write lock is held: the next commit to the file is this one
      changes_before_(sqlite3_total_changes64(db.get())) {}

Result<QuietTransaction> QuietTransaction::begin(CatalogueConnection& db) {
  {
    std::unique_lock lock(turn_mutex);
    turn_ended.wait_for(lock, kLongestWaitForSearches, [] { return searches_under_way == 0; });
  }
  auto transaction = Transaction::begin(db, Transaction::Kind::immediate);
  if (!transaction) return std::unexpected(transaction.error());
  return QuietTransaction(std::move(*transaction), db);
}

Status QuietTransaction::commit() {
  if (sqlite3_total_changes64(db_->get()) == changes_before_) return {};  // rolled back when it goes
  const std::optional<CatalogueFile> file = catalogue_file(*db_);
  // Marked before the commit, so that no search sees the new count before the mark:
  // while the write lock is held, only this commit can move the count past count_.
  const bool marked = count_ && file && mark_quiet(*file, *count_);
  auto committed = transaction_.commit();
  if (!committed && marked) {
    // The count may move otherwise now: the index is built again at the next search.
    const std::lock_guard lock(held_mutex);
    if (held && held->file.same(*file)) {
      held->index.reset();
      held->kept.reset();
      held->quiet.clear();
    }
  }
  return committed;
}

Status commit_beside_file_search(CatalogueConnection& db, const std::function<Status()>& write) {
  if (!sqlite3_get_autocommit(db.get())) return write();
  auto transaction = QuietTransaction::begin(db);
  if (!transaction) return std::unexpected(transaction.error());
  if (auto written = write(); !written) return written;
  return transaction->commit();
}

void seal_kept_file_search_index(CatalogueConnection& db) {
  const std::optional<CatalogueFile> file = catalogue_file(db);
  if (!file) return;
  auto transaction = Transaction::begin(db, Transaction::Kind::deferred);
  if (!transaction) return;
  const std::optional<CatalogueState> state = read_catalogue_state(db);
  (void)transaction->commit();
  if (!state) return;
  std::optional<KeptIndex> kept;
  {
    const std::lock_guard lock(held_mutex);
    if (held && held->file.same(*file) && held->kept && catch_up(*held, commit_count_in(state->header))) {
      kept = held->kept;
    }
  }
  if (kept) (void)write_kept_index_seal(kept_index_of(*file), *state, *kept);
}

FileSearchIndexFigures file_search_index_figures() {
  const std::lock_guard lock(held_mutex);
  return figures;
}

void wait_for_file_search_index() {
  std::unique_lock lock(held_mutex);
  build_ended.wait(lock, nothing_aside);
}

void forget_file_search_index() {
  std::unique_lock lock(held_mutex);
  build_ended.wait(lock, nothing_aside);
  delete held;
  held = nullptr;
}

std::size_t build_file_search_index_aside_from(std::size_t bytes) {
  const std::lock_guard lock(held_mutex);
  return std::exchange(build_aside_from_bytes, bytes);
}

}  // namespace shelvora
