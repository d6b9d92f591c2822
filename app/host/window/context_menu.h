#pragma once
// The web view's own context menu (Back, Forward, Reload, ...) belongs to a
// browser: Reload would wipe the screen. Right-click shows no menu, except in a
// text box, where the editing items stay: Cut, Copy, Paste and Select All.
// The page's own right-click handling is untouched. Main thread only.

#include <webkit2/webkit2.h>

namespace shelvora {

void limit_context_menu(WebKitWebView* view);

// Leaves only the editing items in menu when the click hit a text box.
// Returns whether a menu is left to show.
bool keep_editing_items(WebKitContextMenu* menu, bool editable);

}  // namespace shelvora
