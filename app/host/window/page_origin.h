#pragma once
// Where the window's page lives: a private scheme that only this program serves.

#include <cstring>

namespace shelvora {

inline constexpr const char* kPageScheme = "shelvora";
inline constexpr const char* kPageUrl = "shelvora://app/index.html";

// True for every address on the page's own origin, shelvora://app/.
inline bool is_page_uri(const char* uri) {
  constexpr const char* kPrefix = "shelvora://app/";
  return uri != nullptr && std::strncmp(uri, kPrefix, std::strlen(kPrefix)) == 0;
}

}  // namespace shelvora
