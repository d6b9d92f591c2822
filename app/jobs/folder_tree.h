#pragma once
// A folder tree listed on several threads and read back in walk order. Each folder
// is listed exactly once, by whichever thread takes it first, so its items keep the
// order the file system lists them in; the reader takes the folders depth first, a
// folder before its contents, helping with the listing while it waits.

#include <dirent.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "base/disk_path.h"

namespace shelvora {

// The last-write time in whole seconds since 1970, fractions cut off; 0 before 1970.
std::int64_t modified_seconds(const struct stat& info);

class FolderTree {
 public:
  struct Folder;
  // A regular file or a subfolder, with the metadata the listing gave.
  struct Item {
    std::string name;
    std::unique_ptr<Folder> folder;  // set for a subfolder
    std::uint64_t size_bytes = 0;
    std::int64_t modified_at = 0;  // seconds since 1970, 0 before it
  };
  struct Folder {
    std::vector<Item> items;  // what could be listed, in listing order
    bool listed = false;      // guarded by the tree's mutex
  };

  // Starts `helpers` threads listing the tree under the open folder `root`. The stop
  // request is read before each folder is listed.
  FolderTree(FileDescriptor root, const std::atomic<bool>* stop_requested, unsigned helpers);
  ~FolderTree();
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  Folder& root() { return root_; }
  // Waits until the folder is listed, listing folders meanwhile. False when a stop
  // request ended the walk first. Rethrows what a helper thread failed with.
  bool wait_listed(Folder& folder);

 private:
  struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
  };
  // A folder waiting to be listed, opened relative to its parent, which stays open
  // while any of its subfolders waits; the root comes open.
  struct Task {
    Folder* folder;
    std::shared_ptr<DIR> parent;
    std::string name;
    FileDescriptor opened;
  };

  void help();
  // Lists the task's folder outside the lock and publishes it under the lock.
  void list(Task task, std::unique_lock<std::mutex>& lock);

  const std::atomic<bool>* stop_requested_;
  Folder root_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Task> pending_;  // a stack: the next folder in walk order is on top
  bool abandoned_ = false;     // a stop request or a failure ended the walk
  bool over_ = false;          // the reader is done; helpers leave
  std::exception_ptr failure_;
  std::vector<std::thread> helpers_;
};

}  // namespace shelvora
