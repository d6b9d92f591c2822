/*
 * Walks a tree on POSIX systems. A FolderTree lists the folders with the help of other threads,
 * while the calling thread goes through them depth first by way of TreeLister and fills the
 * result. A root that is a plain file becomes a list of one.
 */
#include "app/jobs/walk_posix.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "app/jobs/folder_tree_posix.h"
#include "app/jobs/walked_file.h"
#include "base/disk_path.h"
#include "base/os_error.h"
#include "base/utf8.h"

namespace shelvora {

namespace {

// Trailing slashes are dropped first: "/a/b/" gives "b", while "/" gives an empty text.
std::string last_component(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// The listing runs on every core: the walking thread lists too while it waits.
unsigned helpers_for_every_core() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1; }

// Folders as the tree lists them, each listing freed once taken.
class TreeLister {
 public:
  using Listing = FolderTree::Folder*;
  explicit TreeLister(FolderTree& tree) : tree_(tree) {}

  std::optional<Listing> list_root() { return listed(&tree_.root()); }
  // Only for an item whose folder pointer is set, which item() reports to the walk.
  std::optional<Listing> list_subfolder(Listing& parent, std::size_t item) {
    return listed(parent->items[item].folder.get());
  }
  std::size_t item_count(const Listing& folder) const { return folder->items.size(); }
  WalkedItem item(const Listing& folder, std::size_t index) const {
    const FolderTree::Item& item = folder->items[index];
    return WalkedItem{item.name, item.folder != nullptr, item.size_bytes, item.modified_at};
  }
  // Assigning a new vector gives the memory back, which clear() would not. The subfolder pointers
  // go with it, so a folder is left only after its subfolders.
  void leave(Listing& folder) { folder->items = std::vector<FolderTree::Item>(); }

 private:
  // No value means the wait failed; the reason stays in the tree, where the caller asks for it
  // after the walk.
  std::optional<Listing> listed(FolderTree::Folder* folder) {
    if (!tree_.wait_listed(*folder)) return std::nullopt;
    return folder;
  }

  // Listings are plain pointers into the tree, so it must outlive this object.
  FolderTree& tree_;
};

}  // namespace

WalkResult collect_files(const std::string& root, const std::atomic<bool>* stop_requested) {
  // Eight cores give three helpers; one core, or a count the system cannot tell (0), gives none.
  return collect_files_with_helpers(root, stop_requested, helpers_for_every_core());
}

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
      // Only a shortage counts as a failure. Any other error, such as a missing permission, gives
      // an empty list, like a root that does not exist.
      if (short_of_resources(errno)) out.failure = os_error_text(errno);
      return out;
    }
    FolderTree tree(std::move(folder), stop_requested, helpers, kept_folders);
    TreeLister lister(tree);
    if (!walk_depth_first(lister, root, '/', out.files)) {
      // A walk that ended early without a recorded failure was stopped by request.
      if (tree.failure()) {
        out.failure = os_error_text(*tree.failure());
      } else {
        out.stopped = true;
      }
    }
  } else if (found->kind == DiskEntry::Kind::file) {
    const std::string name = last_component(root);
    // The same rule as for names inside the tree: one that is not valid UTF-8 is left out.
    if (!name.empty() && is_valid_utf8(name)) {
      add_walked_file(out.files, root, name, found->size_bytes, found->modified_at);
    }
  }
  return out;
}

}  // namespace shelvora
