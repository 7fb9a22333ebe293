#include "io/DefFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/os/SystemError.h"
#include "io/BufferedReadStream.h"
#include "io/BufferedWriteStream.h"
#include "io/DecryptReadStream.h"
#include "io/FileReadStream.h"
#include "io/FileWriteStream.h"
#include "io/Paths.h"
#include "io/SparseFileWriteStream.h"

extern char** environ;

namespace {

std::int64_t milliseconds(const statx_timestamp& t) {
  return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool statPath(const std::string& path, unsigned mask, struct statx& st) {
  return ::statx(AT_FDCWD, path.c_str(), 0, mask, &st) == 0 && (st.stx_mask & mask) == mask;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Opens path with xdg-open, started without a shell, and reaps it on a
// thread of its own so that a file manager that stays in the foreground does
// not block the caller.
void openWithDesktop(const std::string& path) {
  char program[] = "xdg-open";
  std::string arg = path;
  char* argv[] = {program, arg.data(), nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return;
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

std::int64_t DefFileSystem::creationTime(const std::string& path) {
  struct statx st;
  return statPath(path, STATX_BTIME, st) ? milliseconds(st.stx_btime) : -1;
}

std::int64_t DefFileSystem::lastWriteTime(const std::string& path) {
  struct statx st;
  return statPath(path, STATX_MTIME, st) ? milliseconds(st.stx_mtime) : -1;
}

std::int64_t DefFileSystem::size(const std::string& path) {
  struct statx st;
  if (!statPath(path, STATX_TYPE | STATX_SIZE, st)) return -1;
  return S_ISDIR(st.stx_mode) ? 0 : std::int64_t(st.stx_size);
}

bool DefFileSystem::list(const std::string& pattern, bool recursive, const ListCallback& callback) {
  std::string folder(pathFolder(pattern));
  // The wildcards are '*' and '?' alone: a '[' in a name stands for itself.
  std::string namePattern;
  for (char c : pathFileName(pattern)) {
    if (c == '[') namePattern += '\\';
    namePattern += c;
  }
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return true;
  while (dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || ::fnmatch(namePattern.c_str(), name.c_str(), 0) != 0)
      continue;
    std::string full = folder + name;
    if (!callback(full)) return false;
    if (!recursive) continue;
    // Symbolic links are not followed, so a link loop cannot recurse forever.
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      isFolder = ::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (isFolder && !list(full + "/*", true, callback)) return false;
  }
  return true;
}

bool DefFileSystem::exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

std::shared_ptr<ReadStream> DefFileSystem::openRead(const std::string& path, std::uint64_t flags) {
  std::shared_ptr<ReadStream> stream = std::make_shared<FileReadStream>(path);
  if ((flags & kOpenBuffered) != 0 || decrypt_)
    stream = std::make_shared<BufferedReadStream>(std::move(stream), kFileBufferSize);
  if (decrypt_) stream = std::make_shared<DecryptReadStream>(std::move(stream));
  return stream;
}

std::shared_ptr<WriteStream> DefFileSystem::openWrite(const std::string& path,
                                                      std::uint64_t flags) {
  bool append = (flags & kOpenAppend) != 0;
  std::shared_ptr<WriteStream> stream;
  // Every Linux file system takes the sparse stream: where holes are not
  // supported it writes the zeros.
  if ((flags & kOpenSparse) != 0) {
    stream = std::make_shared<SparseFileWriteStream>(path, append);
  } else {
    stream = std::make_shared<FileWriteStream>(path, append);
  }
  if ((flags & kOpenBuffered) != 0)
    stream = std::make_shared<BufferedWriteStream>(std::move(stream), kFileBufferSize);
  return stream;
}

int DefFileSystem::remove(const std::string& path) {
  if (std::remove(path.c_str()) == 0) return 0;
  throw std::runtime_error(systemErrorText(errno) + "\n");
}

void DefFileSystem::showInFolder(const std::vector<std::string>& paths) {
  // The desktop's opener shows a folder; it cannot select files in it.
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    std::string folder;
    for (char c : pathFolder(path)) {
      if (c == '\\') c = '/';
      if (c != '/' || folder.empty() || folder.back() != '/') folder.push_back(c);
    }
    if (folder.empty()) continue;
    std::error_code ec;
    // Absolute, so that no folder name can pass for an option of the opener.
    folder = std::filesystem::absolute(folder, ec).string();
    if (ec || !std::filesystem::is_directory(folder, ec)) continue;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  for (const std::string& folder : folders) openWithDesktop(folder);
}

std::shared_ptr<IFileSystem> defaultFileSystem() {
  // Never destroyed: streams and worker threads may use it at process exit.
  static auto* fileSystem = new std::shared_ptr<IFileSystem>(std::make_shared<DefFileSystem>(true));
  return *fileSystem;
}
