/*
 * COM objects that a test creates, passes to the window code and then inspects through their
 * public fields. FakeUnknown gives each of them its reference count and QueryInterface, and asks
 * the derived class through answers() which interfaces it has. The web view owns its settings and
 * holds the handlers registered with it, so registration must come before a test fires an event.
 * The controller has no link to the web view, and its `window` must be set before Close for the
 * recorded result to mean anything.
 */
#pragma once
// Test-only stand-ins for WebView2's objects, which cannot run under wine: a fake
// web view, its controller and settings, and the arguments of the events the
// tests fire. Each records what the window did to it; every method the window
// does not use answers E_NOTIMPL. All on the test's (the window's) thread.

#include <WebView2.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>
#include <wrl/client.h>

namespace shelvora {

// IUnknown for a fake: reference counting, and the interfaces listed as its own.
template <class Interface>
class FakeUnknown : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // There is nowhere to store a result, so this is refused before the pointer is written to.
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The result is already null here, so a refused caller is not left with a stale pointer.
    // IUnknown is accepted for each fake, which is why answers() need not list it.
    if (!IsEqualIID(iid, IID_IUnknown) && !answers(iid)) return E_NOINTERFACE;
    *object = static_cast<Interface*>(this);
    // The pointer handed out counts as a reference, which the caller must give back with Release.
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object may be gone by the return; reading
    // references_ after the delete would touch freed memory.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Virtual, so that the delete in Release also destroys the derived part with its strings, lists
  // and held handlers. Protected, so a fake cannot be deleted through a pointer to this base.
  virtual ~FakeUnknown() = default;
  // Whether the fake is also the interface iid names.
  virtual bool answers(REFIID iid) const = 0;

 private:
  // Starts at one: whoever calls new already owns a reference and must adopt it, not add another.
  // Attached to a ComPtr the count stays 1, and it drops to 0 when that ComPtr lets go, provided
  // nobody else holds the fake.
  std::atomic<ULONG> references_{1};
};

// Settings up to ICoreWebView2Settings5, or only up to 4 as an older runtime has.
class FakeCoreWebView2Settings final : public FakeUnknown<ICoreWebView2Settings5> {
 public:
  // The flag changes only what QueryInterface grants. The methods of the fifth interface exist
  // either way.
  explicit FakeCoreWebView2Settings(bool has_settings5) : has_settings5_(has_settings5) {}

  // Starts as TRUE, so a FALSE seen by a test shows that the setter was called.
  BOOL zoom_control_enabled = TRUE;
  // The setter belongs to ICoreWebView2Settings5. When that interface is refused, code that asks
  // for it first cannot reach the setter, and this stays TRUE.
  BOOL pinch_zoom_enabled = TRUE;

  // Keeps the latest value only; repeated calls leave no trace.
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) override {
    zoom_control_enabled = enabled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL enabled) override {
    pinch_zoom_enabled = enabled;
    return S_OK;
  }
  // The interface's methods are pure virtual, so each needs a body or the fake could not be
  // created. These getters leave their out parameter untouched, so the result code must be checked
  // before the value is read.
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) override { return E_NOTIMPL; }
  // The value can be set but not read back through COM; tests read zoom_control_enabled directly.
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL) override { return E_NOTIMPL; }
  // As with zoom control, the value is read from the public field, here pinch_zoom_enabled.
  HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL*) override { return E_NOTIMPL; }

 private:
  bool answers(REFIID iid) const override;
  // Read by answers() to decide on the fifth interface, and not changed after construction.
  bool has_settings5_;
};

// Records posts and reloads, and lets a test play the browser's part by firing events. It offers
// the first ICoreWebView2 interface only, so a query for a later one is refused.
class FakeCoreWebView2 final : public FakeUnknown<ICoreWebView2> {
 public:
  // Passes the flag on to the settings object, which is created here and lives at least as long as
  // the web view. Pass false to imitate the older runtime.
  explicit FakeCoreWebView2(bool has_settings5 = true);

  // What the window did.
  Microsoft::WRL::ComPtr<FakeCoreWebView2Settings> settings;
  // Entry i here and entry i of posting_threads come from the same call.
  std::vector<std::string> posted_messages;  // PostWebMessageAsString, in order
  // Taken inside the call itself, so a post made from the wrong thread shows up here.
  std::vector<DWORD> posting_threads;        // the thread of each post
  // A count, so a test can tell one reload from two.
  int reloads = 0;

  // Fires the events as WebView2 would, to every handler added.
  void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // Both texts are UTF-8 and reach the handlers as wide strings. The handlers have finished when
  // this returns, so a test can check their effects on the next line.
  void receive_message(const std::string& source, const std::string& text);

  // Adds a reference for the caller and gives out the same settings object at each call.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  // The handler is kept until the fake is destroyed, because the matching remove_ method does
  // nothing.
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  // Several handlers may be added, and each of them receives every message fired afterwards.
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  // The handler may be null. Otherwise it runs inside this call, so the caller must be ready for
  // its completion before the call returns.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  // Records the message and delivers it nowhere: no page is behind the fake to receive it.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override;
  // Only counts. No navigation event follows, and the handlers and recorded messages stay as they
  // were.
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  // Loading a page fails and is not recorded, so a test cannot observe a navigation through this
  // fake.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
  // The handler is neither kept nor called, and the token is left unwritten. The same holds for
  // the other add_ methods here that answer E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                              EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                        EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                         EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  // A handler added for process failures stays registered: the token is ignored, and later
  // failures still reach it.
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
  // The completion handler is not called, so a caller that waits for it must look at the result
  // code first. CapturePreview and CallDevToolsProtocolMethod behave the same way.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    return E_NOTIMPL;
  }
  // A message posted this way is refused and does not appear in posted_messages, which holds
  // string posts only.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
  // As with process failures, a message handler cannot be taken off again before the fake goes
  // away.
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  // No receiver is created and the out pointer is left as it was.
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                             ICoreWebView2DevToolsProtocolEventReceiver**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR,
                                                             const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override { return E_NOTIMPL; }

 private:
  bool answers(REFIID iid) const override { return IsEqualIID(iid, IID_ICoreWebView2); }
  // Each ComPtr holds a reference, so a handler stays alive here even after the code that added it
  // has let go. Entries are not removed, which keeps the tokens, made from the list's size,
  // distinct.
  std::vector<Microsoft::WRL::ComPtr<ICoreWebView2ProcessFailedEventHandler>> process_failed_;
  // Kept apart from the failure handlers, so tokens of the two events are numbered separately and
  // both start at 1.
  std::vector<Microsoft::WRL::ComPtr<ICoreWebView2WebMessageReceivedEventHandler>> message_received_;
};

// Records how the window shows, sizes, moves and closes its web view. Visibility and bounds keep
// their whole history in call order; moves and closes are only counted.
class FakeCoreWebView2Controller final : public FakeUnknown<ICoreWebView2Controller> {
 public:
  // What the window did, with whether its window still existed at Close.
  std::vector<BOOL> visibility;  // each put_IsVisible
  // The last entry is the current rectangle, and the length tells how often the window resized its
  // view.
  std::vector<RECT> bounds;      // each put_Bounds
  int position_notifications = 0;
  // A count and not a flag, so a second Close can be noticed.
  int closes = 0;
  // Describes the latest Close. It is also false before any Close, so read it together with
  // `closes`.
  bool window_existed_at_close = false;
  // While this is null, IsWindow returns FALSE and Close records that no window existed.
  HWND window = nullptr;  // set by the test

  // Stored even when the value is the same as before, so redundant calls are visible to a test.
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    visibility.push_back(visible);
    return S_OK;
  }
  // The rectangle is stored as given, without a check for an empty or inverted one.
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT rect) override {
    bounds.push_back(rect);
    return S_OK;
  }
  // The call carries no position, so there is nothing but the call itself to record.
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++position_notifications;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    ++closes;
    // Asked during the call, because the answer depends on the order: true if the controller is
    // closed while its window is still there, false once the window has been destroyed. IsWindow
    // promises only a nonzero value, hence the comparison.
    window_existed_at_close = IsWindow(window) != FALSE;
    return S_OK;
  }
  // Succeeds without being recorded: the window may move the focus freely, and a test cannot see
  // that it did.
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
  // The state cannot be read back through COM. Tests take it from the last entry of `visibility`,
  // and the bounds likewise.
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                  EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  // Refused as a whole, so neither `bounds` nor any zoom value changes; sizes have to come through
  // put_Bounds.
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*,
                                                      EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
  // Does not update `window`, which stays whatever the test assigned.
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
  // The web view cannot be reached from its controller here, so code under test must be given both
  // objects separately.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2**) override { return E_NOTIMPL; }

 private:
  // Later controller interfaces are refused, so code that asks for one must cope with
  // E_NOINTERFACE.
  bool answers(REFIID iid) const override { return IsEqualIID(iid, IID_ICoreWebView2Controller); }
};

}  // namespace shelvora
