/*
 * Switches off browser features of the web view and hooks its events so that it stays on the
 * page's origin. confine_to_page applies the settings first and gives up if they cannot be had,
 * then registers handlers that answer WebView2 through the event arguments: cancel, mark as
 * handled, or let through. Interfaces that came with later runtimes are asked for one by one and
 * passed over when absent. The handlers capture nothing and share no state, so a recreated web
 * view needs its own call.
 */
#include "app/host/webview2/page_confinement.h"

#include <string>
#include <string_view>
#include <wrl/client.h>

#include "app/host/page/page_origin.h"
#include "app/host/webview2/com_handler.h"
#include "base/wide_text_windows.h"

using Microsoft::WRL::ComPtr;

namespace shelvora {

namespace {

// WebView2 applies most changed settings at the next top-level navigation, so this has to run
// before the page is first navigated to, as on_web_view does.
HRESULT lock_settings(ICoreWebView2* webview) {
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT result = webview->get_Settings(&settings);
  if (FAILED(result)) return result;
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_IsBuiltInErrorPageEnabled(FALSE);
  // The page lays itself out for one size: Ctrl with the wheel or +/- and a pinch
  // on a touchpad leave it as it is.
  settings->put_IsZoomControlEnabled(FALSE);
  // Newer runtimes only; an older one simply lacks the switch.
  if (auto settings3 = query_interface<ICoreWebView2Settings3>(settings.Get(), IID_ICoreWebView2Settings3))
    settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  // Each numbered interface is asked for separately, so a runtime that has this one but not the
  // next still gets these switches.
  if (auto settings4 = query_interface<ICoreWebView2Settings4>(settings.Get(), IID_ICoreWebView2Settings4)) {
    settings4->put_IsPasswordAutosaveEnabled(FALSE);
    settings4->put_IsGeneralAutofillEnabled(FALSE);
  }
  if (auto settings5 = query_interface<ICoreWebView2Settings5>(settings.Get(), IID_ICoreWebView2Settings5))
    settings5->put_IsPinchZoomEnabled(FALSE);
  if (auto settings6 = query_interface<ICoreWebView2Settings6>(settings.Get(), IID_ICoreWebView2Settings6))
    settings6->put_IsSwipeNavigationEnabled(FALSE);
  return S_OK;
}

// Serves top-level and frame navigations alike. An address that cannot be read is cancelled like a
// foreign one; for our own origin the arguments are left untouched, which lets the navigation go
// on.
HRESULT keep_navigation_on_page(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri))) return args->put_Cancel(TRUE);
  const bool ours = is_on_origin(utf8_from_wide(uri), kWebView2PageOrigin);
  // get_Uri hands its string to the caller to free. Only the bool is needed after this.
  CoTaskMemFree(uri);
  return ours ? S_OK : args->put_Cancel(TRUE);
}

// The editing items of a text box's menu, as WebView2 names them.
bool is_editing_item(std::wstring_view name) {
  // These names are identifiers, not the translated labels, so the exact comparison holds in any
  // display language.
  return name == L"cut" || name == L"copy" || name == L"paste" || name == L"selectAll" || name == L"undo" ||
         name == L"redo";
}

// Returning with Handled unset lets WebView2 show its own menu, built from whatever is left in the
// item collection.
HRESULT limit_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  BOOL editable = FALSE;
  // The order of the tests matters: target may be used only once get_ContextMenuTarget has
  // succeeded.
  if (FAILED(args->get_ContextMenuTarget(&target)) || FAILED(target->get_IsEditable(&editable)) || !editable)
    return args->put_Handled(TRUE);  // handled: nothing is shown
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  if (FAILED(args->get_MenuItems(&items))) return args->put_Handled(TRUE);
  UINT32 count = 0;
  items->get_Count(&count);
  // Runs from the last item down, because a removal shifts the items after it. With cut, print,
  // copy: i = 2 keeps copy, i = 1 removes print, i = 0 keeps cut. The test comes before the
  // decrement, so a count of 0 skips the loop.
  for (UINT32 i = count; i-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    LPWSTR name = nullptr;
    if (FAILED(items->GetValueAtIndex(i, &item)) || FAILED(item->get_Name(&name))) continue;
    if (!is_editing_item(name)) items->RemoveValueAtIndex(i);
    CoTaskMemFree(name);
  }
  return S_OK;
}

}  // namespace

HRESULT confine_to_page(ICoreWebView2* webview) {
  HRESULT result = lock_settings(webview);
  if (FAILED(result)) return result;
  // Each registration overwrites the token; none is kept, as the handlers stay for the life of the
  // web view.
  EventRegistrationToken token;
  const auto navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return keep_navigation_on_page(args); });
  webview->add_NavigationStarting(navigation.Get(), &token);
  webview->add_FrameNavigationStarting(navigation.Get(), &token);
  // Handled without a new window being supplied means that nothing opens.
  webview->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); })
          .Get(),
      &token);
  if (auto view4 = query_interface<ICoreWebView2_4>(webview, IID_ICoreWebView2_4)) {
    view4->add_DownloadStarting(
        make_handler<ICoreWebView2DownloadStartingEventHandler>(
            IID_ICoreWebView2DownloadStartingEventHandler,
            [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) { return args->put_Cancel(TRUE); })
            .Get(),
        &token);
  }
  if (auto view11 = query_interface<ICoreWebView2_11>(webview, IID_ICoreWebView2_11)) {
    view11->add_ContextMenuRequested(
        make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
            IID_ICoreWebView2ContextMenuRequestedEventHandler,
            [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) { return limit_context_menu(args); })
            .Get(),
        &token);
  } else {
    // No menu of our choosing: none at all but in text boxes is not to be had.
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(webview->get_Settings(&settings))) settings->put_AreDefaultContextMenusEnabled(FALSE);
  }
  return S_OK;
}

}  // namespace shelvora
