/*
 * Keeps a duplicate of descriptor 2 and puts the file in its place; restoring copies the duplicate
 * back and closes it.
 */
#include <fcntl.h>
#include <unistd.h>

#include "tests/support/stderr_capture.h"

namespace shelvora {

int StderrCapture::redirect_stderr(const std::filesystem::path& file) {
  const int saved = ::dup(2);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 2);
  ::close(fd);
  return saved;
}

void StderrCapture::restore_stderr(int saved) {
  ::dup2(saved, 2);
  ::close(saved);
}

}  // namespace shelvora
