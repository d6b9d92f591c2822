#pragma once
// Opening a picture file for a decoder. Errors carry the operating system's text.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/error.h"

namespace shelvora {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file for buffered reading in large blocks (decoders read in small pieces).
Result<FilePtr> open_source_file(const std::filesystem::path& path);

// The whole file, for decoders that need the complete stream in memory.
Result<std::vector<std::uint8_t>> read_source_file(const std::filesystem::path& path);

}  // namespace shelvora
