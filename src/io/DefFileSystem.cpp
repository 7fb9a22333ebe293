#include "io/DefFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/os/FileError.h"
#include "core/os/FolderReader.h"
#include "core/os/PathStatus.h"
#include "core/os/Process.h"
#include "core/os/SystemError.h"
#include "core/util/Runtime.h"
#include "io/BufferedReadStream.h"
#include "io/BufferedWriteStream.h"
#include "io/DecryptReadStream.h"
#include "io/FileReadStream.h"
#include "io/FileWriteStream.h"
#include "io/Paths.h"
#include "io/SparseFileWriteStream.h"

std::int64_t DefFileSystem::creationTime(const std::string& path) {
  OsResult<PathStatus> status = statPath(path);
  return status ? status.value().creationTime : -1;
}

std::int64_t DefFileSystem::lastWriteTime(const std::string& path) {
  OsResult<PathStatus> status = statPath(path);
  return status ? status.value().lastWriteTime : -1;
}

std::int64_t DefFileSystem::size(const std::string& path) {
  OsResult<PathStatus> status = statPath(path);
  if (!status || !status.value().typeKnown || status.value().size < 0) return -1;
  return status.value().isFolder ? 0 : status.value().size;
}

bool DefFileSystem::list(const std::string& pattern, bool recursive, const ListCallback& callback) {
  std::string folder(pathFolder(pattern));
  // The wildcards are '*' and '?' alone: a '[' in a name stands for itself.
  std::string namePattern;
  for (char c : pathFileName(pattern)) {
    if (c == '[') namePattern += '\\';
    namePattern += c;
  }
  OsResult<FolderReader> reader = FolderReader::open(folder.empty() ? "." : folder);
  if (!reader) return true;
  FolderEntry entry;
  while (reader.value().next(entry)) {
    if (!fileNameMatches(namePattern, entry.name)) continue;
    std::string full = folder + entry.name;
    if (!callback(full)) return false;
    if (!recursive) continue;
    // Symbolic links are not followed, so a link loop cannot recurse forever.
    bool isFolder = entry.type == FolderEntry::Type::Folder;
    if (entry.type == FolderEntry::Type::Unknown) {
      OsResult<PathStatus> status = statPath(full, false);
      isFolder = status && status.value().isFolder;
    }
    if (isFolder && !list(full + "/*", true, callback)) return false;
  }
  return true;
}

bool DefFileSystem::exists(const std::string& path) {
  return pathExists(path);
}

std::shared_ptr<ReadStream> DefFileSystem::openRead(const std::string& path, std::uint64_t flags) {
  std::shared_ptr<ReadStream> stream = std::make_shared<FileReadStream>(path);
  if ((flags & kOpenBuffered) != 0 || decrypt_)
    stream = std::make_shared<BufferedReadStream>(std::move(stream), kFileBufferSize);
  if (decrypt_) {
    auto decrypt = std::make_shared<DecryptReadStream>(stream);
    // Most files are plain: without a filter that would only forward each
    // call, a small read costs one call and a copy from the buffer.
    if (!decrypt->passesThrough()) stream = std::move(decrypt);
  }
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
  throw FileError(systemErrorText(errno) + "\n");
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
  // The desktop's opener, started without a shell; it runs on by itself, so
  // that a file manager staying in the foreground does not block the caller.
  for (const std::string& folder : folders) startDetachedProcess({"xdg-open", folder});
}

std::shared_ptr<IFileSystem> defaultFileSystem() {
  // A service of the runtime, never destroyed without one: streams and worker
  // threads may use it at process exit.
  static constinit runtime::Service<std::shared_ptr<IFileSystem>> fileSystem(
      runtime::Stage::Objects);
  return fileSystem.get(
      [] { return new std::shared_ptr<IFileSystem>(std::make_shared<DefFileSystem>(true)); });
}
