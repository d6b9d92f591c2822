#include "app/jobs/walk.h"

#include <algorithm>
#include <thread>

#include "app/jobs/walked_file.h"
#include "base/unicode_text.h"

namespace shelvora {

namespace {

// The listing runs on every core: the walking thread lists too while it waits.
unsigned helpers_for_every_core() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1; }

}  // namespace

void add_walked_file(FileList& out, std::string_view path, std::string_view filename, std::uint64_t size_bytes,
                     std::int64_t modified_at) {
  const std::optional<std::string> extension = extension_of(filename);
  out.add(FileEntryView(path, filename, extension ? std::optional<std::string_view>(*extension) : std::nullopt,
                        size_bytes, modified_at));
}

std::optional<std::string> extension_of(std::string_view filename) {
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return lower_full(filename.substr(dot + 1));
}

FileList collect_files(const std::string& root) {
  return collect_files_with_helpers(root, nullptr, helpers_for_every_core()).files;
}

WalkResult collect_files(const std::string& root, const std::atomic<bool>& stop_requested) {
  return collect_files_with_helpers(root, &stop_requested, helpers_for_every_core());
}

}  // namespace shelvora
