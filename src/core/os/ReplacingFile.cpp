#include "core/os/ReplacingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/os/detail/Interrupted.h"

namespace {

// Numbers the temporary files of this process, so that two threads writing
// beside one target never pick the same name.
std::atomic<unsigned long> temporaryCount{0};

std::string temporaryName(const std::string& target, unsigned long n) {
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld-%lu.tmp", static_cast<long>(::getpid()), n);
  return target + suffix;
}

}  // namespace

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : file_(std::move(other.file_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::move(other.file_);
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, std::string());
  }
  return *this;
}

ReplacingFile::~ReplacingFile() {
  discard();
}

OsResult<ReplacingFile> ReplacingFile::create(const std::string& target) {
  // A target this process may not write stays as it is, as it would for a
  // write in place: the rename would replace it all the same.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
    return OsStatus::failure(errno);
  // A name left behind by an earlier process with the same id is skipped.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryName(target, temporaryCount.fetch_add(1));
    int fd = retryInterrupted(
        [&] { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return OsStatus::failure(errno);
    }
    ReplacingFile file;
    file.file_ = File(FileDescriptor(fd));
    file.target_ = target;
    file.temporary_ = std::move(name);
    return file;
  }
  return OsStatus::failure(EEXIST);
}

OsStatus ReplacingFile::writeAll(const void* data, std::size_t count) {
  if (temporary_.empty()) return OsStatus::failure(EBADF);
  return file_.writeAll(data, count);
}

OsStatus ReplacingFile::commit() {
  if (temporary_.empty()) return OsStatus::failure(EBADF);
  OsStatus status = file_.close();
  if (status) status = renamePath(temporary_, target_);
  if (!status) {
    discard();
    return status;
  }
  temporary_.clear();
  return {};
}

void ReplacingFile::discard() noexcept {
  if (temporary_.empty()) return;
  file_.close();
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

OsStatus renamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return OsStatus::failure(errno);
  return {};
}

OsStatus removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return OsStatus::failure(errno);
  return {};
}
