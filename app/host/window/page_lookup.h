#pragma once
// Which embedded file answers a request path, and with which MIME type. Pure
// functions: the scheme handler supplies the question "is this file embedded?".

#include <functional>
#include <string>
#include <string_view>

namespace shelvora {

// The request's path as the file is named: "%20" in the address is a space in the
// name. An empty or missing path is "/"; a path with a broken escape or one whose
// decoding would hold a NUL is kept as it came.
std::string decode_request_path(const char* raw);

// Tries the path as given, then with ".html" appended, then followed by
// "/index.html"; anything else gets "/index.html", so every path yields the page.
std::string resolve_page_path(std::string_view path, const std::function<bool(const std::string&)>& is_embedded);

// The Content-Type to serve a file with, chosen by its extension (case-insensitive).
// Scripts must be a JavaScript type, or WebKit refuses to run the page's modules.
// Unknown extensions get "application/octet-stream".
std::string_view mime_type_for(std::string_view path);

}  // namespace shelvora
