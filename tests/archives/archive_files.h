#pragma once
// Writes real archives with libarchive's writer, for the tests, the fuzzer's seeds
// and the benchmark.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shelvora {

enum class ArchiveForm { zip, seven_zip, tar, tar_gz, tar_bz2, tar_xz, tar_zst, iso, cpio };

// The form's usual file name ending ("zip", "tar.gz", ...).
const char* archive_ending(ArchiveForm form);

struct FixtureEntry {
  enum class Kind { file, folder, symlink };
  std::string name;      // as stored: bytes, not checked as UTF-8
  std::string contents;  // a file's bytes, or a link's target
  Kind kind = Kind::file;
  std::uint64_t zeros = 0;  // for a file: this many zero bytes after contents
};

inline FixtureEntry file_entry(std::string name, std::string contents) {
  return {std::move(name), std::move(contents)};
}
inline FixtureEntry folder_entry(std::string name) { return {std::move(name), {}, FixtureEntry::Kind::folder}; }

// The archive's bytes; throws std::runtime_error with the writer's text when it
// refuses something (a test that lets it through fails with that text).
std::string archive_bytes(ArchiveForm form, const std::vector<FixtureEntry>& entries);
void write_archive_file(const std::filesystem::path& path, ArchiveForm form, const std::vector<FixtureEntry>& entries);

}  // namespace shelvora
