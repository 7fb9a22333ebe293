#pragma once

#include <cstddef>
#include <string>

#include "core/os/File.h"
#include "core/os/OsResult.h"

// A file written in place of another: the bytes go to a new file beside the
// target (same folder, so the final rename cannot cross file systems), which
// takes the target's name only when commit() has written and closed it. A
// file that is dropped without a commit, or whose commit fails, is removed,
// and the target keeps its former contents (or stays absent).
class ReplacingFile {
 public:
  ReplacingFile() noexcept = default;
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();

  // Creates the temporary file beside target, with permissions 0666 less the
  // umask (those of any new file). An existing target that the process may
  // not write is refused (EACCES), as a write in place would refuse it.
  static OsResult<ReplacingFile> create(const std::string& target);

  const std::string& target() const noexcept { return target_; }
  const std::string& temporaryPath() const noexcept { return temporary_; }

  // Every byte, in as many writes as the system needs.
  OsStatus writeAll(const void* data, std::size_t count);
  // Closes the temporary file and renames it to the target, replacing what
  // the target held. On failure the temporary file is removed.
  OsStatus commit();
  // Closes and removes the temporary file; the target is untouched.
  void discard() noexcept;

 private:
  File file_;
  std::string target_;
  std::string temporary_;  // empty once committed or discarded
};

// Renames from to to, replacing to when it exists (both in one file system).
OsStatus renamePath(const std::string& from, const std::string& to);
// Removes a file (not a folder).
OsStatus removeFile(const std::string& path);
