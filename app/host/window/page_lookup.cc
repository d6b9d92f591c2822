#include "app/host/window/page_lookup.h"

#include <glib.h>

#include <array>
#include <utility>

namespace shelvora {

std::string decode_request_path(const char* raw) {
  if (raw == nullptr || *raw == '\0') return "/";
  g_autofree char* decoded = g_uri_unescape_string(raw, nullptr);
  return decoded != nullptr ? decoded : raw;
}

std::string resolve_page_path(std::string_view path, const std::function<bool(const std::string&)>& is_embedded) {
  const std::string as_given(path);
  for (const std::string& candidate : {as_given, as_given + ".html", as_given + "/index.html"})
    if (is_embedded(candidate)) return candidate;
  return "/index.html";
}

namespace {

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
  for (const auto& [extension, type] : kTypes)
    if (ends_with_ignoring_case(path, extension)) return type;
  return "application/octet-stream";
}

}  // namespace shelvora
