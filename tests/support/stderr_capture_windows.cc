/*
 * Swaps descriptor 2 with the C runtime's _dup and _dup2. Binary mode keeps newlines as written,
 * without added carriage returns.
 */
#include <fcntl.h>
#include <io.h>

#include <sys/stat.h>

#include "tests/support/stderr_capture.h"

namespace shelvora {

int StderrCapture::redirect_stderr(const std::filesystem::path& file) {
  const int saved = _dup(2);
  const int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  _dup2(fd, 2);
  _close(fd);
  return saved;
}

void StderrCapture::restore_stderr(int saved) {
  _dup2(saved, 2);
  _close(saved);
}

}  // namespace shelvora
