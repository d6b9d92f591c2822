#include "app/jobs/walk.h"

#include <fcntl.h>

#include <cerrno>

#include "app/jobs/folder_tree.h"
#include "app/jobs/walked_file.h"
#include "base/disk_path.h"
#include "base/os_error.h"
#include "base/utf8.h"

namespace shelvora {

namespace {

std::string last_component(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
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
      add_walked_file(out.files, path, item.name, item.size_bytes, item.modified_at);
    } else if (!enter(*item.folder)) {
      return false;
    }
  }
  return true;
}

}  // namespace

WalkResult collect_files_with_helpers(const std::string& root, const std::atomic<bool>* stop_requested,
                                      unsigned helpers, std::size_t kept_folders) {
  WalkResult out;
  // The root is followed if it is a link. A root holding a NUL names no folder.
  const std::optional<DiskEntry> found = look_up_disk_path(root);
  if (!found) return out;
  if (found->kind == DiskEntry::Kind::folder) {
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
  } else if (found->kind == DiskEntry::Kind::file) {
    const std::string name = last_component(root);
    if (!name.empty() && is_valid_utf8(name)) {
      add_walked_file(out.files, root, name, found->size_bytes, found->modified_at);
    }
  }
  return out;
}

}  // namespace shelvora
