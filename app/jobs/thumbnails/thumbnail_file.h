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

// Where write_thumbnail_file writes the bytes before they take the target's name:
// folder/file_<id>.jpg.part, in the target's own folder, so the rename stays on one disk.
std::filesystem::path thumbnail_part_path(const std::filesystem::path& target);

// Writes the bytes to the part file (made afresh, whatever stood there) and renames
// it onto the target, replacing any file there: the target is either as it was or
// the whole new thumbnail, never empty or cut short. On any failure (a full disk, a
// folder at the target's name) the part file is removed and the error carries the
// operating system's text.
Status write_thumbnail_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Removes the file at the target's name, if any: a thumbnail written but never
// recorded. Best effort; a file that cannot be removed is left.
void remove_thumbnail_file(const std::filesystem::path& target);

}  // namespace shelvora
