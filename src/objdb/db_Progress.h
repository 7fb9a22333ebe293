#pragma once

#include <cstdint>
#include <string>

#include "objdb/db_FileError.h"

// Told how far a long read or write of an object file has come. The file
// calls it as each 16 KiB window of data is read or written, so a caller
// hears of a large document many times a second, and a small one once or
// twice; nothing is called per value.
//
// done counts the bytes of object data read or written so far; it never goes
// back. total is the size of the data a reader has to read (done reaches it
// when the last body is read; the trailer and the after-read work that
// follow are not counted), and 0 for a writer, which learns its size only at
// the end.
//
// A listener stops the work by raising db_Stopped: a reader then releases
// everything it made, a writer leaves its file without a trailer (which no
// reader accepts), and the exception reaches the caller. Any other exception
// a listener raises stops the work the same way.
class db_ProgressListener {
 public:
  virtual ~db_ProgressListener() = default;
  virtual void progress(uint64_t done, uint64_t total) = 0;
};

// A listener's request to stop a read or write.
class db_Stopped : public db_FileError {
 public:
  explicit db_Stopped(const std::string& what) : db_FileError(what) {}
};
