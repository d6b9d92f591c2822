#include "app/jobs/walk.h"

#include <fcntl.h>

#include <algorithm>
#include <sys/stat.h>
#include <thread>

#include "app/jobs/folder_tree.h"
#include "base/unicode_text.h"
#include "base/utf8.h"

namespace shelvora {

namespace {

std::string last_component(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

void add_entry(FileList& out, std::string_view path, std::string_view filename, std::uint64_t size_bytes,
               std::int64_t modified_at) {
  const std::optional<std::string> extension = extension_of(filename);
  out.add(FileEntryView(path, filename, extension ? std::optional<std::string_view>(*extension) : std::nullopt,
                        size_bytes, modified_at));
}

// Takes the listed folder whose path is in `path` into the list, depth first, and
// frees its listing once taken. `path` is restored before returning.
bool take_folder(FolderTree& tree, FolderTree::Folder& folder, std::string& path, WalkResult& out) {
  if (!tree.wait_listed(folder)) return false;
  const std::size_t length = path.size();
  if (path.empty() || path.back() != '/') path += '/';
  const std::size_t name_start = path.size();
  for (FolderTree::Item& item : folder.items) {
    path.resize(name_start);
    path += item.name;
    if (!item.folder) {
      add_entry(out.files, path, item.name, item.size_bytes, item.modified_at);
    } else if (!take_folder(tree, *item.folder, path, out)) {
      path.resize(length);
      return false;
    }
  }
  folder.items = std::vector<FolderTree::Item>();
  path.resize(length);
  return true;
}

// The listing runs on every core: the walking thread lists too while it waits.
unsigned helpers_for_every_core() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1; }

}  // namespace

WalkResult collect_files_with_helpers(const std::string& root, const std::atomic<bool>* stop_requested,
                                      unsigned helpers) {
  WalkResult out;
  // The root is followed if it is a link. A root holding a NUL names no folder.
  struct stat info;
  if (!stat_disk_path(root, info)) return out;
  if (S_ISDIR(info.st_mode)) {
    FileDescriptor folder = open_disk_path(root, O_RDONLY | O_DIRECTORY);
    if (!folder) return out;
    FolderTree tree(std::move(folder), stop_requested, helpers);
    std::string path = root;
    out.stopped = !take_folder(tree, tree.root(), path, out);
  } else if (S_ISREG(info.st_mode)) {
    const std::string name = last_component(root);
    if (!name.empty() && is_valid_utf8(name)) {
      add_entry(out.files, root, name, static_cast<std::uint64_t>(info.st_size), modified_seconds(info));
    }
  }
  return out;
}

std::optional<std::string> extension_of(std::string_view filename) {
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return lower_full(filename.substr(dot + 1));
}

FileList collect_files(const std::string& root) {
  return collect_files_with_helpers(root, nullptr, helpers_for_every_core()).files;
}

WalkResult collect_files(const std::string& root, const std::atomic<bool>& stop_requested) {
  return collect_files_with_helpers(root, &stop_requested, helpers_for_every_core());
}

}  // namespace shelvora
