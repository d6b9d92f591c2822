/*
 * Implements Child with anonymous pipes and CreateProcessW. The constructor starts the bridge with
 * the child's pipe ends as its standard handles and keeps the opposite ends and the process
 * handle. Reads poll the pipe, while exits are waited for on the process handle. A null handle
 * means closed or already collected, so close_input, kill_now and the destructor may follow one
 * another in any order.
 */
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "base/os_error.h"
#include "tests/e2e/bridge_process.h"

namespace shelvora {

namespace {

// shelvora-bridge.exe is copied beside the test program by the build.
std::wstring bridge_path() {
  std::wstring self(MAX_PATH, L'\0');
  // The returned length leaves out the terminator, so this trims the buffer to the path itself.
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  // The + 1 keeps the separator: C:\t\tests.exe gives C:\t\shelvora-bridge.exe.
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"shelvora-bridge.exe";
}

// Takes the handle by reference to null it, so that a second call does nothing.
void close_handle(HANDLE& handle) {
  if (handle) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

struct BridgeProcess::Child::Handles {
  HANDLE process = nullptr;
  HANDLE to_child = nullptr;
  HANDLE from_child = nullptr;
};

BridgeProcess::Child::Child(std::size_t output_pipe_bytes) : handles_(std::make_unique<Handles>()) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_in = nullptr;
  HANDLE child_out = nullptr;
  if (!CreatePipe(&child_in, &handles_->to_child, &inherited, 0) ||
      !CreatePipe(&handles_->from_child, &child_out, &inherited, static_cast<DWORD>(output_pipe_bytes))) {
    throw std::runtime_error("CreatePipe failed");
  }
  // Only the child's ends are inherited, so a second bridge never holds this one's input.
  SetHandleInformation(handles_->to_child, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(handles_->from_child, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into the command line, hence a buffer of our own. With no application
  // name given, the program is taken from the first token, and the quotes keep a path with spaces
  // in one piece.
  std::wstring command_line = L"\"" + bridge_path() + L"\"";
  const bool ok =
      CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
  // The error text is taken before the CloseHandle calls, which could replace the last error.
  const std::string failure = ok ? "" : last_os_error_text();
  CloseHandle(child_in);
  // Were our copy of the child's output end left open, the pipe would never break when the child
  // exits and read_some could not see the end of output.
  CloseHandle(child_out);
  if (!ok) throw std::runtime_error("CreateProcess of the bridge failed: " + failure);
  CloseHandle(started.hThread);
  handles_->process = started.hProcess;
}

BridgeProcess::Child::~Child() {
  close_input();
  close_handle(handles_->from_child);
  close_handle(handles_->process);
}

void BridgeProcess::Child::write(const std::string& data) {
  DWORD written = 0;
  if (!WriteFile(handles_->to_child, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) ||
      written != data.size()) {
    throw std::runtime_error("write to bridge failed");
  }
}

void BridgeProcess::Child::close_input() { close_handle(handles_->to_child); }

// Anonymous pipes cannot be waited on with a timeout: look at them until bytes come.
std::optional<std::string> BridgeProcess::Child::read_some(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    DWORD available = 0;
    // Fails once the child's end is closed and the pipe is drained, which is how the end of output
    // shows.
    if (!PeekNamedPipe(handles_->from_child, nullptr, 0, nullptr, &available, nullptr)) return std::nullopt;
    if (available > 0) {
      std::string chunk(available, '\0');
      DWORD got = 0;
      // Asks for no more than the bytes already there, so ReadFile does not block past the
      // timeout.
      if (!ReadFile(handles_->from_child, chunk.data(), available, &got, nullptr) || got == 0) return std::nullopt;
      chunk.resize(got);
      return chunk;
    }
    // Checked after the look at the pipe, so a timeout of 0 still finds waiting bytes.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int BridgeProcess::Child::wait_exit(std::chrono::milliseconds timeout) {
  if (!handles_->process) return -1;
  // On a time-out the handle is kept, so the caller can wait again or call kill_now.
  if (WaitForSingleObject(handles_->process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return -1;
  DWORD status = 0;
  GetExitCodeProcess(handles_->process, &status);
  close_handle(handles_->process);
  return static_cast<int>(status);
}

void BridgeProcess::Child::kill_now() {
  if (!handles_->process) return;
  TerminateProcess(handles_->process, 137);
  // TerminateProcess only starts the ending; after this wait the process is really gone.
  WaitForSingleObject(handles_->process, INFINITE);
  close_handle(handles_->process);
}

bool BridgeProcess::Child::running() const { return handles_->process != nullptr; }

std::size_t BridgeProcess::Child::bytes_in_pipe() const {
  DWORD available = 0;
  if (!PeekNamedPipe(handles_->from_child, nullptr, 0, nullptr, &available, nullptr)) return 0;
  return available;
}

}  // namespace shelvora
