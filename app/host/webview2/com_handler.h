#pragma once
// A COM object implementing one of WebView2's handler interfaces (those with a
// single Invoke) by a callable, as WRL's Callback<> does elsewhere: mingw-w64's
// WRL has none. The callable lives as long as the object; WebView2 holds a
// reference for as long as it may call it. An exception thrown by the callable
// becomes E_FAIL instead of crossing into WebView2.

#include <objbase.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace shelvora {

template <class Interface, class Invoke = decltype(&Interface::Invoke)>
class ComHandler;

template <class Interface, class Owner, class... Args>
class ComHandler<Interface, HRESULT (Owner::*)(Args...)> final : public Interface {
 public:
  ComHandler(const IID& iid, std::function<HRESULT(Args...)> function) : iid_(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, iid_) || IsEqualIID(iid, IID_IUnknown)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return function_(args...);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  ~ComHandler() = default;
  const IID& iid_;
  std::function<HRESULT(Args...)> function_;
  std::atomic<ULONG> references_{1};
};

// A new handler; WebView2 takes its own reference when it is registered.
// iid: the interface's IID_ constant from WebView2.h.
template <class Interface, class Function>
Microsoft::WRL::ComPtr<Interface> make_handler(const IID& iid, Function&& function) {
  Microsoft::WRL::ComPtr<Interface> handler;
  handler.Attach(new ComHandler<Interface>(iid, std::forward<Function>(function)));
  return handler;
}

// Another interface of the same object, or null. By the IID_ constant: mingw-w64
// knows no __uuidof of WebView2's interfaces, so ComPtr::As cannot serve.
template <class Interface, class From>
Microsoft::WRL::ComPtr<Interface> query_interface(From* from, const IID& iid) {
  Microsoft::WRL::ComPtr<Interface> to;
  if (from != nullptr) from->QueryInterface(iid, reinterpret_cast<void**>(to.GetAddressOf()));
  return to;
}

}  // namespace shelvora
