// A build made without libarchive (SHELVORA_READ_ARCHIVES off, as on Windows for
// now): archives are not read, and the scan does not try.
#include "app/jobs/archives/archive_listing.h"

namespace shelvora {

namespace {

ArchiveListing not_built() {
  return ArchiveListing{{}, ArchiveEnd::unopened, "this build of Shelvora does not read archives"};
}

}  // namespace

bool archives_can_be_read() { return false; }

ArchiveListing list_archive_file(std::string_view, const std::atomic<bool>&, const ArchiveLimits&) {
  return not_built();
}

ArchiveListing list_archive_bytes(std::span<const std::uint8_t>, const std::atomic<bool>&, const ArchiveLimits&) {
  return not_built();
}

}  // namespace shelvora
