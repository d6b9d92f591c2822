#include "app/jobs/folder_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ranges>
#include <sys/stat.h>
#include <system_error>

#include "base/utf8.h"

namespace shelvora {

namespace {

// Lists one open folder: its regular files and subfolders with their metadata, taken
// relative to the folder without following links. Links and items whose name is not
// valid UTF-8 are left out.
std::vector<FolderTree::Item> list_folder(DIR* dir) {
  std::vector<FolderTree::Item> items;
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == ".." || name.empty()) continue;
    if (d->d_type == DT_LNK || !is_valid_utf8(name)) continue;
    if (d->d_type != DT_UNKNOWN && d->d_type != DT_REG && d->d_type != DT_DIR) continue;
    struct stat info;
    if (::fstatat(::dirfd(dir), d->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FolderTree::Item item;
    if (S_ISDIR(info.st_mode)) {
      item.folder = std::make_unique<FolderTree::Folder>();
    } else if (S_ISREG(info.st_mode)) {
      item.size_bytes = static_cast<std::uint64_t>(info.st_size);
      item.modified_at = modified_seconds(info);
    } else {
      continue;
    }
    item.name = name;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

std::int64_t modified_seconds(const struct stat& info) {
  return info.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

FolderTree::FolderTree(FileDescriptor root, const std::atomic<bool>* stop_requested, unsigned helpers)
    : stop_requested_(stop_requested) {
  pending_.push_back(Task{&root_, nullptr, {}, std::move(root)});
  // A helper that cannot be started leaves its share to the others and the reader.
  try {
    for (unsigned i = 0; i < helpers; ++i) helpers_.emplace_back([this] { help(); });
  } catch (const std::system_error&) {
  }
}

FolderTree::~FolderTree() {
  {
    std::lock_guard lock(mutex_);
    over_ = true;
  }
  changed_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

bool FolderTree::wait_listed(Folder& folder) {
  std::unique_lock lock(mutex_);
  while (!folder.listed && !abandoned_) {
    if (!pending_.empty()) {
      Task task = std::move(pending_.back());
      pending_.pop_back();
      list(std::move(task), lock);
    } else {
      changed_.wait(lock);
    }
  }
  if (failure_) std::rethrow_exception(failure_);
  return folder.listed && !abandoned_;
}

void FolderTree::help() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return over_ || abandoned_ || !pending_.empty(); });
    if (over_ || abandoned_) return;
    Task task = std::move(pending_.back());
    pending_.pop_back();
    list(std::move(task), lock);
  }
}

void FolderTree::list(Task task, std::unique_lock<std::mutex>& lock) {
  if (stop_requested_ && stop_requested_->load()) {
    abandoned_ = true;
    changed_.notify_all();
    return;
  }
  try {
    lock.unlock();
    std::vector<Item> items;
    std::shared_ptr<DIR> dir;
    // O_NOFOLLOW: a folder swapped for a link since it was listed is not entered.
    FileDescriptor folder = task.opened ? std::move(task.opened)
                                        : FileDescriptor(::openat(::dirfd(task.parent.get()), task.name.c_str(),
                                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    task.parent.reset();
    if (folder) {
      dir = std::shared_ptr<DIR>(::fdopendir(folder.get()), DirCloser{});
      if (dir) {
        folder.release();  // the DIR owns it now
        items = list_folder(dir.get());
      }
    }
    lock.lock();
    task.folder->items = std::move(items);
    task.folder->listed = true;
    // Pushed last to first, so the first subfolder, the next one the walk needs, is on top.
    for (Item& item : task.folder->items | std::views::reverse) {
      if (item.folder) pending_.push_back(Task{item.folder.get(), dir, item.name, {}});
    }
  } catch (...) {  // out of memory: the walk ends and the reader rethrows it
    if (!lock.owns_lock()) lock.lock();
    failure_ = std::current_exception();
    abandoned_ = true;
  }
  changed_.notify_all();
}

}  // namespace shelvora
