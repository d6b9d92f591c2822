/*
 * Holds the parts of the walk that need no file system calls: turning a found file into a list
 * entry, and the overloads that forward to the one taking a pointer.
 */
#include "app/jobs/walk.h"

#include "app/jobs/walked_file.h"
#include "base/unicode_text.h"

namespace shelvora {

void add_walked_file(FileList& out, std::string_view path, std::string_view filename, std::uint64_t size_bytes,
                     std::int64_t modified_at) {
  const std::optional<std::string> extension = extension_of(filename);
  // The entry only views the extension, so the string above must live until add returns.
  out.add(FileEntryView(path, filename, extension ? std::optional<std::string_view>(*extension) : std::nullopt,
                        size_bytes, modified_at));
}

std::optional<std::string> extension_of(std::string_view filename) {
  // "a.tar.GZ" gives "gz", ".profile" gives none and "name." gives an empty text.
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return lower_full(filename.substr(dot + 1));
}

// Drops the failure text, so this caller cannot tell an incomplete list from a full one.
FileList collect_files(const std::string& root) { return collect_files(root, nullptr).files; }

WalkResult collect_files(const std::string& root, const std::atomic<bool>& stop_requested) {
  return collect_files(root, &stop_requested);
}

}  // namespace shelvora
