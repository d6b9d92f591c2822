#pragma once
// Opening a picture file for a decoder. The open never waits (a pipe or device put
// where a picture was would block a plain open for ever), only a regular file is
// accepted, checked on the open file, and the decoder reads from that same
// file, so a file swapped after the check is never read. Errors carry the
// operating system's text.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/error.h"
#include "base/regular_file.h"

namespace shelvora {

struct SourceFile {
  FilePtr file;  // buffered in large blocks (decoders read in small pieces)
  std::uint64_t size_bytes = 0;
};

Result<SourceFile> open_source_file(const std::filesystem::path& path);

// The rest of the file, for decoders that need the complete stream in memory.
Result<std::vector<std::uint8_t>> read_source_file(std::FILE* file);

}  // namespace shelvora
