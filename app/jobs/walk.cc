#include "app/jobs/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <sys/stat.h>

#include "base/disk_path.h"
#include "base/unicode_text.h"
#include "base/utf8.h"

namespace shelvora {

namespace {

struct Item {
  std::string name;
  bool is_folder = false;
  struct stat info {};
};

std::int64_t seconds_since_epoch(const struct stat& info) {
  return info.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string last_component(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

FileEntry make_entry(std::string path, std::string filename, const struct stat& info) {
  FileEntry entry;
  entry.extension = extension_of(filename);
  entry.path = std::move(path);
  entry.filename = std::move(filename);
  entry.size_bytes = static_cast<std::uint64_t>(info.st_size);
  entry.modified_at = seconds_since_epoch(info);
  return entry;
}

// Lists one open folder: its regular files and subfolders with their metadata,
// taken relative to the folder without following links.
std::vector<Item> list_folder(DIR* dir) {
  std::vector<Item> items;
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == ".." || name.empty()) continue;
    if (d->d_type == DT_LNK || !is_valid_utf8(name)) continue;
    if (d->d_type != DT_UNKNOWN && d->d_type != DT_REG && d->d_type != DT_DIR) continue;
    Item item;
    item.name = name;
    if (::fstatat(::dirfd(dir), d->d_name, &item.info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(item.info.st_mode)) {
      item.is_folder = true;
    } else if (!S_ISREG(item.info.st_mode)) {
      continue;
    }
    items.push_back(std::move(item));
  }
  return items;
}

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// Walks the open folder whose path is `path`. Each subfolder is opened relative to
// its parent, never by its full path, so folders whose path is longer than the
// system's limit are walked too; the price is one open descriptor per level of
// the tree being walked. The stop request is read before each folder.
void walk_folder(FileDescriptor folder, const std::string& path, const std::atomic<bool>* stop_requested,
                 WalkResult& out) {
  if (stop_requested && stop_requested->load()) {
    out.stopped = true;
    return;
  }
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(folder.get()));
  if (!dir) return;
  folder.release();  // the DIR owns it now
  for (Item& item : list_folder(dir.get())) {
    std::string item_path = join(path, item.name);
    if (!item.is_folder) {
      out.files.push_back(make_entry(std::move(item_path), std::move(item.name), item.info));
      continue;
    }
    // O_NOFOLLOW: a folder swapped for a link since it was listed is not entered.
    FileDescriptor child(
        ::openat(::dirfd(dir.get()), item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child) walk_folder(std::move(child), item_path, stop_requested, out);
    if (out.stopped) return;
  }
}

WalkResult walk_tree(const std::string& root, const std::atomic<bool>* stop_requested) {
  WalkResult out;
  // The root is followed if it is a link. A root holding a NUL names no folder.
  struct stat info;
  if (!stat_disk_path(root, info)) return out;
  if (S_ISDIR(info.st_mode)) {
    FileDescriptor folder = open_disk_path(root, O_RDONLY | O_DIRECTORY);
    if (folder) walk_folder(std::move(folder), root, stop_requested, out);
  } else if (S_ISREG(info.st_mode)) {
    std::string name = last_component(root);
    if (!name.empty() && is_valid_utf8(name)) out.files.push_back(make_entry(root, std::move(name), info));
  }
  return out;
}

}  // namespace

std::optional<std::string> extension_of(std::string_view filename) {
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return lower_full(filename.substr(dot + 1));
}

std::vector<FileEntry> collect_files(const std::string& root) { return walk_tree(root, nullptr).files; }

WalkResult collect_files(const std::string& root, const std::atomic<bool>& stop_requested) {
  return walk_tree(root, &stop_requested);
}

}  // namespace shelvora
