// Names the archive does not declare in an encoding: on Linux they are taken as
// UTF-8. (On Windows libarchive reads them in the system's code pages instead.)
#include <gtest/gtest.h>

#include "app/jobs/archives/archive_listing.h"
#include "tests/archives/archive_files.h"

namespace shelvora {

namespace {

std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// Names are stored as the archive gives them: UTF-8 when it is, and otherwise the
// bytes with each ill-formed sequence replaced by U+FFFD, whatever they meant in the
// encoding of the system that wrote them.
TEST(ArchiveListing, NamesThatAreNotUtf8KeepTheirValidPartsAndMarkTheRest) {
  struct Case {
    ArchiveForm form;
    std::string stored;
    std::string listed;
  };
  const Case cases[] = {
      {ArchiveForm::tar, "caf\xe9.txt", "caf\uFFFD.txt"},                              // Latin-1
      {ArchiveForm::zip, "\x8e\xe2\xe7\xa5\xe2.txt", "\uFFFD\uFFFD\uFFFD\uFFFD.txt"},  // "Отчет" in cp866
      {ArchiveForm::cpio, "\x93\xfa\x96\x7b.txt", "\uFFFD\uFFFD\uFFFD{.txt"},          // "日本" in Shift JIS
      {ArchiveForm::tar_gz, "ok/\xff\xfe", "ok/\uFFFD\uFFFD"},
      {ArchiveForm::zip, "plain/\xc3\xa9t\xc3\xa9.txt", "plain/été.txt"},  // UTF-8 without the zip's UTF-8 mark
  };
  for (const Case& c : cases) {
    const std::atomic<bool> no_stop{false};
    const ArchiveListing listing =
        list_archive_bytes(as_bytes(archive_bytes(c.form, {file_entry(c.stored, "x")})), no_stop);
    EXPECT_EQ(listing.end, ArchiveEnd::complete) << c.listed;
    ASSERT_EQ(listing.entries.size(), 1u) << c.listed;
    EXPECT_EQ(listing.entries[0].path, c.listed) << archive_ending(c.form);
  }
}

}  // namespace shelvora
