#pragma once

#include <memory>
#include <vector>

#include "io/WriteStream.h"

// Writes into a growable byte vector that the stream's owner reads
// afterwards. Writing past the end fills the gap with zeros.
class VectorWriteStream : public WriteStream, public ISeekable {
 public:
  VectorWriteStream() : data_(std::make_shared<std::vector<char>>()) {}

  void flush() override {}
  void close() override {}
  void writeByte(unsigned char value) override;
  void write(const void* data, std::uint64_t count) override;
  // An unknown origin changes nothing; a position before the start is
  // refused with an error.
  void seek(int origin, std::int64_t offset) override;
  std::int64_t tell() override { return static_cast<std::int64_t>(pos_); }

  // Empty the vector and go back to position 0; reset also gives back the
  // vector's storage.
  virtual void clear();
  virtual char* reset();

  const std::shared_ptr<std::vector<char>>& data() const { return data_; }

 private:
  std::shared_ptr<std::vector<char>> data_;
  std::uint64_t pos_ = 0;
};
