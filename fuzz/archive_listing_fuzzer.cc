// The archive listing over any bytes, for every format it reads: each input ends
// within the bounds given (a reader that repeats itself ends at the bound on reads
// without progress, the entry bound or the time bound), and every entry has a
// non-empty name in valid UTF-8 and no negative size.

#include <cstdint>

#include "app/jobs/archives/archive_listing.h"
#include "base/utf8.h"
#include "fuzz/fuzz_support.h"

using namespace shelvora;
using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::atomic<bool> no_stop{false};
  ArchiveLimits limits;
  limits.max_entries = 20'000;
  limits.max_unpacked_bytes = 64 << 20;
  limits.max_time = std::chrono::seconds(20);
  const ArchiveListing listing = list_archive_bytes({data, size}, no_stop, limits);
  check(listing.end != ArchiveEnd::unopened && listing.end != ArchiveEnd::stopped, "an end bytes cannot have");
  check(listing.entries.size() <= limits.max_entries, "more entries than the bound");
  check(listing.end != ArchiveEnd::complete || listing.problem.empty(), "a complete listing with a problem");
  for (const ArchiveEntry& entry : listing.entries) {
    check(!entry.path.empty(), "an entry without a name");
    check(is_valid_utf8(entry.path), "a name that is not UTF-8");
    check(!entry.size_bytes || *entry.size_bytes >= 0, "a negative size");
  }
  return 0;
}
