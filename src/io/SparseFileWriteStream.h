#pragma once

#include <string>

#include "core/os/File.h"
#include "io/WriteStream.h"

// Writes a file whose skipped ranges take no disk space where the file
// system supports holes. Every failed system call raises "File Error:
// <system text>"; a file that could not be opened raises "Invalid file".
class SparseFileWriteStream : public WriteStream, public ISeekable {
 public:
  // Without append the file is always created anew; with append it is opened
  // or created and written at its end.
  SparseFileWriteStream(const std::string& path, bool append);
  ~SparseFileWriteStream() override;
  SparseFileWriteStream(const SparseFileWriteStream&) = delete;
  SparseFileWriteStream& operator=(const SparseFileWriteStream&) = delete;

  void flush() override;
  void close() override;
  void write(const void* data, std::uint64_t count) override;
  void seek(int origin, std::int64_t offset) override;
  std::int64_t tell() override { return pos_; }
  // Makes the next count bytes zero without writing them. Zeros past the
  // file's end become part of the file only when a later write lands after
  // them.
  virtual void writeZeros(std::uint64_t count);

 private:
  // The handle after close: system calls on it fail with "bad file descriptor".
  static constexpr int kClosed = -2;

  // The handle the checks see: -1 when the file never opened.
  int handle() const;

  File file_;
  bool closed_ = false;
  std::int64_t pos_ = 0;
};
