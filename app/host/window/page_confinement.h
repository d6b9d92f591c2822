#pragma once
// Keeps the web view on Shelvora's own page: navigation of any frame away from
// shelvora://app/ is refused (a link to an outside page does nothing), so is every
// new window, downloads are cancelled, and the page loads nothing from outside:
// only its own files and the data: and blob: URLs it makes itself. Main thread only.

#include <webkit2/webkit2.h>

#include <functional>

namespace shelvora {

// allow_blank lets about:blank through, which a WebDriver session starts from.
// ready runs once the rules hold, before which the view must load nothing.
void confine_to_page(WebKitWebView* view, bool allow_blank, std::function<void()> ready);

}  // namespace shelvora
