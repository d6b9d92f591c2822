#include "app/shell/windows_desktop.h"

#include <shellapi.h>
#include <shobjidl.h>
#include <windows.h>

#include "base/os_error.h"
#include "base/wide_text_windows.h"

namespace shelvora {

namespace {

// The folder the user confirms in the common item dialog, or nothing. An owner
// keeps the dialog in front of its window, which it disables while it shows.
std::optional<std::string> choose_folder(HWND owner) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return std::nullopt;
  std::optional<std::string> chosen;
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                 reinterpret_cast<void**>(&dialog)))) {
    IShellItem* item = nullptr;
    wchar_t* path = nullptr;
    if (SUCCEEDED(dialog->SetOptions(FOS_PICKFOLDERS)) && SUCCEEDED(dialog->Show(owner)) &&
        SUCCEEDED(dialog->GetResult(&item)) && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      chosen = utf8_from_wide(path);
    }
    CoTaskMemFree(path);
    if (item) item->Release();
    dialog->Release();
  }
  CoUninitialize();
  return chosen;
}

bool shell_open(const std::wstring& path) {
  const auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOW));
  return result > 32;
}

// One argument as Windows' command-line parser reads it back: quoted when it holds
// a space or a tab or is empty, backslashes doubled before a quote, quotes escaped.
void append_argument(std::wstring& line, const std::wstring& argument) {
  const bool quote = argument.empty() || argument.find_first_of(L" \t") != std::wstring::npos;
  if (quote) line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
    } else {
      if (c == L'"') line.append(backslashes + 1, L'\\');
      backslashes = 0;
    }
    line += c;
  }
  if (quote) line.append(backslashes, L'\\') += L'"';
}

// File Explorer by its full path in the Windows folder: a bare "explorer" would be
// looked for in the program's folder and the current folder first.
std::wstring explorer_program() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const UINT length = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0) return {};
    if (length < folder.size()) {
      folder.resize(length);
      break;
    }
    folder.resize(length);  // too small: length is the size it needs
  }
  if (!folder.ends_with(L'\\')) folder += L'\\';
  return folder + L"explorer.exe";
}

class WindowsDesktop : public Desktop {
 public:
  explicit WindowsDesktop(HWND owner) : owner_(owner) {}

  void pick_folder(std::function<void(std::optional<std::string>)> done) override { done(choose_folder(owner_)); }

  Status open_path(const std::string& path) override {
    if (path.find('\0') != std::string::npos) return fail("IO error");
    const std::wstring shell_path = path_for_shell(path);
    if (shell_path.empty() || !shell_open(shell_path)) return fail("IO error");
    return {};
  }

  Status show_in_folder(const std::string& path) override {
    // A NUL would end the command line early and show another file.
    if (path.find('\0') != std::string::npos) return fail(os_error_text(ERROR_INVALID_NAME));
    const std::wstring shell_path = path_for_shell(path);
    if (shell_path.empty()) return fail(last_os_error_text());
    const std::wstring program = explorer_program();
    if (program.empty()) return fail(last_os_error_text());
    std::wstring line = explorer_select_command_line(program, shell_path);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // None of our handles, not even the standard ones (wine would hand it ours):
    // Explorer may outlive us, and must not keep the bridge's output open.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &process)) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return fail("program not found");
      return fail(os_error_text(static_cast<int>(error)));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
  }

 private:
  HWND owner_;
};

}  // namespace

std::wstring path_for_shell(std::string_view path) {
  const std::wstring extended = extended_length_path(path);
  if (extended.empty()) return {};
  // The shell takes no \\?\ prefix: \\?\UNC\server\share is \\server\share, \\?\C:\ is
  // C:\; any other verbatim form (a volume's name) has no plain one and stays.
  const auto without_prefix = [](const std::wstring& verbatim) {
    if (verbatim.starts_with(LR"(\\?\UNC\)")) return LR"(\\)" + verbatim.substr(8);
    if (verbatim.size() >= 6 && verbatim[5] == L':') return verbatim.substr(4);
    return verbatim;
  };
  const std::wstring plain = without_prefix(extended);
  if (plain.size() < MAX_PATH) return plain;
  // Too long for the shell: the short names, where the volume keeps them, can bring
  // it within reach.
  std::wstring short_form(extended.size() + 1, L'\0');
  const DWORD length = GetShortPathNameW(extended.c_str(), short_form.data(), static_cast<DWORD>(short_form.size()));
  if (length == 0 || length >= short_form.size()) return plain;
  short_form.resize(length);
  const std::wstring shortened = without_prefix(short_form);
  return shortened.size() < plain.size() ? shortened : plain;
}

std::wstring explorer_select_command_line(const std::wstring& program, const std::wstring& path) {
  std::wstring line;
  append_argument(line, program);
  for (const std::wstring& argument : {std::wstring(L"/select,"), path}) {
    line += L' ';
    append_argument(line, argument);
  }
  return line;
}

std::shared_ptr<Desktop> make_windows_desktop(HWND owner) { return std::make_shared<WindowsDesktop>(owner); }

}  // namespace shelvora
