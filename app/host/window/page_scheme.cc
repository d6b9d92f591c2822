#include "app/host/window/page_scheme.h"

#include <string>

#include "app/host/window/embedded_files.h"
#include "app/host/page/page_lookup.h"
#include "app/host/page/page_origin.h"

namespace shelvora {

namespace {

void refuse(WebKitURISchemeRequest* request, const char* text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void answer_request(WebKitURISchemeRequest* request, gpointer) {
  if (!is_page_uri(webkit_uri_scheme_request_get_uri(request))) {
    refuse(request, "Shelvora serves nothing outside shelvora://app/");
    return;
  }
  const std::string path =
      resolve_page_path(decode_request_path(webkit_uri_scheme_request_get_path(request)), has_page_file);
  g_autoptr(GBytes) body = page_file(path);
  if (!body) {  // the build refuses a page without index.html, so this is a broken build
    refuse(request, "This copy of Shelvora was built without its page");
    return;
  }
  const std::string type(mime_type_for(path));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Without the header, fetch() on the page would see no Content-Type at all.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership of headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void serve_page(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, answer_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure: the page is a secure context. CORS-enabled: fetch() and module
  // scripts treat the scheme like http(s).
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace shelvora
