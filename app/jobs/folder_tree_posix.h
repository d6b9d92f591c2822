#pragma once
// A folder tree listed on several threads and read back in walk order. Each folder
// is listed exactly once, by whichever thread takes it first, so its items keep the
// order the file system lists them in; the reader takes the folders depth first, a
// folder before its contents, helping with the listing while it waits.
//
// Open descriptors stay bounded whatever the tree's depth or width: a listed folder
// is kept open only while some of its subfolders wait to be opened, and only up to a
// share of the process's limit; a subfolder whose parent was closed is reached by
// its names from the nearest ancestor still open. Opening waits and retries while
// the process or the system is short of descriptors or memory.

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/disk_path_posix.h"

namespace shelvora {

// Whether an open failed for want of descriptors or memory, not for the file's sake.
bool short_of_resources(int error);

// Calls open until it succeeds or fails for another reason than short_of_resources,
// pausing a little longer each time, up to some seconds in all or a stop request;
// make_room is called before each pause. errno tells the last failure.
FileDescriptor open_when_resources_allow(const std::function<FileDescriptor()>& open,
                                         const std::function<void()>& make_room,
                                         const std::atomic<bool>* stop_requested);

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
    // The rest is guarded by the tree's mutex.
    bool listed = false;
    Folder* parent = nullptr;           // null for the root
    const std::string* name = nullptr;  // in the parent's items, which outlive this folder's listing
    FileDescriptor kept;                // open while subfolders wait to be opened through it
    std::size_t unopened_subfolders = 0;
    unsigned pinned = 0;  // threads opening a folder below through `kept`
    std::list<Folder*>::iterator kept_at;
  };

  // Starts `helpers` threads listing the tree under the open folder `root`. The stop
  // request is read before each folder is listed. `kept_limit` bounds the folders
  // held open at once (0: a share of the process's descriptor limit).
  FolderTree(FileDescriptor root, const std::atomic<bool>* stop_requested, unsigned helpers,
             std::size_t kept_limit = 0);
  // Frees a tree of any depth without recursing.
  ~FolderTree();
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  Folder& root() { return root_; }
  // Waits until the folder is listed, listing folders meanwhile. False when the walk
  // ended first: a stop request, or a folder that could not be opened for want of
  // descriptors or memory even after waiting (then failure() says why). Rethrows
  // what a helper thread failed with.
  bool wait_listed(Folder& folder);
  // The errno that ended the walk, if a lack of resources did.
  std::optional<int> failure() const { return resource_failure_; }

 private:
  void help();
  // Lists the folder outside the lock and publishes it under the lock.
  void list(Folder* folder, std::unique_lock<std::mutex>& lock);
  // Opens the folder for listing, from its nearest open ancestor; called unlocked.
  FileDescriptor open_folder(Folder& folder, std::unique_lock<std::mutex>& lock);
  // openat that waits and retries while descriptors or memory run short, giving
  // back the folders held open first. Called unlocked.
  FileDescriptor open_at(int at, const std::string& name, int flags, std::unique_lock<std::mutex>& lock);
  // Keeps the folder's descriptor for its subfolders, closing the longest-kept
  // unpinned one beyond the limit. Under the lock.
  void keep(Folder& folder, FileDescriptor descriptor);
  // Closes a kept folder once nothing waits to be opened through it. Under the lock.
  void release_if_done(Folder& folder);
  void close_kept(Folder& folder);
  // Closes every kept folder not in use. Under the lock.
  void give_back_kept();

  const std::atomic<bool>* stop_requested_;
  std::size_t kept_limit_;
  Folder root_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Folder*> pending_;  // a stack: the next folder in walk order is on top
  std::list<Folder*> kept_;       // folders holding a descriptor, longest kept first
  bool abandoned_ = false;        // a stop request or a failure ended the walk
  bool over_ = false;             // the reader is done; helpers leave
  std::exception_ptr failure_;
  std::optional<int> resource_failure_;
  std::vector<std::thread> helpers_;
};

}  // namespace shelvora
