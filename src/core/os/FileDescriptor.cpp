/*
 * Closes the held descriptor, either dropping the error (reset) or reporting it (close).
 */
#include "core/os/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

void FileDescriptor::reset(int fd) noexcept {
  if (fd_ >= 0) {
    // Whatever a close reports, errno stays the caller's.
    int saved = errno;
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd < 0 ? -1 : fd;
}

OsStatus FileDescriptor::close() noexcept {
  if (fd_ < 0) return {};
  // Given up before the close, so the destructor cannot close the same number again.
  int fd = release();
  if (::close(fd) == 0) return {};
  return OsStatus::failure(errno);
}
