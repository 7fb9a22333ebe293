/*
 * Lists a folder through a DIR stream that open creates and the reader's handle owns. Each call of
 * next advances that stream by one entry, so a reader makes a single pass. Name matching is
 * separate and touches no folder.
 */
#include "core/os/FolderReader.h"

#include <dirent.h>
#include <fnmatch.h>

#include <cerrno>
#include <cstring>

struct FolderReader::Handle {
  DIR* dir;
};

void FolderReader::HandleCloser::operator()(Handle* handle) const noexcept {
  ::closedir(handle->dir);
  delete handle;
}

FolderReader::FolderReader() noexcept = default;
FolderReader::FolderReader(FolderReader&&) noexcept = default;
FolderReader& FolderReader::operator=(FolderReader&&) noexcept = default;
FolderReader::~FolderReader() = default;

OsResult<FolderReader> FolderReader::open(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return OsStatus::failure(errno);
  FolderReader reader;
  try {
    // Until the handle holds it, nothing else owns dir, so a throwing new must close it here.
    reader.handle_.reset(new Handle{dir});
  } catch (...) {
    ::closedir(dir);
    throw;
  }
  return reader;
}

bool FolderReader::next(FolderEntry& entry) {
  // A default-constructed or moved-from reader has no handle.
  if (!handle_) return false;
  while (const dirent* found = ::readdir(handle_->dir)) {
    if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0) continue;
    // The name is copied because a later readdir may overwrite the entry.
    entry.name = found->d_name;
    entry.type = found->d_type == DT_DIR       ? FolderEntry::Type::Folder
                 : found->d_type == DT_UNKNOWN ? FolderEntry::Type::Unknown
                                               : FolderEntry::Type::Other;
    return true;
  }
  return false;
}

bool fileNameMatches(const std::string& pattern, const std::string& name) {
  // With no flags set, '*' and '?' also match a slash or a leading dot: "*.txt" matches ".txt" and
  // "a/b.txt".
  return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}
