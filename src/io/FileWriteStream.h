#pragma once

#include <string>
#include <vector>

#include "core/os/File.h"
#include "io/WriteStream.h"

// Writes a file through its system handle, collecting small writes in a
// buffer of its own. Failures to open, write, flush or close raise
// "File Error: <system text>".
class FileWriteStream : public WriteStream, public ISeekable {
 public:
  // Without append the file is created or emptied; with append an existing
  // file is written at its end (a missing one is an error).
  FileWriteStream(const std::string& path, bool append);
  ~FileWriteStream() override;
  FileWriteStream(const FileWriteStream&) = delete;
  FileWriteStream& operator=(const FileWriteStream&) = delete;

  // Hands the buffered bytes to the system.
  void flush() override;
  void close() override;
  void writeByte(unsigned char value) override;
  void write(const void* data, std::uint64_t count) override;
  void seek(int origin, std::int64_t offset) override;
  std::int64_t tell() override;

 private:
  void requireOpen() const;
  void writeOut();
  void writeAll(const char* data, std::uint64_t count);

  File file_;
  std::vector<char> buffer_;
  std::uint64_t count_ = 0;  // bytes waiting in buffer_
  std::int64_t pos_ = 0;     // file offset of buffer_'s first byte
};
