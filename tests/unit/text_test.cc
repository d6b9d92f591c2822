#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/unicode_text.h"
#include "base/utf8.h"
#include "database/connection.h"
#include "database/stored_path.h"

namespace shelvora {

// On Linux "\\?\" is a legal part of a file name, not a Windows path prefix.
TEST(NormalizePath, LeavesLinuxPathsAsTheFileSystemGaveThem) {
  for (const std::string path : {R"(/x\\?\/same.txt)", R"(\\?\/solo.txt)", R"(/a\\?\b\\?\c)", "/home/ann/a.jpg", ""}) {
    EXPECT_EQ(normalize_path(path), path);
  }
}

TEST(SearchText, TrimsUnicodeWhiteSpaceAndLowerCasesInFull) {
  const std::pair<std::string, std::string> cases[] = {
      {"  Cat  ", "cat"},     {"\u00a0\u2003Ä\u3000", "ä"},  // no-break, em and ideographic spaces
      {"ΟΔΟΣ", "οδος"},                                      // final sigma at the end of a word
      {"ΣΑΣ ΣΑΣ", "σας σας"}, {"İ", "i\u0307"},              // full mapping: two code points
      {"\t\n", ""},           {"a b", "a b"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(prepare_search_text(input), expected) << input;
}

TEST(Utf8Fault, DescribesTheFirstBadSequence) {
  EXPECT_EQ(utf8_fault("plain ä"), std::nullopt);
  EXPECT_EQ(utf8_fault("ab\xff"), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(utf8_fault("\xc3("), "invalid utf-8 sequence of 1 bytes from index 0");
}

TEST(Base64, EncodesWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(base64_encode(input), expected) << input;
}

}  // namespace shelvora
