#pragma once
// Serves the embedded page on shelvora://app/ to the web views of a context.
// Main thread only.

#include <webkit2/webkit2.h>

namespace shelvora {

// Registers the scheme (secure, CORS-enabled) with the context; call before the
// first view of the context loads anything.
void serve_page(WebKitWebContext* context);

}  // namespace shelvora
