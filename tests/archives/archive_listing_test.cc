#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/jobs/archives/archive_listing.h"
#include "app/jobs/archives/archive_names.h"
#include "tests/archives/archive_files.h"
#include "tests/support/sandbox.h"

namespace shelvora {

namespace {

namespace fs = std::filesystem;
using Kind = FixtureEntry::Kind;

std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// "path size" per entry, sorted: an ISO image keeps its own order.
std::vector<std::string> described(const ArchiveListing& listing) {
  std::vector<std::string> out;
  for (const ArchiveEntry& e : listing.entries) {
    out.push_back(e.path + " " + (e.size_bytes ? std::to_string(*e.size_bytes) : "?"));
  }
  std::sort(out.begin(), out.end());
  return out;
}

const char* end_name(ArchiveEnd end) {
  switch (end) {
    case ArchiveEnd::complete: return "complete";
    case ArchiveEnd::damaged: return "damaged";
    case ArchiveEnd::too_many_entries: return "too_many_entries";
    case ArchiveEnd::too_many_bytes: return "too_many_bytes";
    case ArchiveEnd::too_long: return "too_long";
    case ArchiveEnd::stopped: return "stopped";
    case ArchiveEnd::unopened: return "unopened";
  }
  return "?";
}

const std::atomic<bool> kNoStop{false};

constexpr ArchiveForm kAllForms[] = {ArchiveForm::zip,     ArchiveForm::seven_zip, ArchiveForm::tar,
                                     ArchiveForm::tar_gz,  ArchiveForm::tar_bz2,   ArchiveForm::tar_xz,
                                     ArchiveForm::tar_zst, ArchiveForm::iso,       ArchiveForm::cpio};

// Folders, a link and files at several depths, one named outside ASCII.
const std::vector<FixtureEntry> kTree = {
    folder_entry("docs"),
    file_entry("readme.txt", "hello"),
    file_entry("docs/guide.md", "# the guide\n"),
    file_entry("docs/deep/empty.bin", ""),
    {"link", "readme.txt", Kind::symlink},
    file_entry("Ünïcødé/日本.txt", "utf-8 name"),
};

}  // namespace

TEST(ArchiveListing, ListsTheRegularFilesOfEachFormatWithTheirSizes) {
  for (ArchiveForm form : kAllForms) {
    const ArchiveListing listing = list_archive_bytes(as_bytes(archive_bytes(form, kTree)), kNoStop);
    EXPECT_EQ(end_name(listing.end), std::string("complete")) << archive_ending(form) << ": " << listing.problem;
    EXPECT_EQ(described(listing), (std::vector<std::string>{"docs/deep/empty.bin 0", "docs/guide.md 12",
                                                            "readme.txt 5", "Ünïcødé/日本.txt 10"}))
        << archive_ending(form);
  }
}

}  // namespace shelvora
