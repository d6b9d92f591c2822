#pragma once
// Looking at a file's metadata on Windows: the file or folder a path names, opened
// for no access at all (anyone's file can be looked at), links followed.

#include <windows.h>

#include <string_view>
#include <utility>

namespace shelvora {

class MetadataHandle {
 public:
  explicit MetadataHandle(HANDLE handle) : handle_(handle) {}
  MetadataHandle(const MetadataHandle&) = delete;
  MetadataHandle& operator=(const MetadataHandle&) = delete;
  ~MetadataHandle() {
    if (*this) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Invalid when the path is empty, holds a NUL or names nothing that can be opened.
MetadataHandle open_for_metadata(std::string_view utf8_path);

}  // namespace shelvora
