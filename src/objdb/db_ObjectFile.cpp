#include "objdb/db_ObjectFile.h"

#include "objdb/db_FileError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string errnoText(int error) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text;
}

bool writeAll(int fd, const char* bytes, size_t count, uint64_t at, int& error) {
  while (count > 0) {
    ssize_t done = ::pwrite(fd, bytes, count, static_cast<off_t>(at));
    if (done < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes += done;
    count -= static_cast<size_t>(done);
    at += static_cast<uint64_t>(done);
  }
  return true;
}

}  // namespace

db_ObjectFile::db_ObjectFile(const char* path, int mode)
    : path_(path ? path : ""), mode_(mode), window_(new char[kWindowSize]) {
  const int flags = (mode & Write) ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
  fd_ = ::open(path_.c_str(), flags | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    openError_ = "Could not open \"" + path_ + "\" for " +
                 ((mode & Write) ? "writing" : "reading") + ": " + errnoText(errno);
    failed_ = true;
    return;
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    openError_ = "Could not read the size of \"" + path_ + "\": " + errnoText(errno);
  } else if (static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
    openError_ = "\"" + path_ + "\" is larger than an object file can be (2147483647 bytes)";
  }
  if (!openError_.empty()) {
    ::close(fd_);
    fd_ = -1;
    failed_ = true;
    return;
  }
  size_ = static_cast<uint64_t>(info.st_size);
  readLimit_ = size_;
}

db_ObjectFile::~db_ObjectFile() {
  try {
    close();
  } catch (...) {
    // A writer that needs to know calls close() itself.
  }
}

void db_ObjectFile::close() {
  if (fd_ < 0) return;
  std::string error;
  if ((mode_ & Write) && !writeFailed_ && windowFill_ > 0) {
    int code = 0;
    if (!writeAll(fd_, window_.get(), windowFill_, windowStart_, code))
      error = "Could not write \"" + path_ + "\": " + errnoText(code);
    windowFill_ = 0;
  }
  if (::close(fd_) != 0 && (mode_ & Write) && error.empty())
    error = "Could not finish writing \"" + path_ + "\": " + errnoText(errno);
  fd_ = -1;
  if (!error.empty()) {
    failed_ = writeFailed_ = true;
    throw db_FileError(error);
  }
}

void db_ObjectFile::raiseWriteError(const std::string& what) {
  failed_ = writeFailed_ = true;
  throw db_FileError(what);
}

void db_ObjectFile::abandonWrite() {
  if (fd_ >= 0 && (mode_ & Write) && !writeFailed_) {
    try {
      flushWindow();
    } catch (const db_FileError&) {
      // Abandoned either way.
    }
  }
  failed_ = writeFailed_ = true;
}

void db_ObjectFile::flushWindow() {
  if (windowFill_ == 0) return;
  int code = 0;
  if (!writeAll(fd_, window_.get(), windowFill_, windowStart_, code))
    raiseWriteError("Could not write \"" + path_ + "\": " + errnoText(code));
  windowFill_ = 0;
}

void db_ObjectFile::seek(uint64_t position) {
  if (!(mode_ & Write) && position > size_) position = size_;
  position_ = position;
}

void db_ObjectFile::writeRaw(const char* bytes, size_t count) {
  if (fd_ < 0 || !(mode_ & Write) || writeFailed_) {
    failed_ = true;
    if (writeFailed_ || fd_ < 0) return;
    raiseWriteError("\"" + path_ + "\" is not open for writing");
  }
  if (position_ + count > kMaxFileSize)
    raiseWriteError("Could not write \"" + path_ +
                    "\": the object file would pass 2147483647 bytes");
  if (position_ == windowStart_ + windowFill_ && windowFill_ + count < kWindowSize) {
    // Appending inside the window: the common case.
    std::memcpy(window_.get() + windowFill_, bytes, count);
    windowFill_ += count;
    position_ += count;
    if (position_ > size_) size_ = position_;
    return;
  }
  if (position_ < windowStart_ || position_ > windowStart_ + windowFill_) {
    flushWindow();
    windowStart_ = position_;
  }
  while (count > 0) {
    const size_t offset = static_cast<size_t>(position_ - windowStart_);
    const size_t chunk = std::min(count, kWindowSize - offset);
    std::memcpy(window_.get() + offset, bytes, chunk);
    windowFill_ = std::max(windowFill_, offset + chunk);
    bytes += chunk;
    count -= chunk;
    position_ += chunk;
    if (position_ > size_) size_ = position_;
    if (windowFill_ == kWindowSize) {
      flushWindow();
      windowStart_ += kWindowSize;
    }
  }
}

void db_ObjectFile::putChar(char c) {
  writeRaw(&c, 1);
}

bool db_ObjectFile::refill() {
  const uint64_t want = std::min<uint64_t>(kWindowSize, size_ - position_);
  size_t got = 0;
  while (got < want) {
    ssize_t done =
        ::pread(fd_, window_.get() + got, want - got, static_cast<off_t>(position_ + got));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    got += static_cast<size_t>(done);
  }
  windowStart_ = position_;
  windowFill_ = got;
  return got > 0;
}

size_t db_ObjectFile::readRaw(char* bytes, size_t count) {
  // Most values lie inside the window.
  if (position_ >= windowStart_ && position_ + count <= windowStart_ + windowFill_ &&
      position_ + count <= readLimit_ && fd_ >= 0) {
    std::memcpy(bytes, window_.get() + (position_ - windowStart_), count);
    position_ += count;
    return count;
  }
  size_t copied = 0;
  if (fd_ >= 0 && !(mode_ & Write)) {
    while (copied < count && position_ < readLimit_) {
      if (position_ < windowStart_ || position_ >= windowStart_ + windowFill_) {
        if (!refill()) break;
      }
      const size_t offset = static_cast<size_t>(position_ - windowStart_);
      size_t chunk = std::min(count - copied, windowFill_ - offset);
      chunk = static_cast<size_t>(std::min<uint64_t>(chunk, readLimit_ - position_));
      std::memcpy(bytes + copied, window_.get() + offset, chunk);
      copied += chunk;
      position_ += chunk;
    }
  }
  if (copied < count) failed_ = true;
  return copied;
}

int db_ObjectFile::peekByte() {
  if (fd_ < 0 || (mode_ & Write) || position_ >= readLimit_) return -1;
  if (position_ < windowStart_ || position_ >= windowStart_ + windowFill_) {
    if (!refill()) return -1;
  }
  return static_cast<unsigned char>(window_[static_cast<size_t>(position_ - windowStart_)]);
}

char db_ObjectFile::getChar() {
  char c = 0;
  return readRaw(&c, 1) == 1 ? c : 0;
}
