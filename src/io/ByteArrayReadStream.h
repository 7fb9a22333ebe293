#pragma once

#include "io/ReadStream.h"
#include "themath/RefArray.h"

// Reads bytes in memory. With takeOwnership the stream adopts data (made with
// new unsigned char[]) and frees it with its last holder; without it the
// caller keeps the bytes alive for the stream's life.
class ByteArrayReadStream : public ReadStream {
 public:
  ByteArrayReadStream(unsigned char* data, std::uint64_t length, bool takeOwnership);
  // Shares (or borrows, as bytes does) the given holder's block.
  explicit ByteArrayReadStream(const RefArray<unsigned char>& bytes) : bytes_(bytes) {}

  void close() override { bytes_.clear(); }
  bool isOpen() override { return bytes_.size() != 0; }
  std::uint64_t read(void* buffer, std::uint64_t count) override;
  std::int64_t position() override { return static_cast<std::int64_t>(pos_); }
  bool atEnd() override { return pos_ >= bytes_.size(); }
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
  bool seek(std::int64_t offset) override;
  bool skip(std::int64_t count) override;
  std::int64_t available() override;

 private:
  RefArray<unsigned char> bytes_;
  std::uint64_t pos_ = 0;
};
