/*
 * Carries out each File operation as a POSIX call on the owned descriptor and turns the outcome
 * into a value or the call's errno. read, readAt and write make one transfer, which may be short,
 * while writeAll and writeAllAt loop until count bytes are taken. read, write, writeAll and seek
 * share the descriptor's file pointer; readAt and writeAllAt take their own offset and leave it
 * alone.
 */
#include "core/os/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/os/detail/Interrupted.h"

namespace {

// The access modes are alternatives rather than bits to combine, so both flags are looked at
// together: kRead with kWrite gives O_RDWR, kWrite alone O_WRONLY, and anything else, even no
// access bit, O_RDONLY.
int openFlags(unsigned flags) {
  int result = O_CLOEXEC;
  bool read = (flags & File::kRead) != 0;
  bool write = (flags & File::kWrite) != 0;
  result |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  if ((flags & File::kCreate) != 0) result |= O_CREAT;
  if ((flags & File::kTruncate) != 0) result |= O_TRUNC;
  return result;
}

OsResult<std::size_t> transferred(ssize_t result) {
  // The sign is tested before the cast, which would turn -1 into a huge count.
  if (result < 0) return OsStatus::failure(errno);
  return static_cast<std::size_t>(result);
}

}  // namespace

OsResult<File> File::open(const std::string& path, unsigned flags) {
  int fd = retryInterrupted([&] { return ::open(path.c_str(), openFlags(flags), 0666); });
  if (fd < 0) return OsStatus::failure(errno);
  return File(FileDescriptor(fd));
}

OsResult<std::size_t> File::read(void* buffer, std::size_t count) {
  return transferred(retryInterrupted([&] { return ::read(fd_.get(), buffer, count); }));
}

OsResult<std::size_t> File::readAt(void* buffer, std::size_t count, std::int64_t offset) {
  return transferred(
      retryInterrupted([&] { return ::pread(fd_.get(), buffer, count, off_t(offset)); }));
}

OsResult<std::size_t> File::write(const void* data, std::size_t count) {
  return transferred(retryInterrupted([&] { return ::write(fd_.get(), data, count); }));
}

OsStatus File::writeAll(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const char*>(data);
  // With count 10 and a first write of 6, the second asks for 4 bytes from bytes + 6. A count of 0
  // succeeds without a call. After a failure, the bytes already written stay in the file.
  for (std::size_t done = 0; done < count;) {
    OsResult<std::size_t> n = write(bytes + done, count - done);
    if (!n) return n;
    // A write of 0 leaves done unchanged, so going on could loop forever.
    if (n.value() == 0) return OsStatus::failure(EIO);
    done += n.value();
  }
  return {};
}

OsStatus File::writeAllAt(const void* data, std::size_t count, std::int64_t offset) {
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < count;) {
    ssize_t n = retryInterrupted([&] {
      // pwrite does not move the file pointer, so the offset advances with done: from 100, after 6
      // bytes, the next write goes to 106.
      return ::pwrite(fd_.get(), bytes + done, count - done, off_t(offset + std::int64_t(done)));
    });
    if (n < 0) return OsStatus::failure(errno);
    if (n == 0) return OsStatus::failure(EIO);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

OsResult<std::int64_t> File::seek(std::int64_t offset, SeekFrom from) {
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t at = ::lseek(fd_.get(), off_t(offset), whence);
  if (at < 0) return OsStatus::failure(errno);
  return std::int64_t(at);
}

OsResult<FileStatus> File::status() const {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return OsStatus::failure(errno);
  return FileStatus{std::int64_t(st.st_size), S_ISDIR(st.st_mode)};
}

OsStatus File::punchHole(std::int64_t offset, std::int64_t length) {
  int result = retryInterrupted([&] {
    // Linux accepts PUNCH_HOLE only together with KEEP_SIZE.
    return ::fallocate(fd_.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(offset),
                       off_t(length));
  });
  if (result != 0) return OsStatus::failure(errno);
  return {};
}

OsStatus File::sync() {
  if (retryInterrupted([&] { return ::fsync(fd_.get()); }) != 0) return OsStatus::failure(errno);
  return {};
}
