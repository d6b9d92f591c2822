// The text rules against ICU, which the program does not link: every code point
// alone and in the contexts that decide the final sigma, tricky sequences and
// random mixed-script strings (with ill-formed bytes) must come out the same.

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/unicode_properties.h"
#include "base/unicode_text.h"
#include "base/utf8.h"

namespace shelvora {
namespace {

std::string icu_lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
  std::string out;
  u.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// What prepare_search_text did with ICU: trim White_Space on UTF-16, then lower.
std::string icu_prepare_search_text(std::string_view text) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
  std::int32_t begin = 0;
  std::int32_t end = u.length();
  while (begin < end && u_hasBinaryProperty(u.char32At(begin), UCHAR_WHITE_SPACE)) begin = u.moveIndex32(begin, 1);
  while (end > begin) {
    const std::int32_t prev = u.moveIndex32(end, -1);
    if (!u_hasBinaryProperty(u.char32At(prev), UCHAR_WHITE_SPACE)) break;
    end = prev;
  }
  std::string out;
  icu::UnicodeString(u, begin, end - begin).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string utf8_of(char32_t c) {
  std::string out;
  icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(out);
  return out;
}

std::string escaped(std::string_view text) {
  std::string out;
  char hex[5];
  for (const char c : text) {
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

std::string code_point_name(char32_t c) {
  char name[12];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// Counts disagreements and keeps the first few for the failure message.
struct Disagreements {
  int count = 0;
  std::string first;
  void add(std::string what) {
    if (++count <= 10) first += what + "\n";
  }
};

TEST(UnicodeAgainstIcu, TablesAreOfIcusUnicodeVersion) {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  EXPECT_EQ(unicode_tables_version(),
            std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]));
}

// Each code point alone (lower-cased, trimmed, classified) and in the four places
// around a capital sigma that decide whether it is final: looking back and looking
// ahead, a code point that is cased, case-ignorable (both counts as ignorable) or
// neither gives each pair of places its own pair of results.
TEST(UnicodeAgainstIcu, EveryCodePointAloneAndBesideASigma) {
  Disagreements differ;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string s = utf8_of(c);
    const auto compare = [&](const std::string& what, std::string_view ours, std::string_view icu) {
      if (ours != icu) differ.add(code_point_name(c) + " " + what + ": " + escaped(ours) + " vs ICU " + escaped(icu));
    };
    compare("alone", lower_full(s), icu_lower(s));
    for (const std::string& text : {s + "Σ", "Α" + s + "Σ", "ΑΣ" + s, "ΑΣ" + s + "Α"}) {
      compare(escaped(text), lower_full(text), icu_lower(text));
    }
    const std::string framed = s + "X" + s;
    compare("framed", prepare_search_text(framed), icu_prepare_search_text(framed));
    if (is_letter_or_digit(c) != bool(u_isalnum(UChar32(c)))) differ.add(code_point_name(c) + " alnum");
    if (is_white_space(c) != bool(u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE))) {
      differ.add(code_point_name(c) + " White_Space");
    }
  }
  EXPECT_EQ(differ.count, 0) << differ.first;
}

TEST(UnicodeAgainstIcu, FinalSigmaInContext) {
  const std::string cases[] = {
      "ΟΔΟΣ", "Σ", "ΑΣ.", "ΑΣ'Α", "Α'Σ", "ΑΣ ΣΑ ΑΣ",
      "ΑΣ\u0301",      // a combining accent after it is skipped
      "Α\u0301\u0301Σ",  // and before it
      "ΑΣ\u0301Α", "ΣΑ", "1Σ", "ΑΣ1", "AΣ",  // Latin A is cased too
      "ΑΣ\u0345", "\u0345Σ", "Α\u0345Σ",     // ypogegrammeni: both cased and case-ignorable
      "\u01C5Σ",                             // titlecase Dž
      "ΑΣ\U0001D400", "\U00010400Σ",         // cased letters beyond the BMP
      "ΑΣ\xff", "\xffΣ", "Α\xcc\x81Σ", "Α\xcc" "Σ",  // ill-formed bytes are U+FFFD: neither
      "ΑΣΣ", "ΑΣ'Σ'", "ΣΣ",
  };
  for (const std::string& text : cases) EXPECT_EQ(lower_full(text), icu_lower(text)) << escaped(text);
}

// Each ill-formed sequence becomes one U+FFFD: the lead and the trail bytes that
// fit it, never a byte that could start the next sequence.
TEST(UnicodeAgainstIcu, IllFormedUtf8BecomesReplacementCharacters) {
  const std::string r = "\uFFFD";
  const std::pair<std::string, std::string> cases[] = {
      {"\xff", r},
      {"\xc3(", r + "("},
      {"Ä\xc3", "ä" + r},
      {"\xe0\x80\x80", r + r + r},      // overlong: E0 needs A0..BF next
      {"\xed\xa0\x80", r + r + r},      // a surrogate
      {"\xf0\x9f\x98", r},               // cut short
      {"\xf0\x9f\x98Σ", r + "σ"},
      {"\xf4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xc0\xaf", r + r},
      {"\x80\xbf", r + r},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(lower_full(input), expected) << escaped(input);
    EXPECT_EQ(lower_full(input), icu_lower(input)) << escaped(input);
  }
}

// The decoder replaced ICU's U8_NEXT: for every lead and second byte, followed by
// bytes at the edges of the trail ranges, and cut short at each length, both read
// the same code point or fault and stop at the same byte.
TEST(UnicodeAgainstIcu, NextCodePointReadsAsU8Next) {
  const std::uint8_t edges[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2, 0xe0, 0xf0, 0xff};
  Disagreements differ;
  for (int first = 0; first < 0x100; ++first) {
    for (int second = 0; second < 0x100; ++second) {
      for (const std::uint8_t third : edges) {
        for (const std::uint8_t fourth : edges) {
          const char bytes[] = {char(first), char(second), char(third), char(fourth)};
          for (std::size_t length = 1; length <= 4; ++length) {
            const std::string_view text(bytes, length);
            std::size_t ours_end = 0;
            const int ours = next_code_point(text, ours_end);
            std::int32_t icu_end = 0;
            UChar32 icu;
            U8_NEXT(reinterpret_cast<const std::uint8_t*>(bytes), icu_end, std::int32_t(length), icu);
            if ((ours < 0 ? -1 : ours) != (icu < 0 ? -1 : icu) || ours_end != std::size_t(icu_end)) {
              differ.add(escaped(text));
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(differ.count, 0) << differ.first;
}

// Names as they come: scripts with and without case, marks, white space inside
// and around, sigmas, and now and then a stray byte.
TEST(UnicodeAgainstIcu, RandomMixedScriptStrings) {
  const std::pair<char32_t, char32_t> pools[] = {
      {0x20, 0x7e},       {0xa0, 0x24f},      {0x370, 0x3ff},     {0x3a3, 0x3a3},     {0x400, 0x52f},
      {0x531, 0x587},     {0x300, 0x36f},     {0x10a0, 0x10ff},   {0x13a0, 0x13fd},   {0x1e00, 0x1fff},
      {0x2000, 0x206f},   {0x2160, 0x2188},   {0x24b6, 0x24e9},   {0x3000, 0x3003},   {0x4e00, 0x4e80},
      {0xac00, 0xac40},   {0xff21, 0xff5a},   {0x10400, 0x1044f}, {0x1d400, 0x1d4ff}, {0x1f600, 0x1f64f},
      {0x1e900, 0x1e94b}, {0x0130, 0x0130},   {0x27, 0x27},       {0x2e, 0x2e},       {0x9, 0xd},
  };
  std::mt19937 random(20240611);
  Disagreements differ;
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (std::size_t n = random() % 16; n > 0; --n) {
      if (random() % 40 == 0) {
        text.push_back(char(0x80 + random() % 0x80));  // a stray byte: a lone trail or a cut-off lead
        continue;
      }
      const auto& [low, high] = pools[random() % std::size(pools)];
      text += utf8_of(char32_t(low + random() % (high - low + 1)));
    }
    if (lower_full(text) != icu_lower(text)) differ.add("lower " + escaped(text));
    if (prepare_search_text(text) != icu_prepare_search_text(text)) differ.add("prepare " + escaped(text));
  }
  EXPECT_EQ(differ.count, 0) << differ.first;
}

}  // namespace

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

}  // namespace shelvora
