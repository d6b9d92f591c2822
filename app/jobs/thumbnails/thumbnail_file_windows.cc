/*
 * Saves a thumbnail on Windows by way of the part file: create it, write all the bytes, close it,
 * rename it onto the target. Once the part file is open, it is closed on every path and any
 * failure deletes it. The first error is the one the caller gets.
 */
#include <windows.h>

#include "app/jobs/thumbnails/thumbnail_file.h"
#include "base/os_error.h"
#include "base/path_text.h"
#include "base/wide_text_windows.h"

namespace shelvora {

namespace {

Status write_all(HANDLE file, std::span<const std::uint8_t> bytes) {
  // A name can also open a device or a pipe; this refuses it before any byte is written.
  if (GetFileType(file) != FILE_TYPE_DISK) return fail("not a regular file");
  std::size_t written = 0;
  while (written < bytes.size()) {
    DWORD step = 0;
    // WriteFile counts in a 32-bit DWORD, so one call is given at most 1 GiB: 2.5 GiB takes at
    // least three calls.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    if (!WriteFile(file, bytes.data() + written, want, &step, nullptr)) return fail(last_os_error_text());
    written += step;
  }
  return {};
}

}  // namespace

Status write_thumbnail_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const std::wstring wide = extended_length_path(utf8_from_path(target));
  if (wide.empty()) return fail(last_os_error_text());
  const std::wstring part = extended_length_path(utf8_from_path(thumbnail_part_path(target)));
  if (part.empty()) return fail(last_os_error_text());
  // Whatever stands at the part name (left by a run that ended mid-write) is replaced.
  HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(last_os_error_text());
  Status outcome = write_all(file, bytes);
  // Closing can report what writing did not (a quota, a network disk).
  if (!CloseHandle(file) && outcome) outcome = fail(last_os_error_text());
  // The rename waits for a successful close, so a late write error leaves the old target in place.
  if (outcome && !MoveFileExW(part.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    outcome = fail(last_os_error_text());
  }
  if (!outcome) DeleteFileW(part.c_str());
  return outcome;
}

void remove_thumbnail_file(const std::filesystem::path& target) {
  const std::wstring wide = extended_length_path(utf8_from_path(target));
  if (!wide.empty()) DeleteFileW(wide.c_str());
}

}  // namespace shelvora
