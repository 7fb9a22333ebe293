#pragma once

#include <memory>
#include <vector>

#include "io/WriteStream.h"

// Collects bytes and passes them to its target one buffer's worth at a time.
// Destroying it writes out waiting bytes but leaves the target open.
class BufferedWriteStream : public WriteStream, public IFilterWriteStream {
 public:
  // bufferSize must be greater than 0.
  BufferedWriteStream(std::shared_ptr<WriteStream> target, std::uint64_t bufferSize);
  ~BufferedWriteStream() override;
  BufferedWriteStream(const BufferedWriteStream&) = delete;
  BufferedWriteStream& operator=(const BufferedWriteStream&) = delete;

  // Writes the waiting bytes to the target; does not flush the target.
  void flush() override;
  void close() override;
  void writeByte(unsigned char value) override;
  void write(const void* data, std::uint64_t count) override;
  std::shared_ptr<WriteStream>& target() override { return target_; }

 private:
  std::shared_ptr<WriteStream> target_;
  std::vector<unsigned char> buffer_;
  std::uint64_t count_ = 0;
};
