#pragma once

#include <memory>
#include <vector>

#include "io/ReadStream.h"

// Reads its source in pieces of bufferSize bytes. It never asks the source
// for bytes beyond the source's end, and a seek back into the bytes it holds
// does not touch the source. A buffer size of 0 forwards every call.
class BufferedReadStream : public ReadStream {
 public:
  BufferedReadStream(std::shared_ptr<ReadStream> source, std::uint64_t bufferSize);

  void close() override { source_->close(); }
  bool isOpen() override { return source_->isOpen(); }
  std::uint64_t read(void* buffer, std::uint64_t count) override;
  std::int64_t position() override;
  bool atEnd() override { return position() >= source_->size(); }
  std::int64_t size() override { return source_->size(); }
  bool seek(std::int64_t offset) override;
  bool skip(std::int64_t count) override;
  std::int64_t available() override;

 private:
  // A read larger than a small one, or one that needs more than the buffer
  // holds.
  std::uint64_t readPastBuffer(void* buffer, std::uint64_t count);
  void refill();
  // The source's size as far as reading from `from` needs it.
  std::int64_t sourceEnd(std::int64_t from);
  // Reads whole multiples of the buffer size, at most wanted bytes, from the
  // source into out; 0 when less than one buffer is wanted or left.
  std::uint64_t readDirect(unsigned char* out, std::uint64_t wanted);

  std::shared_ptr<ReadStream> source_;
  std::vector<unsigned char> buffer_;
  std::int64_t bufferStart_ = 0;
  std::uint64_t filled_ = 0;
  std::uint64_t cursor_ = 0;
  std::int64_t knownEnd_ = 0;
};
