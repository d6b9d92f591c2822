#include "base/utf8.h"

#include <cstdint>

namespace shelvora {

int next_code_point(std::string_view text, std::size_t& i) {
  const auto byte_at = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte_at(i++);
  if (lead < 0x80) return lead;
  // The well-formed sequences (Unicode's table 3-7): the lead fixes the number of
  // trail bytes and the range of the first; later ones are 80..BF. Overlong forms,
  // surrogates and values past U+10FFFF are thereby ruled out. A sequence ends at
  // the first byte out of range, which is not consumed.
  int trail_bytes = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  std::int32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail_bytes = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail_bytes = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail_bytes = 3;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int k = 0; k < trail_bytes; ++k) {
    if (i == text.size() || byte_at(i) < low || byte_at(i) > high) return -1;
    c = (c << 6) | (byte_at(i++) & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return c;
}

std::optional<std::string> utf8_fault(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    if (next_code_point(text, i) < 0) {
      return "invalid utf-8 sequence of " + std::to_string(i - start) + " bytes from index " + std::to_string(start);
    }
  }
  return std::nullopt;
}

std::string utf8_text_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t start = i;
    if (next_code_point(bytes, i) < 0) {
      text.append(kReplacement);
    } else {
      text.append(bytes.substr(start, i - start));
    }
  }
  return text;
}

}  // namespace shelvora
