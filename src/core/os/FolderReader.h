#pragma once

#include <memory>
#include <string>

#include "core/os/OsResult.h"

// One entry of a folder: its name and, where the file system says so without
// a further look, whether it is a folder itself (symbolic links count as
// links, not as what they point to).
struct FolderEntry {
  enum class Type { Folder, Other, Unknown };
  std::string name;
  Type type = Type::Unknown;
};

// Reads the entries of one folder, in the file system's order, without "."
// and "..". Move-only; the folder is closed when the reader goes.
class FolderReader {
 public:
  FolderReader() noexcept;
  FolderReader(FolderReader&&) noexcept;
  FolderReader& operator=(FolderReader&&) noexcept;
  ~FolderReader();

  static OsResult<FolderReader> open(const std::string& folder);

  // The next entry; false after the last one (or when the folder is not open).
  bool next(FolderEntry& entry);

 private:
  struct Handle;
  struct HandleCloser {
    void operator()(Handle* handle) const noexcept;
  };
  std::unique_ptr<Handle, HandleCloser> handle_;
};

// Whether name matches the shell wildcard pattern: '*' and '?' stand for any
// run and any one character, "[...]" for one of a set, a backslash quotes the
// character after it.
bool fileNameMatches(const std::string& pattern, const std::string& name);
