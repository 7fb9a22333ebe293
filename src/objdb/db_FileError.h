#pragma once

#include <string>

#include "core/os/FileError.h"

// Raised when an object file cannot be opened, written or read: the text
// names the file and what went wrong. Reading past the end of the data is not
// raised; it marks the stream failed (see db_ObjectStream::failed).
class db_FileError : public FileError {
 public:
  explicit db_FileError(const std::string& what) : FileError(what) {}
};
