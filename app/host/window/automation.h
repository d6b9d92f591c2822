#pragma once
// WebDriver automation of the window, for tests only: built into the test
// executable shelvora-automation, never into the shipped program. It lets
// WebKitWebDriver take over the one view of the window through the control
// channel the driver names in WEBKIT_INSPECTOR_SERVER.

#include <webkit2/webkit2.h>

namespace shelvora {

// The view must have been created controlled by automation.
void allow_automation(WebKitWebView* view);

}  // namespace shelvora
