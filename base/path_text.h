#pragma once
// Paths as UTF-8 text, the form the catalogue and the page use, on every system
// (std::filesystem would otherwise read and write narrow text in the ANSI code
// page on Windows).

#include <filesystem>
#include <string>
#include <string_view>

namespace shelvora {

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string utf8_from_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace shelvora
