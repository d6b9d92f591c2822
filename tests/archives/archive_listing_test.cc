#include "app/jobs/archives/archive_listing.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/jobs/archives/archive_names.h"
#include "tests/archives/archive_files.h"
#include "tests/support/sandbox.h"
#include "tests/support/system_texts.h"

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
    EXPECT_EQ(described(listing), (std::vector<std::string>{"docs/deep/empty.bin 0", "docs/guide.md 12", "readme.txt 5",
                                                            "Ünïcødé/日本.txt 10"}))
        << archive_ending(form);
  }
}

// A cut archive gives at most the entries before the cut, under their own names (a
// zip read without its central directory may take its links for files, whose sizes
// it learns only there), or nothing when too little is left to know the format.
TEST(ArchiveListing, CutArchivesGiveTheEntriesBeforeTheCut) {
  const std::vector<std::string> names = {"readme.txt", "docs/guide.md", "docs/deep/empty.bin", "link",
                                          "Ünïcødé/日本.txt"};
  for (ArchiveForm form : kAllForms) {
    const std::string bytes = archive_bytes(form, kTree);
    for (const std::size_t kept : {std::size_t{0}, std::size_t{10}}) {
      const ArchiveListing listing = list_archive_bytes(as_bytes(bytes.substr(0, kept)), kNoStop);
      EXPECT_EQ(end_name(listing.end), std::string("damaged")) << archive_ending(form) << " cut to " << kept;
      EXPECT_TRUE(listing.entries.empty()) << archive_ending(form) << " cut to " << kept;
    }
    for (const std::size_t kept : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
      const ArchiveListing listing = list_archive_bytes(as_bytes(bytes.substr(0, kept)), kNoStop);
      for (const ArchiveEntry& entry : listing.entries) {
        EXPECT_NE(std::find(names.begin(), names.end(), entry.path), names.end())
            << archive_ending(form) << " cut to " << kept << ": " << entry.path;
      }
    }
  }
}

// Every single-bit flip of every byte: each listing ends (a loop would meet the
// test's time limit) with a handful of entries at most (a flipped name or size may
// differ from the original).
TEST(ArchiveListing, EveryBitFlipEndsSoonWithFewEntries) {
  for (ArchiveForm form : {ArchiveForm::zip, ArchiveForm::seven_zip, ArchiveForm::tar_gz, ArchiveForm::tar_xz,
                           ArchiveForm::tar_zst, ArchiveForm::cpio}) {
    const std::string bytes = archive_bytes(form, kTree);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::string flipped = bytes;
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << (i % 8)));
      const ArchiveListing listing = list_archive_bytes(as_bytes(flipped), kNoStop);
      ASSERT_LE(listing.entries.size(), kTree.size()) << archive_ending(form) << " byte " << i;
    }
  }
}

TEST(ArchiveListing, FilesThatAreNoArchiveOfAKnownFormatHaveNoEntries) {
  Sandbox sandbox;
  sandbox.write_file("notes.zip", "just some text, named like an archive\n");
  sandbox.write_file("empty.tar", "");
  const std::string gzip_of_text = [] {
    // A compressed file that holds no tar: the bytes of a .gz of a text.
    std::string tar_gz = archive_bytes(ArchiveForm::tar_gz, {file_entry("a", "b")});
    return tar_gz.substr(0, 10) + std::string(40, 'x');
  }();
  sandbox.write_file("text.tar.gz", gzip_of_text);
  for (const char* name : {"notes.zip", "empty.tar", "text.tar.gz"}) {
    const ArchiveListing listing = list_archive_file((sandbox.dir() / name).string(), kNoStop);
    EXPECT_EQ(end_name(listing.end), std::string("damaged")) << name;
    EXPECT_TRUE(listing.entries.empty()) << name;
    EXPECT_FALSE(listing.problem.empty()) << name;
  }
  const ArchiveListing missing = list_archive_file((sandbox.dir() / "gone.zip").string(), kNoStop);
  EXPECT_EQ(end_name(missing.end), std::string("unopened"));
  EXPECT_EQ(missing.problem, missing_file_text());
}

// A small compressed tar that unpacks to far more than it holds: the bytes unpacked
// to walk past its contents are bounded, and the entries before the bound are kept.
TEST(ArchiveListing, ACompressionBombStopsAtTheUnpackedBytesBound) {
  Sandbox sandbox;
  const fs::path bomb = sandbox.dir() / "bomb.tar.gz";
  write_archive_file(bomb, ArchiveForm::tar_gz,
                     {file_entry("first.txt", "1"),
                      {"zeros.bin", "", Kind::file, std::uint64_t{256} << 20},
                      file_entry("after.txt", "2")});
  EXPECT_LT(fs::file_size(bomb), 1u << 20);

  ArchiveLimits limits;
  limits.max_unpacked_bytes = 64 << 20;
  const ArchiveListing capped = list_archive_file(bomb.string(), kNoStop, limits);
  EXPECT_EQ(end_name(capped.end), std::string("too_many_bytes"));
  EXPECT_EQ(described(capped), (std::vector<std::string>{"first.txt 1", "zeros.bin 268435456"}));

  const ArchiveListing whole = list_archive_file(bomb.string(), kNoStop);
  EXPECT_EQ(end_name(whole.end), std::string("complete"));
  EXPECT_EQ(whole.entries.size(), 3u);
}

TEST(ArchiveListing, TwoHundredThousandEntriesAreListedAndTheEntryBoundHolds) {
  std::vector<FixtureEntry> many;
  for (int i = 0; i < 200'000; ++i) many.push_back(file_entry("f/" + std::to_string(i), ""));
  for (ArchiveForm form : {ArchiveForm::zip, ArchiveForm::tar_gz}) {
    const std::string bytes = archive_bytes(form, many);
    const ArchiveListing all = list_archive_bytes(as_bytes(bytes), kNoStop);
    EXPECT_EQ(end_name(all.end), std::string("complete")) << archive_ending(form);
    ASSERT_EQ(all.entries.size(), 200'000u) << archive_ending(form);
    EXPECT_EQ(all.entries.back().path, "f/199999");

    ArchiveLimits limits;
    limits.max_entries = 1000;
    const ArchiveListing capped = list_archive_bytes(as_bytes(bytes), kNoStop, limits);
    EXPECT_EQ(end_name(capped.end), std::string("too_many_entries")) << archive_ending(form);
    ASSERT_EQ(capped.entries.size(), 1000u) << archive_ending(form);
    EXPECT_EQ(capped.entries.back().path, "f/999");
  }
}

TEST(ArchiveListing, AStopOrTheTimeBoundEndsALongListingWithWhatWasRead) {
  Sandbox sandbox;
  const fs::path slow = sandbox.dir() / "slow.tar.zst";
  write_archive_file(slow, ArchiveForm::tar_zst,
                     {file_entry("first.txt", "1"), {"zeros.bin", "", Kind::file, std::uint64_t{4} << 30}});
  ArchiveLimits no_byte_bound;
  no_byte_bound.max_unpacked_bytes = std::uint64_t{1} << 40;

  // Unpacking 4 GiB to walk past zeros.bin takes far longer than the 50 ms after
  // which the stop or the time bound comes, so an end other than theirs means one was
  // not seen inside the archive. How far the listing got by then depends on the
  // machine's speed: what was read is a beginning of the whole list.
  const std::vector<std::string> whole{"first.txt 1", "zeros.bin 4294967296"};
  const auto a_beginning_of_the_whole = [&](const ArchiveListing& listing) {
    const std::vector<std::string> read = described(listing);
    return read.size() <= whole.size() && std::equal(read.begin(), read.end(), whole.begin());
  };
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.store(true);
  });
  const ArchiveListing stopped = list_archive_file(slow.string(), stop, no_byte_bound);
  stopper.join();
  EXPECT_EQ(end_name(stopped.end), std::string("stopped"));
  EXPECT_TRUE(a_beginning_of_the_whole(stopped)) << testing::PrintToString(described(stopped));

  ArchiveLimits short_time = no_byte_bound;
  short_time.max_time = std::chrono::milliseconds(50);
  const ArchiveListing timed = list_archive_file(slow.string(), kNoStop, short_time);
  EXPECT_EQ(end_name(timed.end), std::string("too_long"));
  EXPECT_TRUE(a_beginning_of_the_whole(timed)) << testing::PrintToString(described(timed));

  const std::atomic<bool> stopped_before{true};
  EXPECT_EQ(end_name(list_archive_file(slow.string(), stopped_before).end), std::string("stopped"));
}

TEST(ArchiveNames, ArchivesAreKnownByTheirEndingInAnyCase) {
  for (const char* name : {"a.zip", "B.ZIP", "c.7z", "d.rar", "e.tar", "f.tar.gz", "g.tgz", "h.tar.bz2", "i.tbz2",
                           "j.tar.xz", "k.txz", "l.tar.zst", "m.iso", "n.cab", "o.Tar.Gz"}) {
    EXPECT_TRUE(is_listed_archive(name)) << name;
  }
  for (const char* name : {"report.docx", "sheet.xlsx", "talk.pptx", "text.odt", "calc.ods", "show.odp", "book.epub",
                           "lib.jar", "app.apk", "notes.gz", "data.xz", "zip", ".zip", "a.zip.part", "tar"}) {
    EXPECT_FALSE(is_listed_archive(name)) << name;
  }
}

}  // namespace shelvora
