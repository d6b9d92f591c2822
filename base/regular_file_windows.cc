/*
 * Opens a path as a Windows handle, checks on that handle that it is a disk file, then wraps it in
 * a C descriptor and that in a FILE. Ownership moves up with each step, so a failure closes the
 * layer that holds the file at that point: CloseHandle until _open_osfhandle succeeds, _close
 * after it, which closes the handle too.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "base/os_error.h"
#include "base/regular_file.h"
#include "base/wide_text_windows.h"

namespace shelvora {

Result<RegularFile> open_regular_file(std::string_view path, LastLink last_link) {
  if (path.find('\0') != std::string_view::npos) return fail(os_error_text(ERROR_INVALID_NAME));
  const std::wstring wide = extended_length_path(path);
  if (wide.empty()) return fail(last_os_error_text());
  // Folders open too (backup semantics), so that they are refused by kind below; a
  // reparse point refused is opened itself, not what it leads to, and refused by kind.
  const DWORD no_link = last_link == LastLink::refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  // Full sharing lets other programs read, write, rename or delete the file while it is open here.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | no_link, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_os_error_text());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    // Read before CloseHandle, which may change the thread's last error.
    std::string why = last_os_error_text();
    CloseHandle(handle);
    return fail(std::move(why));
  }
  // With follow, no_link is 0, so a file carrying the attribute is still accepted.
  const bool refused_link = no_link && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || refused_link || GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return fail("not a regular file");
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    // The C runtime reports through errno, hence the generic category.
    return fail(os_error_text(std::error_code(errno, std::generic_category())));
  }
  FilePtr file(_fdopen(fd, "rb"));
  if (!file) {
    _close(fd);
    return fail(os_error_text(std::error_code(errno, std::generic_category())));
  }
  return RegularFile{std::move(file), (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
}

std::int64_t seek_file(std::FILE* file, std::int64_t offset, int whence) {
  // The 64-bit call is needed because fseek takes a long, 32 bits on Windows.
  if (::_fseeki64(file, offset, whence) != 0) return -1;
  return ::_ftelli64(file);
}

}  // namespace shelvora
