#pragma once

#include <stdexcept>
#include <string>

// Raised when an object file cannot be opened, written or read: the text
// names the file and what went wrong. Reading past the end of the data is not
// raised; it marks the stream failed (see db_ObjectStream::failed).
class db_FileError : public std::runtime_error {
 public:
  explicit db_FileError(const std::string& what) : std::runtime_error(what) {}
};
