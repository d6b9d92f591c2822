#include "app/host/window/context_menu.h"

namespace shelvora {

namespace {

bool is_editing_item(WebKitContextMenuItem* item) {
  const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  return action == WEBKIT_CONTEXT_MENU_ACTION_CUT || action == WEBKIT_CONTEXT_MENU_ACTION_COPY ||
         action == WEBKIT_CONTEXT_MENU_ACTION_PASTE || action == WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  const bool show = keep_editing_items(menu, webkit_hit_test_result_context_is_editable(hit));
  return show ? FALSE : TRUE;  // TRUE: handled, nothing is shown
}

}  // namespace

bool keep_editing_items(WebKitContextMenu* menu, bool editable) {
  if (!editable) return false;
  // Removing an item changes the menu's own list: walk a copy.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* entry = items; entry; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    if (!is_editing_item(item)) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);

  // Select All stands apart from the clipboard items, as in GTK's own text boxes.
  const guint count = webkit_context_menu_get_n_items(menu);
  for (guint i = 1; i < count; ++i) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL) {
      webkit_context_menu_insert(menu, webkit_context_menu_item_new_separator(), static_cast<gint>(i));
      break;
    }
  }
  return count > 0;
}

void limit_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace shelvora
