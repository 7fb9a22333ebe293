#pragma once

#include <cstdint>
#include <string>

#include "core/os/OsResult.h"

// What the file system tells about a path. Times are milliseconds since 1970
// UTC; -1 marks a figure the file system does not report (many keep no
// creation time).
struct PathStatus {
  bool typeKnown = false;
  bool isFolder = false;
  std::int64_t size = -1;
  std::int64_t creationTime = -1;
  std::int64_t lastWriteTime = -1;
};

// Examines path, through a symbolic link unless followLinks is false (then
// the link itself is examined).
OsResult<PathStatus> statPath(const std::string& path, bool followLinks = true);
// Whether path names anything (a dangling symbolic link does not).
bool pathExists(const std::string& path);
