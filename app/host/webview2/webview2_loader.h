#pragma once
// WebView2Loader.dll, shipped beside shelvora.exe and loaded at run time: the
// SDK's static loader library is for Microsoft's compiler only.

#include <windows.h>

#include <WebView2.h>

#include <string>

#include "base/error.h"

namespace shelvora {

struct WebView2Loader {
  HRESULT(STDMETHODCALLTYPE* create_environment)
  (PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);
  HRESULT(STDMETHODCALLTYPE* runtime_version)(PCWSTR browser_folder, LPWSTR* version);
};

// Loads the DLL from the program's own folder (never from the search path).
Result<WebView2Loader> load_webview2_loader();

// The installed WebView2 runtime's version, or the text telling the user that it
// is missing and what to install.
Result<std::string> find_webview2_runtime(const WebView2Loader& loader);

// The system's text for an HRESULT, followed by its number: "... (0x80070002)".
std::string hresult_text(HRESULT result);

}  // namespace shelvora
