#include "database/search_index/index_owner.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "base/file_identity.h"
#include "base/path_text.h"
#include "database/commit_count.h"
#include "database/connection.h"
#include "database/like_pattern.h"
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

// A search waits this long at most for an index being read back from its file. The
// read-back reads a file several times smaller than the catalogue the statement would
// read (10M files: 1.4 s against 3-6 s for the statement), so waiting is the faster
// answer; the bound is for a disk that stalls.
constexpr auto kLongestWaitForReadBack = std::chrono::seconds(10);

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

}  // namespace

struct SearchIndexOwner::CatalogueFile {
  std::string path;
  FileIdentity identity;
  bool same(const CatalogueFile& other) const { return path == other.path && identity.same_file(other.identity); }
  bool large(std::size_t from_bytes) const { return static_cast<std::size_t>(identity.size_bytes) >= from_bytes; }
  std::filesystem::path kept_index() const { return kept_index_path(path_from_utf8(path)); }

  static std::optional<CatalogueFile> of(CatalogueConnection& db) {
    const char* name = sqlite3_db_filename(db.get(), "main");
    if (!name || !*name) return std::nullopt;
    const std::optional<FileIdentity> identity = file_identity(name);
    if (!identity) return std::nullopt;
    return CatalogueFile{name, *identity};
  }
};

// The index of one catalogue file and what keeps it current. Under mutex_.
struct SearchIndexOwner::Held {
  explicit Held(CatalogueFile of) : file(std::move(of)) {}

  CatalogueFile file;
  Stage stage = Stage::none;
  // Shared with a thread that writes it to its file while searches go on. While a
  // thread runs, the last index, out of date.
  std::shared_ptr<const FileSearchIndex> index;
  std::optional<KeptIndex> kept;  // the index's file, once written or read back
  std::uint32_t built_at = 0;     // the commit count the index reflects
  // Runs [from, to) of commit counts whose next commit was a quiet one of ours.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> quiet;
  // The folder filter of the last folder list searched, for the index held.
  std::vector<std::string> filter_folders;
  std::optional<FileSearchIndex::FolderFilter> filter;

  bool thread_runs() const { return stage == Stage::reading_back || stage == Stage::building; }

  // True when the index reflects the catalogue at commit count `count`: it was built
  // there, or every commit since was a quiet one of ours.
  bool catch_up(std::uint32_t count) {
    if (!index) return false;
    for (std::uint32_t at = built_at; at != count;) {
      const auto run =
          std::find_if(quiet.begin(), quiet.end(), [&](const auto& r) { return r.first <= at && at < r.second; });
      if (run == quiet.end()) return false;
      // A run may reach past the count: its last commit is marked before it is made.
      at = run->first <= count && count <= run->second ? count : run->second;
    }
    built_at = count;
    std::erase_if(quiet, [&](const auto& r) { return r.second <= count; });
    return true;
  }

  // The index's hits for one search, its folder filter kept for the next.
  Result<IndexHits> find(const std::string& q, const std::vector<std::string>& folders, int longest_pattern) {
    // The statement's LIKE refuses a long pattern as soon as it meets a present row;
    // with no folder listed it meets none.
    if (!q.empty() && !folders.empty() && like_fragment_pattern(q).size() > static_cast<std::size_t>(longest_pattern) &&
        index->row_count() + index->set_aside().size() > 0) {
      return fail("LIKE or GLOB pattern too complex");
    }
    if (!filter || filter_folders != folders) {
      filter = index->filter(folders);
      filter_folders = folders;
    }
    IndexHits hits{index->find(q, *filter, kHitLimit), std::nullopt};
    if (!index->set_aside().empty()) hits.among = json_array(hits.ids, index->set_aside());
    return hits;
  }
};

// What a thread made: an index and the catalogue state it reflects.
struct SearchIndexOwner::Built {
  CatalogueState state;
  std::shared_ptr<const FileSearchIndex> index;
  double seconds;
  std::optional<KeptIndex> kept;  // when it was read back from its file
};

SearchIndexOwner::SearchIndexOwner() : build_aside_from_bytes_(kBuildAsideFromBytes) { listen_to_quiet_commits(*this); }

SearchIndexOwner& SearchIndexOwner::of_process() {
  static SearchIndexOwner& owner = *new SearchIndexOwner;
  return owner;
}

std::optional<Result<IndexHits>> SearchIndexOwner::find(CatalogueConnection& db, std::uint32_t count,
                                                        const std::string& q, const std::vector<std::string>& folders) {
  const std::optional<CatalogueFile> file = CatalogueFile::of(db);
  if (!file) return std::nullopt;
  std::unique_lock lock(mutex_);
  Held* h = held_for(*file);
  if (h && !h->thread_runs() && !h->catch_up(count)) {
    if (file->large(build_aside_from_bytes_)) {
      start_build_aside(*h);
    } else {
      const auto start = std::chrono::steady_clock::now();
      auto rows = read_rows(db);
      if (!rows) return std::unexpected(rows.error());
      install(*h, count, std::make_shared<const FileSearchIndex>((*rows)->finish()), seconds_since(start), {});
    }
  }
  if (h && h->stage == Stage::reading_back) {
    stage_moved_.wait_for(lock, kLongestWaitForReadBack,
                          [&] { return held_.get() != h || h->stage != Stage::reading_back; });
    h = held_for(*file);
  }
  if (!h || h->stage != Stage::ready || !h->catch_up(count)) return std::nullopt;
  return h->find(q, folders, sqlite3_limit(db.get(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1));
}

void SearchIndexOwner::prepare(CatalogueConnection& db) {
  const std::optional<CatalogueFile> file = CatalogueFile::of(db);
  if (!file) return;
  auto transaction = Transaction::begin(db, Transaction::Kind::deferred);
  if (!transaction) return;
  const std::optional<std::uint32_t> count = commit_count(db);
  if (!count) return;
  const std::lock_guard lock(mutex_);
  Held* h = held_for(*file);
  if (h && !h->thread_runs() && !h->catch_up(*count)) start_build_aside(*h);
}

// The index for file; a new, empty one when the file is another (a different
// catalogue, or the file replaced on disk). Nothing while a thread runs for another.
SearchIndexOwner::Held* SearchIndexOwner::held_for(const CatalogueFile& file) {
  if (held_ && held_->file.same(file)) return held_.get();
  if (held_ && held_->thread_runs()) return nullptr;
  held_ = std::make_unique<Held>(file);
  return held_.get();
}

// Under mutex_. The thread reads the index back from its file when the file's seal
// names the catalogue as it is now; until it has looked, a search that comes waits
// for it, as for a read-back. Nothing is read from disk here, under the lock: a seal
// that stalls its reader must not stall every search.
void SearchIndexOwner::start_build_aside(Held& h) {
  h.stage = Stage::reading_back;
  std::thread([this, file = h.file] { build_aside(file); }).detach();
}

// On a connection of its own, in one read transaction: the count and the rows it
// read, or the kept index it read back, belong to one committed state.
Result<SearchIndexOwner::Built> SearchIndexOwner::build_on_own_connection(const CatalogueFile& file) {
  const auto start = std::chrono::steady_clock::now();
  auto db = open_existing_catalogue(file.path);
  if (!db) return std::unexpected(db.error());
  if (const auto opened = CatalogueFile::of(*db); !opened || !opened->same(file)) return fail("catalogue replaced");
  auto transaction = Transaction::begin(*db, Transaction::Kind::deferred);
  if (!transaction) return std::unexpected(transaction.error());
  const std::optional<CatalogueState> state = read_catalogue_state(*db);
  if (!state) return fail("no commit count");
  if (auto back = read_kept_index(file.kept_index(), *state)) {
    return Built{*state, std::make_shared<const FileSearchIndex>(std::move(back->index)), seconds_since(start),
                 back->kept};
  }
  {
    // Built instead (no sound index kept for this state): searches meanwhile are
    // answered by the statement.
    const std::lock_guard lock(mutex_);
    if (held_ && held_->file.same(file) && held_->stage == Stage::reading_back) {
      held_->stage = Stage::building;
      stage_moved_.notify_all();
    }
  }
  auto rows = read_rows(*db);
  if (!rows) return std::unexpected(rows.error());
  // Ordered after the read ends: a writer's commit waits for no more than the read.
  (void)transaction->commit();
  return Built{*state, std::make_shared<const FileSearchIndex>((*rows)->finish()), seconds_since(start), {}};
}

// The thread's body.
void SearchIndexOwner::build_aside(const CatalogueFile& file) {
  Result<Built> built = build_on_own_connection(file);
  bool worth_keeping = false;
  {
    const std::lock_guard lock(mutex_);
    if (held_ && held_->file.same(file)) {
      if (built) install(*held_, commit_count_in(built->state.header), built->index, built->seconds, built->kept);
      held_->stage = held_->index ? Stage::ready : Stage::none;
    }
    // A catalogue small enough to be indexed before a search answers is not kept.
    worth_keeping = built && !built->kept && file.large(build_aside_from_bytes_);
    keeps_under_way_ += worth_keeping;
    stage_moved_.notify_all();
  }
  if (!worth_keeping) return;
  keep(file, *built);
  const std::lock_guard lock(mutex_);
  --keeps_under_way_;
  stage_moved_.notify_all();
}

// Under mutex_. kept: the file the index was read back from.
void SearchIndexOwner::install(Held& h, std::uint32_t count, std::shared_ptr<const FileSearchIndex> index,
                               double seconds, std::optional<KeptIndex> kept) {
  h.stage = Stage::ready;
  h.index = std::move(index);
  h.kept = kept;
  h.built_at = count;
  h.filter.reset();
  std::erase_if(h.quiet, [&](const auto& r) { return r.second <= count; });
  figures_.built = true;
  figures_.rows = h.index->row_count();
  figures_.set_aside = h.index->set_aside().size();
  figures_.folders = h.index->folder_count();
  figures_.memory_bytes = h.index->memory_bytes();
  figures_.last_build_seconds = seconds;
  ++(kept ? figures_.read_back : figures_.builds);
}

// Writes a newly built index to its file and seals it, for the program's next start.
void SearchIndexOwner::keep(const CatalogueFile& file, const Built& built) {
  const std::filesystem::path path = file.kept_index();
  const auto kept = write_kept_index(path, *built.index);
  if (!kept) return;
  {
    const std::lock_guard lock(mutex_);
    if (!held_ || !held_->file.same(file) || held_->index != built.index) return;  // replaced meanwhile
    held_->kept = *kept;
  }
  (void)write_kept_index_seal(path, built.state, *kept);
}

void SearchIndexOwner::seal_kept(CatalogueConnection& db) {
  const std::optional<CatalogueFile> file = CatalogueFile::of(db);
  if (!file) return;
  auto transaction = Transaction::begin(db, Transaction::Kind::deferred);
  if (!transaction) return;
  const std::optional<CatalogueState> state = read_catalogue_state(db);
  (void)transaction->commit();
  if (!state) return;
  std::optional<KeptIndex> kept;
  {
    const std::lock_guard lock(mutex_);
    if (held_ && held_->file.same(*file) && held_->kept && held_->catch_up(commit_count_in(state->header))) {
      kept = held_->kept;
    }
  }
  if (kept) (void)write_kept_index_seal(file->kept_index(), *state, *kept);
}

bool SearchIndexOwner::quiet_commit_coming(CatalogueConnection& db, std::uint32_t count) {
  const std::optional<CatalogueFile> file = CatalogueFile::of(db);
  if (!file) return false;
  const std::lock_guard lock(mutex_);
  if (!held_ || !held_->file.same(*file)) return false;
  auto& runs = held_->quiet;
  if (!runs.empty() && runs.back().second == count) {
    runs.back().second = count + 1;
  } else {
    runs.emplace_back(count, count + 1);
    if (runs.size() > kMostQuietRuns) runs.erase(runs.begin(), runs.begin() + kMostQuietRuns / 2);
  }
  return true;
}

// The index is built again at the next search.
void SearchIndexOwner::quiet_commit_failed(CatalogueConnection& db) {
  const std::optional<CatalogueFile> file = CatalogueFile::of(db);
  const std::lock_guard lock(mutex_);
  if (!file || !held_ || !held_->file.same(*file)) return;
  held_->index.reset();
  held_->kept.reset();
  held_->quiet.clear();
  if (held_->stage == Stage::ready) held_->stage = Stage::none;
}

FileSearchIndexFigures SearchIndexOwner::figures() {
  const std::lock_guard lock(mutex_);
  return figures_;
}

// Under mutex_: no thread builds an index or writes one to its file.
bool SearchIndexOwner::idle() const { return (!held_ || !held_->thread_runs()) && keeps_under_way_ == 0; }

void SearchIndexOwner::wait_until_idle() {
  std::unique_lock lock(mutex_);
  stage_moved_.wait(lock, [this] { return idle(); });
}

void SearchIndexOwner::forget() {
  std::unique_lock lock(mutex_);
  stage_moved_.wait(lock, [this] { return idle(); });
  held_.reset();
}

std::size_t SearchIndexOwner::build_aside_from(std::size_t bytes) {
  const std::lock_guard lock(mutex_);
  return std::exchange(build_aside_from_bytes_, bytes);
}

}  // namespace shelvora
