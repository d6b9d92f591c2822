#include "base/utf8.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace shelvora {

int next_code_point(std::string_view text, std::size_t& i) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  // ICU's offsets are 32-bit; longer texts are read in windows that end past i.
  const std::size_t window = std::min<std::size_t>(text.size() - i, 4);
  std::int32_t offset = 0;
  UChar32 c;
  U8_NEXT(s + i, offset, static_cast<std::int32_t>(window), c);
  i += static_cast<std::size_t>(offset);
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
