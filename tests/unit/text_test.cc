#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <random>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/json.h"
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

// Plain ASCII takes a shortcut past the tables; it must lower exactly as ICU does.
TEST(LowerFull, LowersAsciiAsIcuDoes) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 12, ' ');
    for (char& c : text) c = static_cast<char>(random() % 0x80);
    icu::UnicodeString icu_text = icu::UnicodeString::fromUTF8(text);
    std::string expected;
    icu_text.toLower(icu::Locale::getRoot()).toUTF8String(expected);
    ASSERT_EQ(lower_full(text), expected) << text;
  }
  EXPECT_EQ(lower_full("JPG"), "jpg");
  EXPECT_EQ(lower_full("ÄRGER.Txt"), "ärger.txt");
}

TEST(Utf8Fault, DescribesTheFirstBadSequence) {
  EXPECT_EQ(utf8_fault("plain ä"), std::nullopt);
  EXPECT_EQ(utf8_fault("ab\xff"), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(utf8_fault("\xc3("), "invalid utf-8 sequence of 1 bytes from index 0");
}

TEST(JsonText, WritesWhatTheLibraryWritesByteForByte) {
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
    EXPECT_EQ(json_text(value), value.dump(-1, ' ', false, Json::error_handler_t::replace)) << value.type_name();
  }
}

TEST(Base64, EncodesWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(base64_encode(input), expected) << input;
}

}  // namespace shelvora
