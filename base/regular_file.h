#pragma once
// Reading files that must be regular files. The open never waits (a pipe or a
// device put where a file was would block a plain open for ever), and what was
// opened is checked on the open file, so a file swapped after a check by name is
// never read. Paths of any length are reached.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace shelvora {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct RegularFile {
  FilePtr file;                  // opened for reading in binary mode
  std::uint64_t size_bytes = 0;  // at the time of opening
};

// Whether a symbolic link (on Windows, any reparse point) as the path's last
// component is followed. Files the program keeps for itself are opened with refuse:
// a link put in their place must not make it read a file elsewhere.
enum class LastLink { follow, refuse };

// Fails with the operating system's text, or "not a regular file".
Result<RegularFile> open_regular_file(std::string_view path, LastLink last_link = LastLink::follow);

// Moves the file's position as fseek does (SEEK_SET, SEEK_CUR, SEEK_END), with
// offsets past 2 GiB on every system; the new position, or -1 on failure.
std::int64_t seek_file(std::FILE* file, std::int64_t offset, int whence);

// The whole file, or nothing when it cannot be opened or read, is not a regular
// file, or holds more than max_bytes.
std::optional<std::string> read_regular_file(std::string_view path, std::uint64_t max_bytes,
                                             LastLink last_link = LastLink::follow);

}  // namespace shelvora
