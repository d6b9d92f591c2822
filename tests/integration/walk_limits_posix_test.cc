// The walk at the machine's limits: trees deeper than any stack, a descriptor limit
// far below the tree's depth, and descriptors that run out for a while.

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/jobs/walk_posix.h"
#include "base/disk_path_posix.h"
#include "tests/integration/catalogue_helpers.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace fs = std::filesystem;

namespace {

// A chain of folders named "d", made and removed one level at a time so that no
// long path is ever opened; files are written at the levels asked for.
class FolderChain {
 public:
  FolderChain(const fs::path& base, int levels, int file_every) : base_(base), levels_(levels) {
    FileDescriptor folder(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string path = base.string();
    for (int level = 1; level <= levels; ++level) {
      EXPECT_EQ(::mkdirat(folder.get(), "d", 0700), 0);
      folder = FileDescriptor(::openat(folder.get(), "d", O_PATH | O_DIRECTORY | O_CLOEXEC));
      path += "/d";
      if (level % file_every == 0 || level == levels) {
        FileDescriptor(::openat(folder.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        files_.push_back(path + "/f");
      }
    }
  }
  // Down to the bottom, then up through "..", removing each level's file and folder.
  ~FolderChain() {
    FileDescriptor folder(::open(base_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int level = 1; level <= levels_; ++level)
      folder = FileDescriptor(::openat(folder.get(), "d", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int level = levels_; level >= 1; --level) {
      ::unlinkat(folder.get(), "f", 0);
      folder = FileDescriptor(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      ::unlinkat(folder.get(), "d", AT_REMOVEDIR);
    }
  }
  const std::vector<std::string>& files() const { return files_; }

 private:
  fs::path base_;
  int levels_;
  std::vector<std::string> files_;
};

// Runs the walk on a thread with a small stack, as a deep recursion would overflow.
std::vector<std::string> walk_on_small_stack(const std::string& root) {
  std::vector<std::string> found;
  struct Job {
    const std::string* root;
    std::vector<std::string>* found;
  } job{&root, &found};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        auto* j = static_cast<Job*>(argument);
        *j->found = paths_of(collect_files(*j->root));
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(started, 0);
  if (started == 0) pthread_join(thread, nullptr);
  return found;
}

// Lowers the soft descriptor limit for one test.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// Folders nested `levels` deep, with a side folder holding a file at every level:
// a walk that keeps each parent open while its side folder waits needs one
// descriptor per level.
fs::path nested_with_side_folders(const Sandbox& sandbox, int levels) {
  const fs::path root = sandbox.dir() / "nested";
  fs::path at = root;
  for (int level = 0; level < levels; ++level) {
    fs::create_directories(at / "side");
    std::ofstream(at / "side" / "s.txt") << "s";
    std::ofstream(at / "here.txt") << "h";
    at /= "down";
  }
  fs::create_directories(at);
  return root;
}

}  // namespace

// SHELVORA_DEEP_LEVELS raises the depth by hand (100000 in scripts/stress). On
// tmpfs where there is one: a disk's file system takes half a minute to remove
// such a chain.
TEST(Walk, WalksAChainDeeperThanAnyStackOnASmallOne) {
  Sandbox sandbox;
  std::string base = (sandbox.dir() / "chain-XXXXXX").string();
  if (::access("/dev/shm", W_OK) == 0) base = "/dev/shm/shelvora-chain-XXXXXX";
  ASSERT_TRUE(::mkdtemp(base.data()));
  const char* levels_setting = std::getenv("SHELVORA_DEEP_LEVELS");
  const int levels = levels_setting && *levels_setting ? std::atoi(levels_setting) : 20000;
  {
    const FolderChain chain(base, levels, 5000);
    std::vector<std::string> found = walk_on_small_stack(base + "/d");
    std::ranges::sort(found);  // each level lists its file and its folder in either order
    std::vector<std::string> expected = chain.files();
    std::ranges::sort(expected);
    EXPECT_EQ(found, expected);
  }
  ::rmdir(base.c_str());
}

TEST(Walk, FindsEveryFileUnderADescriptorLimitFarBelowTheDepth) {
  Sandbox sandbox;
  const fs::path root = nested_with_side_folders(sandbox, 300);
  const std::vector<std::string> expected = paths_of(collect_files(root.string()));
  ASSERT_EQ(expected.size(), 600u);
  const DescriptorLimit limit(64);
  for (unsigned helpers : {0u, 3u}) {
    const WalkResult walk = collect_files_with_helpers(root.string(), nullptr, helpers);
    EXPECT_FALSE(walk.failure.has_value()) << *walk.failure;
    EXPECT_EQ(paths_of(walk.files), expected) << helpers << " helpers";
  }
}

// Descriptors that run out for a while are waited for: no folder is taken for
// unreadable and left out.
TEST(Walk, WaitsWhileTheProcessHasNoDescriptorLeft) {
  Sandbox sandbox;
  const fs::path root = nested_with_side_folders(sandbox, 20);
  const std::vector<std::string> expected = paths_of(collect_files(root.string()));
  const DescriptorLimit limit(64);
  // No thread is started while none is left: the sanitizers' runtime needs some.
  std::vector<int> hogged;
  std::atomic<bool> all_taken{false};
  std::thread freeing([&] {
    while (!all_taken.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int fd : hogged) ::close(fd);
  });
  while (true) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    hogged.push_back(fd);
  }
  const int error = errno;
  all_taken = true;
  const WalkResult walk = collect_files_with_helpers(root.string(), nullptr, 0);
  freeing.join();
  ASSERT_EQ(error, EMFILE);
  EXPECT_FALSE(walk.failure.has_value()) << *walk.failure;
  EXPECT_EQ(paths_of(walk.files), expected);
}

}  // namespace shelvora
