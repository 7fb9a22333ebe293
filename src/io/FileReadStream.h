#pragma once

#include <string>

#include "core/os/File.h"
#include "io/ReadStream.h"

// Reads a file through its system handle. A file that cannot be opened
// raises nothing: the stream is simply not open and reads fail short.
class FileReadStream : public ReadStream {
 public:
  explicit FileReadStream(const std::string& path);
  ~FileReadStream() override;
  FileReadStream(const FileReadStream&) = delete;
  FileReadStream& operator=(const FileReadStream&) = delete;

  void close() override;
  bool isOpen() override { return file_.isOpen(); }
  std::uint64_t read(void* buffer, std::uint64_t count) override;
  std::int64_t position() override { return pos_; }
  bool atEnd() override { return position() >= size(); }
  // 0 when the system cannot tell.
  std::int64_t size() override;
  bool seek(std::int64_t offset) override;
  bool skip(std::int64_t count) override;
  std::int64_t available() override { return 0; }

 private:
  File file_;
  // The file pointer, kept here so that seeking to where the stream already
  // is costs no system call (the handle is this stream's alone).
  std::int64_t pos_ = 0;
};
