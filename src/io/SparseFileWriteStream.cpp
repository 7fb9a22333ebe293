#include "io/SparseFileWriteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

#include "io/FileErrors.h"

SparseFileWriteStream::SparseFileWriteStream(const std::string& path, bool append) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC);
  do {
    fd_ = ::open(path.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (append && fd_ >= 0) {
    off_t end = ::lseek(fd_, 0, SEEK_END);
    pos_ = end < 0 ? 0 : end;
  }
}

SparseFileWriteStream::~SparseFileWriteStream() {
  try {
    close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error destroying SparseFileWriteStream: %s\n", e.what());
  }
}

void SparseFileWriteStream::flush() {
  checkFileHandle(fd_);
  checkFileCall(::fsync(fd_) == 0);
}

void SparseFileWriteStream::close() {
  if (fd_ == kClosed) return;
  int fd = fd_;
  fd_ = kClosed;
  checkFileCall(::close(fd) == 0);
}

void SparseFileWriteStream::write(const void* data, std::uint64_t count) {
  checkFileHandle(fd_);
  const auto* bytes = static_cast<const char*>(data);
  for (std::uint64_t done = 0; done < count;) {
    ssize_t n = ::write(fd_, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    checkFileCall(n > 0);
    done += static_cast<std::uint64_t>(n);
  }
  pos_ += static_cast<std::int64_t>(count);
}

void SparseFileWriteStream::writeZeros(std::uint64_t count) {
  checkFileHandle(fd_);
  struct stat st;
  checkFileCall(::fstat(fd_, &st) == 0);
  // Only the part inside the file needs clearing; beyond the end a later
  // write leaves a hole.
  std::int64_t end = std::min<std::int64_t>(pos_ + std::int64_t(count), st.st_size);
  if (end > pos_) {
    if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, pos_, end - pos_) != 0) {
      checkFileCall(errno == EOPNOTSUPP);
      // No holes on this file system: write the zeros.
      std::vector<char> zeros(std::min<std::int64_t>(end - pos_, 1 << 16));
      for (std::int64_t at = pos_; at < end;) {
        ssize_t n = ::pwrite(fd_, zeros.data(), std::min<std::int64_t>(end - at, zeros.size()), at);
        if (n < 0 && errno == EINTR) continue;
        checkFileCall(n > 0);
        at += n;
      }
    }
  }
  seek(1, std::int64_t(count));
}

void SparseFileWriteStream::seek(int origin, std::int64_t offset) {
  checkFileHandle(fd_);
  int whence = origin == 0 ? SEEK_SET : origin == 2 ? SEEK_END : SEEK_CUR;
  off_t at = ::lseek(fd_, offset, whence);
  checkFileCall(at >= 0);
  pos_ = at;
}
