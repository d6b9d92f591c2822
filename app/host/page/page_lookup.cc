/*
 * Works out what to serve for an address: its path, the decoded form of that path, the embedded
 * file that matches it and the MIME type. The functions share no state. The path cut from an
 * address is a view into the caller's text, so that text must outlive it.
 */
#include "app/host/page/page_lookup.h"

#include <array>
#include <optional>
#include <utility>

#include "app/host/page/page_origin.h"

namespace shelvora {

namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::string decode_request_path(std::string_view raw) {
  if (raw.empty()) return "/";
  std::string decoded;
  decoded.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      decoded += raw[i];
      continue;
    }
    // Both digits must lie inside the text. In "/a%2" the percent sign is at 2 and the size is 4,
    // so 2 + 2 < 4 fails and the path is returned undecoded.
    const auto high = i + 2 < raw.size() ? hex_digit(raw[i + 1]) : std::nullopt;
    const auto low = i + 2 < raw.size() ? hex_digit(raw[i + 2]) : std::nullopt;
    if (!high || !low || (*high == 0 && *low == 0)) return std::string(raw);
    // Each escape gives one byte, so a UTF-8 letter takes several: %C3%A9 yields 12 * 16 + 3 =
    // 195, then 10 * 16 + 9 = 169.
    decoded += static_cast<char>(*high * 16 + *low);
    i += 2;
  }
  return decoded;
}

std::string decode_request_path(const char* raw) {
  return decode_request_path(raw != nullptr ? std::string_view(raw) : std::string_view());
}

std::string_view request_path_on_origin(std::string_view uri, std::string_view origin) {
  // An empty origin would match every address, and size() - 1 below would wrap around.
  if (origin.empty() || !is_on_origin(uri, origin)) return {};
  uri.remove_prefix(origin.size() - 1);  // keep the origin's closing "/"
  // Without a query or fragment the search gives npos, and substr keeps the whole rest.
  return uri.substr(0, uri.find_first_of("?#"));
}

std::string resolve_page_path(std::string_view path, const std::function<bool(const std::string&)>& is_embedded) {
  const std::string as_given(path);
  // For "/" the candidates are "/", "/.html" and "//index.html"; if none is embedded, the fallback
  // answers.
  for (const std::string& candidate : {as_given, as_given + ".html", as_given + "/index.html"})
    if (is_embedded(candidate)) return candidate;
  // Returned without asking is_embedded, so a caller must still handle a failed lookup.
  return "/index.html";
}

namespace {

// The suffix must be lower case: only the text is folded, and only A to Z, whatever the locale.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".gif", "image/gif"},
    {".ico", "image/x-icon"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".wasm", "application/wasm"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".txt", "text/plain; charset=utf-8"},
}};

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  // The dot belongs to each extension, so "a.mjs" does not end in ".js" and the table's order does
  // not matter.
  for (const auto& [extension, type] : kTypes)
    if (ends_with_ignoring_case(path, extension)) return type;
  return "application/octet-stream";
}

}  // namespace shelvora
