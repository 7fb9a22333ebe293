#include "io/FileReadStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

FileReadStream::FileReadStream(const std::string& path) {
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  // A folder opens here but holds no bytes to read: it is not a file.
  struct stat st;
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) close();
}

FileReadStream::~FileReadStream() {
  close();
}

void FileReadStream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::uint64_t FileReadStream::read(void* buffer, std::uint64_t count) {
  auto* out = static_cast<char*>(buffer);
  std::uint64_t done = 0;
  // A system read may return fewer bytes than asked before the end (large
  // requests, signals); only an end of file or an error makes a short read.
  while (done < count) {
    ssize_t got = ::read(fd_, out + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throwShortRead();
    done += static_cast<std::uint64_t>(got);
    pos_ += got;
  }
  return count;
}

std::int64_t FileReadStream::size() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

bool FileReadStream::seek(std::int64_t offset) {
  if (offset == pos_ && fd_ >= 0) return true;
  off_t at = ::lseek(fd_, offset, SEEK_SET);
  if (at < 0) return false;
  pos_ = at;
  return true;
}

bool FileReadStream::skip(std::int64_t count) {
  off_t at = ::lseek(fd_, count, SEEK_CUR);
  if (at < 0) return false;
  pos_ = at;
  return true;
}
