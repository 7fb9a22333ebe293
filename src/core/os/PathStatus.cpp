#include "core/os/PathStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/os/detail/Interrupted.h"

namespace {

std::int64_t milliseconds(const statx_timestamp& t) {
  return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

OsResult<PathStatus> statPath(const std::string& path, bool followLinks) {
  struct statx st;
  const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_BTIME | STATX_MTIME;
  const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
  if (retryInterrupted([&] { return ::statx(AT_FDCWD, path.c_str(), flags, mask, &st); }) != 0)
    return OsStatus::failure(errno);
  PathStatus status;
  if ((st.stx_mask & STATX_TYPE) != 0) {
    status.typeKnown = true;
    status.isFolder = S_ISDIR(st.stx_mode);
  }
  if ((st.stx_mask & STATX_SIZE) != 0) status.size = std::int64_t(st.stx_size);
  if ((st.stx_mask & STATX_BTIME) != 0) status.creationTime = milliseconds(st.stx_btime);
  if ((st.stx_mask & STATX_MTIME) != 0) status.lastWriteTime = milliseconds(st.stx_mtime);
  return status;
}

bool pathExists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}
