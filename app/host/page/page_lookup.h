#pragma once
// Which embedded file answers a request, and with which MIME type. Pure
// functions, the same for every host: the host supplies the question "is this
// file embedded?".

#include <functional>
#include <string>
#include <string_view>

namespace shelvora {

// The request's path as the file is named: "%20" in the address is a space in the
// name. An empty or missing path is "/"; a path with a broken escape or one whose
// decoding would hold a NUL is kept as it came.
std::string decode_request_path(std::string_view raw);
std::string decode_request_path(const char* raw);

// The raw path of an address on the origin (given with its closing "/"): from
// the "/" after the host to the query or fragment, if any. Empty when the
// address is not on the origin.
std::string_view request_path_on_origin(std::string_view uri, std::string_view origin);

// Tries the path as given, then with ".html" appended, then followed by
// "/index.html"; anything else gets "/index.html", so every path yields the page.
std::string resolve_page_path(std::string_view path, const std::function<bool(const std::string&)>& is_embedded);

// The Content-Type to serve a file with, chosen by its extension (case-insensitive).
// Scripts must be a JavaScript type, or WebKit refuses to run the page's modules.
// Unknown extensions get "application/octet-stream".
std::string_view mime_type_for(std::string_view path);

}  // namespace shelvora
