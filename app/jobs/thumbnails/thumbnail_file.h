#pragma once
// The thumbnail files: where each one goes, how its path is recorded, how it is written.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/utf8.h"

namespace shelvora {

// folder/file_<id>.jpg
std::filesystem::path thumbnail_file_path(const std::filesystem::path& folder, std::int64_t id);

// Creates or truncates the file and writes the bytes. Fails with the operating
// system's text.
Status write_thumbnail_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace shelvora
