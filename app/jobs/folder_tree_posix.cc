#include "app/jobs/folder_tree_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <linux/magic.h>
#include <ranges>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <system_error>

#include "base/utf8.h"

namespace shelvora {

namespace {

// How long opening a folder waits in all for descriptors or memory to come free
// before the walk gives up with the error, rather than leaving the folder out.
constexpr auto kResourceWait = std::chrono::seconds(10);

// A quarter of the process's descriptor limit, within 4 to 64: the rest stays for
// the catalogue, the window and the other jobs.
std::size_t kept_share_of_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 64;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 4, 64);
}

// Whether the folder lies on a file system that shows the kernel's state as files
// (processes, devices, control groups): no user file lives there, its files change
// as they are read, and some hang or cost much to read. A root that leads there
// through a link (or a folder mounted there) then adds nothing to the catalogue.
bool shows_kernel_state(int folder) {
  struct statfs info {};
  if (::fstatfs(folder, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case EFIVARFS_MAGIC: return true;
    default: return false;
  }
}

// Lists one open folder: its regular files and subfolders with their metadata, taken
// relative to the folder without following links. Links and items whose name is not
// valid UTF-8 are left out, and so is all of a folder that shows the kernel's state.
// The descriptor stays open.
std::vector<FolderTree::Item> list_folder(int folder) {
  if (shows_kernel_state(folder)) return {};
  // Per thread, on the heap: the reader may run on a small stack.
  thread_local std::unique_ptr<char[]> buffer(new char[32768]);
  std::vector<FolderTree::Item> items;
  while (true) {
    const ssize_t length = ::getdents64(folder, buffer.get(), 32768);
    if (length <= 0) break;  // the end, or an error: what was listed stays
    for (ssize_t at = 0; at < length;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer.get() + at);
      at += d->d_reclen;
      const std::string_view name = d->d_name;
      if (name == "." || name == ".." || name.empty()) continue;
      if (d->d_type == DT_LNK || !is_valid_utf8(name)) continue;
      if (d->d_type != DT_UNKNOWN && d->d_type != DT_REG && d->d_type != DT_DIR) continue;
      struct stat info;
      if (::fstatat(folder, d->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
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
  }
  return items;
}

}  // namespace

FileDescriptor open_when_resources_allow(const std::function<FileDescriptor()>& open,
                                         const std::function<void()>& make_room,
                                         const std::atomic<bool>* stop_requested) {
  const auto deadline = std::chrono::steady_clock::now() + kResourceWait;
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    FileDescriptor opened = open();
    const int error = errno;
    if (opened || !short_of_resources(error)) return opened;
    if (std::chrono::steady_clock::now() >= deadline || (stop_requested && stop_requested->load())) {
      errno = error;
      return opened;
    }
    make_room();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

bool short_of_resources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

FolderTree::FolderTree(FileDescriptor root, const std::atomic<bool>* stop_requested, unsigned helpers,
                       std::size_t kept_limit)
    : stop_requested_(stop_requested), kept_limit_(kept_limit ? kept_limit : kept_share_of_limit()) {
  root_.kept = std::move(root);  // held open until the tree goes: every reopening can start there
  pending_.push_back(&root_);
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
  // What a stop left unread is freed a folder at a time: a chain of any depth
  // would overflow the stack if each folder freed the next.
  std::vector<std::unique_ptr<Folder>> unfreed;
  auto detach_subfolders = [&unfreed](Folder& folder) {
    for (Item& item : folder.items) {
      if (item.folder) unfreed.push_back(std::move(item.folder));
    }
    folder.items.clear();
  };
  detach_subfolders(root_);
  while (!unfreed.empty()) {
    std::unique_ptr<Folder> folder = std::move(unfreed.back());
    unfreed.pop_back();
    detach_subfolders(*folder);
  }
}

bool FolderTree::wait_listed(Folder& folder) {
  std::unique_lock lock(mutex_);
  while (!folder.listed && !abandoned_) {
    if (!pending_.empty()) {
      Folder* next = pending_.back();
      pending_.pop_back();
      list(next, lock);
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
    Folder* next = pending_.back();
    pending_.pop_back();
    list(next, lock);
  }
}

void FolderTree::list(Folder* folder, std::unique_lock<std::mutex>& lock) {
  if (stop_requested_ && stop_requested_->load()) {
    abandoned_ = true;
    changed_.notify_all();
    return;
  }
  try {
    FileDescriptor opened = folder == &root_ ? FileDescriptor() : open_folder(*folder, lock);
    const int open_error = errno;
    if (folder != &root_ && !opened && short_of_resources(open_error)) {
      // Not an unreadable folder: the machine ran short. The walk ends with the
      // error instead of leaving the folder's files out in silence.
      if (!(stop_requested_ && stop_requested_->load())) resource_failure_ = open_error;
      abandoned_ = true;
      changed_.notify_all();
      return;
    }
    const int listed_from = folder == &root_ ? root_.kept.get() : opened.get();
    lock.unlock();
    std::vector<Item> items;
    if (listed_from >= 0) items = list_folder(listed_from);
    std::size_t subfolders = 0;
    for (Item& item : items) {
      if (!item.folder) continue;
      item.folder->parent = folder;
      item.folder->name = &item.name;
      ++subfolders;
    }
    lock.lock();
    folder->items = std::move(items);  // the names' addresses move with the buffer
    folder->listed = true;
    if (subfolders > 0 && folder != &root_) {
      folder->unopened_subfolders = subfolders;
      keep(*folder, std::move(opened));
    }
    // Pushed last to first, so the first subfolder, the next one the walk needs, is on top.
    for (Item& item : folder->items | std::views::reverse) {
      if (item.folder) pending_.push_back(item.folder.get());
    }
  } catch (...) {  // out of memory: the walk ends and the reader rethrows it
    if (!lock.owns_lock()) lock.lock();
    failure_ = std::current_exception();
    abandoned_ = true;
  }
  changed_.notify_all();
}

FileDescriptor FolderTree::open_folder(Folder& folder, std::unique_lock<std::mutex>& lock) {
  // The folders from this one up to, not including, the nearest one held open (the
  // root always is); that one is pinned so that nobody closes it meanwhile.
  std::vector<Folder*> chain;
  Folder* from = &folder;
  do {
    chain.push_back(from);
    from = from->parent;
  } while (!from->kept);
  ++from->pinned;
  lock.unlock();

  // Down one name at a time, never through a link: a folder swapped for a link since
  // it was listed is not entered. The folders on the way come open as paths only;
  // the last few stay open to be kept, as the walk comes back up through them next.
  const std::size_t last_few = std::max<std::size_t>(1, kept_limit_ / 2);
  std::deque<std::pair<Folder*, FileDescriptor>> on_the_way;
  int at = from->kept.get();
  bool reached = true;
  for (std::size_t i = chain.size() - 1; i > 0; --i) {
    FileDescriptor next = open_at(at, *chain[i]->name, O_PATH | O_DIRECTORY | O_NOFOLLOW, lock);
    if (!next) {
      reached = false;
      break;
    }
    at = next.get();
    on_the_way.emplace_back(chain[i], std::move(next));
    if (on_the_way.size() > last_few) on_the_way.pop_front();
  }
  FileDescriptor opened;
  if (reached) opened = open_at(at, *folder.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, lock);
  const int open_error = errno;

  lock.lock();
  for (auto& [passed, descriptor] : on_the_way) {
    if (!passed->kept && passed->unopened_subfolders > 0) keep(*passed, std::move(descriptor));
  }
  --from->pinned;
  release_if_done(*from);
  --folder.parent->unopened_subfolders;
  release_if_done(*folder.parent);
  errno = open_error;
  return opened;
}

FileDescriptor FolderTree::open_at(int at, const std::string& name, int flags, std::unique_lock<std::mutex>& lock) {
  return open_when_resources_allow([&] { return FileDescriptor(::openat(at, name.c_str(), flags | O_CLOEXEC)); },
                                   [&] {
                                     lock.lock();
                                     give_back_kept();
                                     lock.unlock();
                                   },
                                   stop_requested_);
}

void FolderTree::keep(Folder& folder, FileDescriptor descriptor) {
  if (!descriptor) return;
  if (kept_.size() >= kept_limit_) {
    const auto unpinned = std::ranges::find_if(kept_, [](const Folder* f) { return f->pinned == 0; });
    if (unpinned == kept_.end()) return;  // all in use: this one is reopened when needed
    close_kept(**unpinned);
  }
  folder.kept = std::move(descriptor);
  folder.kept_at = kept_.insert(kept_.end(), &folder);
}

void FolderTree::release_if_done(Folder& folder) {
  if (folder.parent && folder.kept && folder.unopened_subfolders == 0 && folder.pinned == 0) close_kept(folder);
}

void FolderTree::close_kept(Folder& folder) {
  kept_.erase(folder.kept_at);
  folder.kept = FileDescriptor();
}

void FolderTree::give_back_kept() {
  for (auto it = kept_.begin(); it != kept_.end();) {
    Folder& folder = **it++;
    if (folder.pinned == 0) close_kept(folder);
  }
}

}  // namespace shelvora
