#pragma once

#include <utility>

#include "core/os/OsResult.h"

// Owns one system file descriptor and closes it when it goes. Move-only: a
// moved-from owner holds nothing.
class FileDescriptor {
 public:
  FileDescriptor() noexcept = default;
  // Takes ownership of fd (a negative value means none).
  explicit FileDescriptor(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }

  // Gives the descriptor up without closing it; the owner is empty afterwards.
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, dropping a close error, and takes fd.
  void reset(int fd = -1) noexcept;
  // Closes the descriptor now and reports the close's error. The owner is
  // empty afterwards even when the close fails: the system has released the
  // descriptor either way, so a close is never retried.
  OsStatus close() noexcept;

 private:
  int fd_ = -1;
};
