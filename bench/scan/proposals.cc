/*
 * Walks a folder tree, sweeps the catalogue for lost files in two ways, and indexes only what
 * changed. Both sweeps share one loop, which reads a page of present rows, asks the lookup it was
 * given about each path, and commits that page's flags before reading the next. They begin their
 * own transactions, so they must not be called inside one; the indexing pass begins none. That
 * pass loads the rows into a map by stored path first, then compares each entry with it. The walk
 * recurses with one path text and one result list shared by all levels.
 */
#include "bench/scan/proposals.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

#include "app/jobs/walk.h"
#include "base/utf8.h"
#include "database/statement.h"
#include "database/stored_path.h"

namespace shelvora {

namespace bench {
namespace {

struct PresentRow {
  std::int64_t id;
  std::string path;
};

// Present rows a page at a time in id order, as the shipped sweep reads them.
Result<std::vector<PresentRow>> present_page(CatalogueConnection& db, std::int64_t after) {
  // Continues from the last id rather than with OFFSET, because flagged rows drop out of this
  // query: after 5 flags in the first page, OFFSET 2048 would pass over 5 present rows.
  return query_all<PresentRow>(db, "SELECT id, path FROM files WHERE deleted = 0 AND id > ?1 ORDER BY id LIMIT 2048",
                               {after}, [](const Statement& row) -> Result<PresentRow> {
                                 auto id = row.read_int64(0);
                                 if (!id) return std::unexpected(id.error());
                                 auto path = row.read_text(1);
                                 if (!path) return std::unexpected(path.error());
                                 return PresentRow{*id, std::move(*path)};
                               });
}

Status flag(CatalogueConnection& db, const std::vector<std::int64_t>& ids) {
  // A page with nothing gone costs no transaction.
  if (ids.empty()) return {};
  if (auto begun = execute_statement(db, "BEGIN"); !begun) return begun;
  for (std::int64_t id : ids) {
    if (auto done = execute_statement(db, "UPDATE files SET deleted = 1 WHERE id = ?1", {id}); !done) {
      (void)execute_statement(db, "ROLLBACK");
      return done;
    }
  }
  return execute_statement(db, "COMMIT");
}

// A sweep whose lookup is is_present(path); flags are committed per page.
Status sweep_with(CatalogueConnection& db, const std::function<bool(const std::string&)>& is_present) {
  std::int64_t after = INT64_MIN;
  while (true) {
    auto page = present_page(db, after);
    if (!page) return std::unexpected(page.error());
    if (page->empty()) return {};
    std::vector<std::int64_t> gone;
    for (const PresentRow& row : *page) {
      if (!is_present(row.path)) gone.push_back(row.id);
    }
    if (auto kept = flag(db, gone); !kept) return kept;
    // Moves past the whole page, including the rows found present; otherwise those would be read
    // again without end.
    after = page->back().id;
  }
}

// Follows symbolic links, so a link whose target is gone counts as absent. The lookup through a
// folder handle passes no flags to fstatat and so does the same.
bool stat_succeeds(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Looks files up relative to a handle on their folder, keeping the handle while
// the rows stay in that folder.
class FolderLookup {
 public:
  ~FolderLookup() { close_folder(); }
  bool exists(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return fstatat_succeeds(AT_FDCWD, path.c_str());
    // For a file right under the root, such as /a, the folder is / and not an empty text.
    const std::string_view folder(path.data(), slash == 0 ? 1 : slash);
    if (!open_ || folder != folder_) {
      close_folder();
      folder_ = folder;
      fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      // Set even when the open failed, so a removed folder is tried once for its run of rows and
      // not once per row.
      open_ = true;
    }
    // A folder that cannot be opened: the file cannot be looked up either.
    return fd_ >= 0 && fstatat_succeeds(fd_, path.c_str() + slash + 1);
  }

 private:
  static bool fstatat_succeeds(int dir, const char* name) {
    struct stat info;
    return ::fstatat(dir, name, &info, 0) == 0;
  }
  void close_folder() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    open_ = false;
  }
  std::string folder_;
  int fd_ = -1;
  bool open_ = false;
};

struct KnownRow {
  std::int64_t size_bytes;
  std::int64_t modified_at;
  bool sizes_known;  // size and time are integers
  bool present;
};

FileEntry entry_for(const std::string& path, std::string_view name, const struct stat& info) {
  FileEntry entry;
  entry.path = path;
  entry.filename = name;
  entry.extension = extension_of(name);
  entry.size_bytes = static_cast<std::uint64_t>(info.st_size);
  entry.modified_at = info.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(info.st_mtim.tv_sec);
  return entry;
}

// path holds the folder's path on entry and again on return; names are appended to
// it and cut off again, so the walk builds no path text it does not keep.
void walk_direct(std::string& path, std::vector<FileEntry>& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  // fdopendir takes over fd only when it succeeds, so here it still has to be closed by hand;
  // otherwise closedir closes it.
  if (!dir) {
    ::close(fd);
    return;
  }
  const std::size_t folder_length = path.size();
  // Keeps a root of / from giving paths such as //etc.
  const bool needs_slash = path.empty() || path.back() != '/';
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == ".." || name.empty()) continue;
    if (d->d_type == DT_LNK || !is_valid_utf8(name)) continue;
    // Some file systems report no type; those entries go on to the metadata lookup below.
    if (d->d_type != DT_UNKNOWN && d->d_type != DT_REG && d->d_type != DT_DIR) continue;
    if (needs_slash) path += '/';
    path += name;
    if (d->d_type == DT_DIR) {
      walk_direct(path, out);
    } else {
      struct stat info;
      // As links are not followed, one that came as DT_UNKNOWN is neither folder nor regular file
      // here and is left out, as DT_LNK is above.
      if (::fstatat(::dirfd(dir), d->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(info.st_mode))
          walk_direct(path, out);
        else if (S_ISREG(info.st_mode))
          out.push_back(entry_for(path, name, info));
      }
    }
    path.resize(folder_length);
  }
  ::closedir(dir);
}

}  // namespace

std::vector<FileEntry> collect_files_direct(const std::string& root) {
  struct stat info;
  if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return collect_files(root);
  std::vector<FileEntry> out;
  std::string path = root;
  walk_direct(path, out);
  return out;
}

Status sweep_by_folder_handle(CatalogueConnection& db) {
  FolderLookup lookup;
  return sweep_with(db, [&](const std::string& path) { return lookup.exists(path); });
}

Status sweep_skipping_walked(CatalogueConnection& db, const std::vector<FileEntry>& walked) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(walked.size());
  for (const FileEntry& e : walked) seen.insert(e.path);  // walked paths need no normalizing on this system
  // The set is asked first and spares the lookup. A path missing from it is looked up, not
  // flagged, so a difference in spelling costs time but gives no wrong flag.
  return sweep_with(db, [&](const std::string& path) { return seen.count(path) > 0 || stat_succeeds(path); });
}

Status index_changed_only(CatalogueConnection& db, const std::vector<FileEntry>& entries) {
  std::unordered_map<std::string, KnownRow> known;
  {
    auto rows = Statement::prepare(db, "SELECT path, size_bytes, modified_at, deleted FROM files");
    if (!rows) return std::unexpected(rows.error());
    while (true) {
      auto row = rows->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      auto path = rows->read_text(0);
      if (!path) return std::unexpected(path.error());
      auto size = rows->read_int64(1);
      auto time = rows->read_int64(2);
      auto deleted = rows->read_int64(3);
      // A value that cannot be read clears sizes_known or present, and the entry then goes to the
      // upserter instead of being skipped.
      known.emplace(std::move(*path),
                    KnownRow{size ? *size : 0, time ? *time : 0, size && time, deleted && *deleted == 0});
    }
  }
  auto upserter = FileUpserter::prepare(db);
  if (!upserter) return std::unexpected(upserter.error());
  for (const FileEntry& e : entries) {
    const auto it = known.find(normalize_path(e.path));
    // A row flagged deleted is not skipped even when size and time match: its file has been listed
    // again, so the upserter has to see it.
    if (it != known.end() && it->second.present && it->second.sizes_known &&
        it->second.size_bytes == static_cast<std::int64_t>(e.size_bytes) && it->second.modified_at == e.modified_at) {
      continue;  // the upsert would leave this row unwritten
    }
    if (auto written = upserter->upsert(e); !written) return written;
  }
  return {};
}

}  // namespace bench

}  // namespace shelvora
