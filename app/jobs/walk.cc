#include "app/jobs/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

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

// Lists one folder: its regular files and subfolders with their metadata, taken
// without following links while the folder is open. Folders that cannot be opened
// give nothing.
std::vector<Item> list_folder(const std::string& folder) {
  std::vector<Item> items;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return items;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return items;
  }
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
  ::closedir(dir);
  return items;
}

void walk_folder(const std::string& folder, std::vector<FileEntry>& out) {
  for (Item& item : list_folder(folder)) {
    std::string path = join(folder, item.name);
    if (item.is_folder) {
      walk_folder(path, out);
    } else {
      out.push_back(make_entry(std::move(path), std::move(item.name), item.info));
    }
  }
}

}  // namespace

std::optional<std::string> extension_of(std::string_view filename) {
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return lower_full(filename.substr(dot + 1));
}

std::vector<FileEntry> collect_files(const std::string& root) {
  std::vector<FileEntry> out;
  struct stat info;
  if (::stat(root.c_str(), &info) != 0) return out;
  if (S_ISDIR(info.st_mode)) {
    walk_folder(root, out);
  } else if (S_ISREG(info.st_mode)) {
    std::string name = last_component(root);
    if (!name.empty() && is_valid_utf8(name)) out.push_back(make_entry(root, std::move(name), info));
  }
  return out;
}

}  // namespace shelvora
