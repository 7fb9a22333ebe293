#pragma once

#include <cstddef>
#include <string>

#include "core/os/OsResult.h"

// A whole existing file mapped into memory. The mapping covers the bytes the
// file holds when it is mapped and stays after the file is closed, until
// unmapFile. Another process that truncates the file while it is mapped
// takes the pages past its new end away: touching them then raises SIGBUS,
// which no mapping can prevent; files that others may shorten should be read
// rather than mapped.

enum class FileMapMode {
  ReadOnly,     // read-only view; the file is opened for reading
  ReadWrite,    // writable shared view: writes reach the file
  CopyOnWrite,  // writable private view: writes stay in this process
};

struct MappedFile {
  void* address = nullptr;
  std::size_t size = 0;
};

// Which step of mapFile failed, for its message.
enum class FileMapStep { Open, Status, Map };

// Maps the file at path. An empty file cannot be mapped (EINVAL at the map
// step), nor can a folder (EISDIR at the status step); failedStep (when
// given) says where a failure happened.
OsResult<MappedFile> mapFile(const std::string& path, FileMapMode mode,
                             FileMapStep* failedStep = nullptr);
// Gives back a mapping made by mapFile.
OsStatus unmapFile(const MappedFile& mapping);
