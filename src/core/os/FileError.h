#pragma once

#include <stdexcept>
#include <string>

// The one kind of error for a file or the file system that could not be opened, read, written,
// renamed or removed, whatever layer raises it: its text names what went wrong. The JNI boundary
// hands it to Java as java.io.IOException.
class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& what) : std::runtime_error(what) {}
  explicit FileError(const char* what) : std::runtime_error(what) {}
};
