/*
 * Checks the text helpers that names, searches and messages pass through: lower-casing and
 * trimming for a search, finding faulty UTF-8, writing JSON and encoding Base64. Most tests walk a
 * table of inputs and expected outputs and print the input when a row fails. The JSON test has no
 * expected texts and takes the library's own dump as the reference.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/json.h"
#include "base/unicode_text.h"
#include "base/utf8.h"
#include "database/connection.h"

namespace shelvora {

TEST(SearchText, TrimsUnicodeWhiteSpaceAndLowerCasesInFull) {
  // Here a sigma that ends a word becomes ς, unlike in lower_for_search below.
  const std::pair<std::string, std::string> cases[] = {
      {"  Cat  ", "cat"},     {"\u00a0\u2003Ä\u3000", "ä"},  // no-break, em and ideographic spaces
      {"ΟΔΟΣ", "οδος"},                                      // final sigma at the end of a word
      {"ΣΑΣ ΣΑΣ", "σας σας"}, {"İ", "i\u0307"},              // full mapping: two code points
      {"\t\n", ""},           {"a b", "a b"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(prepare_search_text(input), expected) << input;
}

// Both sides of a search: lowered in full, the final sigma as σ whichever side ends a
// word there ("ΟΔΟΣ" typed alone, "ΟΔΟΣ.txt" stored).
TEST(SearchText, LowersForASearchWithOneSigma) {
  const std::pair<std::string, std::string> cases[] = {
      {"ΟΔΟΣ", "οδοσ"},
      {"ΟΔΟΣ.txt", "οδοσ.txt"},
      {"οδός", "οδόσ"},
      {"ΣΑΣ ΣΑΣ", "σασ σασ"},
      {"İstanbul", "i\u0307stanbul"},
      {"STRAẞE", "straße"},
      {"ԵՐԵՎԱՆ", "երեվան"},
      {"МОСКВА", "москва"},
      {"\U00010414", "\U0001043C"},
      {"100% A_B\\", "100% a_b\\"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(lower_for_search(input), expected) << input;
  // The fragment form trims as well as lowers, and still writes the last sigma as σ.
  EXPECT_EQ(prepare_search_fragment("  ΟΔΟΣ "), "οδοσ");
}

TEST(Utf8Fault, DescribesTheFirstBadSequence) {
  EXPECT_EQ(utf8_fault("plain ä"), std::nullopt);
  // The index counts bytes from zero: two good bytes come before the bad one.
  EXPECT_EQ(utf8_fault("ab\xff"), "invalid utf-8 sequence of 1 bytes from index 2");
  // The lead byte lacks its trail byte. The bracket is not part of the fault, so the length is 1.
  EXPECT_EQ(utf8_fault("\xc3("), "invalid utf-8 sequence of 1 bytes from index 0");
}

TEST(JsonText, WritesWhatTheLibraryWritesByteForByte) {
  // The numbers include the lowest signed and the highest unsigned 64-bit value. The lowest is
  // written as a subtraction because its digits without the sign do not fit a long long.
  const Json cases[] = {
      nullptr,
      true,
      0,
      -9223372036854775807LL - 1,
      18446744073709551615ULL,
      1.5,
      -0.0,
      1e300,
      "",
      "data:image/jpeg;base64,/9j/4AAQSkZJRg==",
      "quote \" backslash \\ slash / tab \t newline \n nul " + std::string(1, '\0') + " del \x7f",
      "päth \u2028 \U0001F600",
      std::string("not UTF-8 \xff\xc3 end"),
      Json::array(),
      Json::object(),
      Json::parse(R"([{"b":1,"a":[null,"x",{"\u00e9\"":false}]},[],{}])"),
      Json{{"path", "/a/b.jpg"}, {"extension", nullptr}, {"size_bytes", 12}, {"thumbnail_path", "data:x"}},
  };
  for (const Json& value : cases) {
    // The replace handler makes dump write U+FFFD for bad bytes, where its default handler would
    // throw on the string that is not UTF-8.
    EXPECT_EQ(json_text(value), value.dump(-1, ' ', false, Json::error_handler_t::replace)) << value.type_name();
  }
}

TEST(Base64, EncodesWithPadding) {
  // The last input needs its length of 3, or the string would end at the zero byte. FF FE 00
  // splits into the 6-bit values 63, 63, 56 and 0, which gives "//4A" without padding.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(base64_encode(input), expected) << input;
}

}  // namespace shelvora
