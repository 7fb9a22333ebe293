#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/os/FileDescriptor.h"
#include "core/os/OsResult.h"

// What the system tells about an open file.
struct FileStatus {
  std::int64_t size = 0;
  bool isFolder = false;
};

enum class SeekFrom { Start, Current, End };

// An open file, owning its descriptor. Every call retries when a signal
// interrupts it (EINTR) and reports a failure as the system's error number.
// Calls on a file that is not open fail with EBADF.
class File {
 public:
  // open() flags: one or both access bits, and what to do about the file.
  enum OpenFlags : unsigned {
    kRead = 1u << 0,
    kWrite = 1u << 1,
    kReadWrite = kRead | kWrite,
    // Make the file when it is missing, with permissions 0666 less the umask.
    kCreate = 1u << 2,
    // Empty an existing file.
    kTruncate = 1u << 3,
  };

  File() noexcept = default;
  explicit File(FileDescriptor descriptor) noexcept : fd_(std::move(descriptor)) {}

  // Opens path; the descriptor is not inherited by programs this process
  // starts.
  static OsResult<File> open(const std::string& path, unsigned flags);

  bool isOpen() const noexcept { return fd_.valid(); }
  const FileDescriptor& descriptor() const noexcept { return fd_; }

  // One read at the file pointer: the number of bytes read, fewer than count
  // when the system gives fewer, 0 at the end of the file.
  OsResult<std::size_t> read(void* buffer, std::size_t count);
  // One read at offset; the file pointer stays.
  OsResult<std::size_t> readAt(void* buffer, std::size_t count, std::int64_t offset);
  // One write at the file pointer: the number of bytes written.
  OsResult<std::size_t> write(const void* data, std::size_t count);
  // Every byte, at the file pointer or at offset, in as many writes as the
  // system needs. A write that takes nothing fails with EIO.
  OsStatus writeAll(const void* data, std::size_t count);
  OsStatus writeAllAt(const void* data, std::size_t count, std::int64_t offset);
  // Moves the file pointer; gives its new offset from the start.
  OsResult<std::int64_t> seek(std::int64_t offset, SeekFrom from);
  OsResult<FileStatus> status() const;
  // Frees the disk space of length bytes at offset, which then read as zeros;
  // the size stays. Fails with EOPNOTSUPP where the file system has no holes.
  OsStatus punchHole(std::int64_t offset, std::int64_t length);
  // Waits until the written data is on the device.
  OsStatus sync();
  // Closes the file and reports the close's error (written data may be lost
  // then). The file is closed afterwards either way; closing a file that is
  // not open does nothing.
  OsStatus close() noexcept { return fd_.close(); }

 private:
  FileDescriptor fd_;
};
