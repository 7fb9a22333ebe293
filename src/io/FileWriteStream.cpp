#include "io/FileWriteStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "io/FileErrors.h"

namespace {

constexpr std::size_t kBufferSize = 8192;

}  // namespace

FileWriteStream::FileWriteStream(const std::string& path, bool append) {
  int flags = O_CLOEXEC | (append ? O_RDWR : O_WRONLY | O_CREAT | O_TRUNC);
  do {
    fd_ = ::open(path.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  checkFileCall(fd_ >= 0);
  if (append) {
    off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) {
      int err = errno;
      ::close(fd_);
      fd_ = -1;
      errno = err;
      checkFileCall(false);
    }
    pos_ = end;
  }
  buffer_.resize(kBufferSize);
}

FileWriteStream::~FileWriteStream() {
  try {
    close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error destroying FileWriteStream: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Error destroying FileWriteStream\n");
  }
}

void FileWriteStream::requireOpen() const {
  if (fd_ >= 0) return;
  errno = EBADF;
  checkFileCall(false);
}

void FileWriteStream::writeAll(const char* data, std::uint64_t count) {
  for (std::uint64_t done = 0; done < count;) {
    ssize_t n = ::write(fd_, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    checkFileCall(n > 0);
    done += static_cast<std::uint64_t>(n);
    pos_ += n;
  }
}

// The waiting bytes leave the buffer even when writing them fails, so that
// one failure is reported once.
void FileWriteStream::writeOut() {
  std::uint64_t n = count_;
  count_ = 0;
  writeAll(buffer_.data(), n);
}

void FileWriteStream::flush() {
  requireOpen();
  writeOut();
}

void FileWriteStream::close() {
  if (fd_ < 0) return;
  std::exception_ptr failure;
  try {
    writeOut();
  } catch (...) {
    failure = std::current_exception();
  }
  int fd = fd_;
  fd_ = -1;
  bool closed = ::close(fd) == 0;
  if (failure) std::rethrow_exception(failure);
  checkFileCall(closed);
}

void FileWriteStream::writeByte(unsigned char value) {
  requireOpen();
  if (count_ == buffer_.size()) writeOut();
  buffer_[count_++] = static_cast<char>(value);
}

void FileWriteStream::write(const void* data, std::uint64_t count) {
  requireOpen();
  // An empty write may come with no data at all (an empty vector's data()).
  if (count == 0) return;
  const auto* bytes = static_cast<const char*>(data);
  if (count > buffer_.size() - count_) {
    writeOut();
    if (count >= buffer_.size()) return writeAll(bytes, count);
  }
  std::memcpy(buffer_.data() + count_, bytes, count);
  count_ += count;
}

void FileWriteStream::seek(int origin, std::int64_t offset) {
  requireOpen();
  writeOut();
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t at = ::lseek(fd_, offset, whence);
  checkFileCall(at >= 0);
  pos_ = at;
}

std::int64_t FileWriteStream::tell() {
  requireOpen();
  return pos_ + static_cast<std::int64_t>(count_);
}
