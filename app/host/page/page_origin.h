#pragma once
// Where the window's page lives, on each host, and which addresses belong to it.

#include <string_view>

namespace shelvora {

// WebKit: a private scheme that only this program serves.
inline constexpr const char* kPageScheme = "shelvora";
inline constexpr std::string_view kPageOrigin = "shelvora://app/";
inline constexpr const char* kPageUrl = "shelvora://app/index.html";

// WebView2: an https host name under .example (reserved, never on the internet)
// that only the window's resource handler answers. A scheme of our own would need
// environment options the window otherwise does without.
inline constexpr std::string_view kWebView2PageOrigin = "https://app.shelvora.example/";

// True for every address on the origin (given with its closing "/"): nothing may
// stand between the host name and the path, not a port, not "@other.host".
inline bool is_on_origin(std::string_view uri, std::string_view origin) { return uri.starts_with(origin); }

// True for every address on the page's own origin, shelvora://app/.
inline bool is_page_uri(const char* uri) { return uri != nullptr && is_on_origin(uri, kPageOrigin); }

}  // namespace shelvora
