/*
 * Implements the parts of the fakes that do real work: firing events at the registered handlers
 * and recording what is called. The window code first registers its handlers through the add_
 * methods. A test then calls fail_process or receive_message, which builds an argument object and
 * invokes the handlers in the order they were added, before it returns. Event arguments exist only
 * in this file and are reference-counted like the fakes themselves.
 */
#include "tests/windows/fake_core_webview2_windows.h"

#include <objbase.h>

#include <cwchar>

#include "base/wide_text_windows.h"

namespace shelvora {

namespace {

// Copies a text into memory from CoTaskMemAlloc, because COM callers release returned strings with
// CoTaskMemFree. The extra element holds the terminator: "abc" takes four wchar_t.
LPWSTR task_text(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Carries just the kind of failure, which is fixed when the event is made.
class FakeProcessFailedEventArgs final : public FakeUnknown<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit FakeProcessFailedEventArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return IsEqualIID(iid, IID_ICoreWebView2ProcessFailedEventArgs); }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// Holds the sender's address and the message as wide text, converted once from the test's UTF-8.
// Each getter hands out a fresh copy that the caller must free.
class FakeWebMessageReceivedEventArgs final : public FakeUnknown<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  FakeWebMessageReceivedEventArgs(const std::string& source, const std::string& text)
      : source_(wide_from_utf8(source)), text_(wide_from_utf8(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = task_text(source_);
    return S_OK;
  }
  // Messages can be read only as strings; a handler that asks for JSON gets a failure.
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    *text = task_text(text_);
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return IsEqualIID(iid, IID_ICoreWebView2WebMessageReceivedEventArgs); }
  std::wstring source_;
  std::wstring text_;
};

template <class Fake, class... Args>
Microsoft::WRL::ComPtr<Fake> make_fake(Args&&... args) {
  Microsoft::WRL::ComPtr<Fake> fake;
  // Attach takes over the reference a new fake starts with. Assigning the pointer would add a
  // second one, and the fake would never be deleted.
  fake.Attach(new Fake(std::forward<Args>(args)...));
  return fake;
}

}  // namespace

bool FakeCoreWebView2Settings::answers(REFIID iid) const {
  // The newer settings interfaces derive from the older ones, so one pointer serves them all.
  // Without has_settings5_ a query for the fifth ends in E_NOINTERFACE.
  return IsEqualIID(iid, IID_ICoreWebView2Settings) || IsEqualIID(iid, IID_ICoreWebView2Settings2) ||
         IsEqualIID(iid, IID_ICoreWebView2Settings3) || IsEqualIID(iid, IID_ICoreWebView2Settings4) ||
         (has_settings5_ && IsEqualIID(iid, IID_ICoreWebView2Settings5));
}

FakeCoreWebView2::FakeCoreWebView2(bool has_settings5) : settings(make_fake<FakeCoreWebView2Settings>(has_settings5)) {}

void FakeCoreWebView2::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  // The ComPtr keeps the arguments alive through the loop; a handler that needs them longer must
  // take its own reference.
  const auto args = make_fake<FakeProcessFailedEventArgs>(kind);
  for (const auto& handler : process_failed_) handler->Invoke(this, args.Get());
}

void FakeCoreWebView2::receive_message(const std::string& source, const std::string& text) {
  const auto args = make_fake<FakeWebMessageReceivedEventArgs>(source, text);
  for (const auto& handler : message_received_) handler->Invoke(this, args.Get());
}

HRESULT FakeCoreWebView2::get_Settings(ICoreWebView2Settings** out) {
  // The caller receives a reference of its own to the same object the test reads through
  // `settings`.
  settings->AddRef();
  *out = settings.Get();
  return S_OK;
}

HRESULT FakeCoreWebView2::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                            EventRegistrationToken* token) {
  process_failed_.emplace_back(handler);
  // The token is the handler's position counted from one: the first gets 1, the second 2.
  token->value = static_cast<INT64>(process_failed_.size());
  return S_OK;
}

HRESULT FakeCoreWebView2::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                 EventRegistrationToken* token) {
  message_received_.emplace_back(handler);
  token->value = static_cast<INT64>(message_received_.size());
  return S_OK;
}

// The script is in place at once.
HRESULT FakeCoreWebView2::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  // Completion is reported before this method returns, with a fixed script id. The script text is
  // not kept.
  if (handler != nullptr) handler->Invoke(S_OK, L"script");
  return S_OK;
}

HRESULT FakeCoreWebView2::PostWebMessageAsString(LPCWSTR message) {
  // Stored as UTF-8, so tests can compare with ordinary strings. The thread id is pushed in the
  // same call, which keeps both lists the same length.
  posted_messages.push_back(utf8_from_wide(message));
  posting_threads.push_back(GetCurrentThreadId());
  return S_OK;
}

HRESULT FakeCoreWebView2::Reload() {
  ++reloads;
  return S_OK;
}

}  // namespace shelvora
