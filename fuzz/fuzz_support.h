#pragma once
// What the fuzz targets share: a broken promise ends the run with its text (libFuzzer
// keeps the input), and a private folder for a target's files, in memory where
// /dev/shm exists, removed when the target exits.

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_support {

inline void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::abort();
  }
}

inline const std::filesystem::path& private_folder();

inline void remove_private_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(private_folder(), ignored);
}

// Made on the first call; later calls give the same folder.
inline const std::filesystem::path& private_folder() {
  namespace fs = std::filesystem;
  static const fs::path made = [] {
    std::string pattern = (fs::exists("/dev/shm") ? "/dev/shm/" : fs::temp_directory_path().string() + "/") +
                          program_invocation_short_name + ".XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "no temporary folder");
    return fs::path(pattern);
  }();
  // Registered once the path exists, so it runs before the path is destroyed.
  static const bool removed_at_exit = std::atexit(remove_private_folder) == 0;
  (void)removed_at_exit;
  return made;
}

}  // namespace fuzz_support
