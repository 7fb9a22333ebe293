#pragma once

#include <memory>
#include <vector>

#include "io/Cipher.h"
#include "io/ReadStream.h"

// Hands out the payload of a file in the enciphered form (see Cipher.h) and
// passes every other source through unchanged. A source that is not open, or
// too short to hold the header, is plain data. For a signed file, positions,
// seeks and the size count the payload only.
class DecryptReadStream : public ReadStream {
 public:
  explicit DecryptReadStream(std::shared_ptr<ReadStream> source);

  void close() override { source_->close(); }
  bool isOpen() override { return source_->isOpen(); }
  std::uint64_t read(void* buffer, std::uint64_t count) override;
  std::int64_t position() override;
  bool atEnd() override;
  std::int64_t size() override;
  bool seek(std::int64_t offset) override;
  bool skip(std::int64_t count) override;
  std::int64_t available() override { return source_->available(); }

  // 0: plain (signed or not), 1: enciphered blocks.
  int mode() const { return mode_; }
  // Not a file of the enciphered form: every call goes to the source as it is.
  bool passesThrough() const { return !signed_; }

 private:
  void checkPayloadRange(std::int64_t from, std::uint64_t count) const;
  void loadBlock();

  std::shared_ptr<ReadStream> source_;
  int mode_ = 0;
  bool signed_ = false;
  std::int64_t dataStart_ = 0;
  std::int64_t length_ = 0;
  CipherKey key_{};
  std::vector<unsigned char> block_;
  std::int64_t logicalPos_ = 0;
  std::int64_t blockStart_ = 0;
  std::int64_t blockEnd_ = 0;
};
