// The window's answer to WebKit's context menus: nothing outside text boxes,
// and in a text box only Cut, Copy, Paste and Select All. The menus are built
// the way WebKit fills them, from its own items.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include <gtest/gtest.h>

#include "app/host/window/context_menu.h"

namespace shelvora {

namespace {

using Action = WebKitContextMenuAction;

// The items WebKit offers on a page, in a text box and on a link or a picture.
const std::vector<Action> kBrowserItems = {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
                                           WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                                           WEBKIT_CONTEXT_MENU_ACTION_STOP,
                                           WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
                                           WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                                           WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
                                           WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT};
// Thirteen entries, of which the text box test expects five back: Cut, Copy, Paste, the first
// separator and Select All. Delete stands right before that separator and the second separator
// right after Select All, so the list also covers a dropped neighbour and a separator left with
// nothing to divide.
const std::vector<Action> kTextBoxItems = {WEBKIT_CONTEXT_MENU_ACTION_CUT,
                                           WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                           WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                                           WEBKIT_CONTEXT_MENU_ACTION_DELETE,
                                           WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,  // a separator
                                           WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
                                           WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
                                           WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
                                           WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
                                           WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
                                           WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
                                           WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
                                           WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT};

// Builds a menu in the order of the list, with NO_ACTION standing for a separator. The caller owns
// the returned reference and must unref it; the items come with floating references that the menu
// takes over on append, so they need no unref here.
WebKitContextMenu* menu_of(const std::vector<Action>& actions) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (Action action : actions)
    webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  return menu;
}

// The reverse of menu_of: WebKit reports NO_ACTION as the stock action of a separator, so a list
// put through both functions comes back equal and separators can be compared like other items.
std::vector<Action> actions_of(WebKitContextMenu* menu) {
  std::vector<Action> actions;
  // The list still belongs to the menu, so it is walked but not freed.
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
    actions.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
  return actions;
}

class ContextMenu : public testing::Test {
 protected:
  // Runs once before the suite's tests. Unlike gtk_init, gtk_init_check returns false without a
  // display instead of ending the program, so the failure can carry a message.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (with_display.sh)"; }
};

TEST_F(ContextMenu, OutsideTextBoxesNothingIsShown) {
  // Being editable decides alone: even the list holding Cut, Copy and Paste is refused, and so is
  // an empty menu.
  for (const auto& items : {kBrowserItems, kTextBoxItems, std::vector<Action>{}}) {
    WebKitContextMenu* menu = menu_of(items);
    EXPECT_FALSE(keep_editing_items(menu, /*editable=*/false));
    g_object_unref(menu);
  }
}

TEST_F(ContextMenu, ATextBoxKeepsOnlyItsEditingItems) {
  WebKitContextMenu* menu = menu_of(kTextBoxItems);
  EXPECT_TRUE(keep_editing_items(menu, /*editable=*/true));
  // Order counts in this comparison, and a separator left over at the end would fail it.
  EXPECT_EQ(actions_of(menu), (std::vector<Action>{WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                                   WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                                                   WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,  // separator
                                                   WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
  g_object_unref(menu);
}

TEST_F(ContextMenu, ATextBoxMenuWithoutEditingItemsIsNotShown) {
  WebKitContextMenu* menu = menu_of(kBrowserItems);
  EXPECT_FALSE(keep_editing_items(menu, /*editable=*/true));
  // Besides the refusal, the seven browser items must be gone from the menu itself.
  EXPECT_EQ(webkit_context_menu_get_n_items(menu), 0u);
  g_object_unref(menu);
}

}  // namespace

}  // namespace shelvora
