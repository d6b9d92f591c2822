#include "app/jobs/archives/archive_reading.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "app/jobs/archives/archive_listing.h"
#include "app/jobs/archives/archive_names.h"
#include "database/archive_entries.h"

namespace shelvora {

namespace {

// A batch is written when it holds this many archives or entries, or has waited
// this long: few commits for many small archives, and a stop or a crash loses little.
constexpr std::size_t kBatchArchives = 256;
constexpr std::size_t kBatchEntries = 50'000;
constexpr auto kBatchWait = std::chrono::seconds(2);

class Batch {
 public:
  explicit Batch(CatalogueConnection& db) : db_(&db) {}
  Status add(ArchiveEntries listed) {
    if (archives_.empty()) started_ = std::chrono::steady_clock::now();
    entries_ += listed.entries.size();
    archives_.push_back(std::move(listed));
    if (archives_.size() >= kBatchArchives || entries_ >= kBatchEntries ||
        std::chrono::steady_clock::now() - started_ >= kBatchWait) {
      return write();
    }
    return {};
  }
  Status write() {
    Status written = record_archive_entries(*db_, archives_);
    archives_.clear();
    entries_ = 0;
    return written;
  }

 private:
  CatalogueConnection* db_;
  std::vector<ArchiveEntries> archives_;
  std::size_t entries_ = 0;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

Result<bool> read_unlisted_archives(CatalogueConnection& db, EventSink& sink, const std::atomic<bool>& stop_requested,
                                    const FileList& walked, const std::vector<std::size_t>& rewritten) {
  if (!archives_can_be_read()) return false;
  std::vector<ArchiveCandidate> candidates;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    if (!is_listed_archive(walked[i].filename)) continue;
    candidates.push_back({walked.path(i), std::binary_search(rewritten.begin(), rewritten.end(), i)});
  }
  if (candidates.empty()) return false;
  auto unlisted = find_archives_to_list(db, candidates);
  if (!unlisted) return std::unexpected(unlisted.error());

  Batch batch(db);
  const std::size_t n = unlisted->size();
  for (std::size_t i = 0; i < n; ++i) {
    if (stop_requested.load()) {
      if (auto written = batch.write(); !written) return std::unexpected(written.error());
      return true;
    }
    auto sent = emit_count(sink, "Reading archives " + std::to_string(i + 1) + " / " + std::to_string(n));
    if (!sent) return std::unexpected(sent.error());
    UnlistedArchive& archive = (*unlisted)[i];
    ArchiveListing listing = list_archive_file(archive.path, stop_requested);
    const bool finished = listing.end != ArchiveEnd::stopped && listing.end != ArchiveEnd::unopened;
    if (auto added = batch.add(ArchiveEntries{std::move(archive), std::move(listing.entries), finished}); !added) {
      return std::unexpected(added.error());
    }
    if (listing.end == ArchiveEnd::stopped) {
      if (auto written = batch.write(); !written) return std::unexpected(written.error());
      return true;
    }
  }
  if (auto written = batch.write(); !written) return std::unexpected(written.error());
  return false;
}

}  // namespace shelvora
