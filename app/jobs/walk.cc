#include "app/jobs/walk.h"

#include <fcntl.h>

#include <algorithm>
#include <sys/stat.h>
#include <thread>

#include "app/jobs/folder_tree.h"
#include "base/os_error.h"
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

// Takes the listed tree into the list, depth first, each folder's listing freed once
// taken. The folders being taken are kept on a stack of our own, so a tree of any
// depth is walked. False when the walk ended early.
bool take_tree(FolderTree& tree, std::string path, WalkResult& out) {
  struct Taking {
    FolderTree::Folder* folder;
    std::size_t next_item;
    std::size_t path_length;  // of the folder's path with its closing slash
  };
  std::vector<Taking> taking;
  auto enter = [&](FolderTree::Folder& folder) {
    if (!tree.wait_listed(folder)) return false;
    if (path.empty() || path.back() != '/') path += '/';
    taking.push_back(Taking{&folder, 0, path.size()});
    return true;
  };
  if (!enter(tree.root())) return false;
  while (!taking.empty()) {
    Taking& top = taking.back();
    if (top.next_item == top.folder->items.size()) {
      top.folder->items = std::vector<FolderTree::Item>();
      taking.pop_back();
      continue;
    }
    FolderTree::Item& item = top.folder->items[top.next_item++];
    path.resize(top.path_length);
    path += item.name;
    if (!item.folder) {
      add_entry(out.files, path, item.name, item.size_bytes, item.modified_at);
    } else if (!enter(*item.folder)) {
      return false;
    }
  }
  return true;
}

// The listing runs on every core: the walking thread lists too while it waits.
unsigned helpers_for_every_core() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1; }

}  // namespace

WalkResult collect_files_with_helpers(const std::string& root, const std::atomic<bool>* stop_requested,
                                      unsigned helpers, std::size_t kept_folders) {
  WalkResult out;
  // The root is followed if it is a link. A root holding a NUL names no folder.
  struct stat info;
  if (!stat_disk_path(root, info)) return out;
  if (S_ISDIR(info.st_mode)) {
    FileDescriptor folder = open_when_resources_allow([&] { return open_disk_path(root, O_RDONLY | O_DIRECTORY); },
                                                      [] {}, stop_requested);
    if (!folder) {
      if (short_of_resources(errno)) out.failure = os_error_text(errno);
      return out;
    }
    FolderTree tree(std::move(folder), stop_requested, helpers, kept_folders);
    if (!take_tree(tree, root, out)) {
      if (tree.failure()) {
        out.failure = os_error_text(*tree.failure());
      } else {
        out.stopped = true;
      }
    }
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
