#include "io/DecryptReadStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "io/DataReadStream.h"

DecryptReadStream::DecryptReadStream(std::shared_ptr<ReadStream> source)
    : source_(std::move(source)) {
  std::int64_t start = source_->position();
  dataStart_ = start;
  if (!source_->isOpen()) return;
  try {
    std::array<unsigned char, kCipherSignature.size()> signature;
    source_->read(signature.data(), signature.size());
    if (signature == kCipherSignature) {
      DataReadStream header(source_, 0);  // the header is big-endian
      std::uint32_t mode = header.readUInt();
      const std::int64_t length = header.readLong();
      // A negative payload length is no header of ours: plain data.
      if (mode <= 1 && length >= 0) {
        length_ = length;
        mode_ = static_cast<int>(mode);
        signed_ = true;
      }
    }
  } catch (int) {
    // Shorter than the header: plain data.
  }
  if (!signed_) {
    source_->seek(start);
    length_ = 0;
  }
  dataStart_ = source_->position();
  if (mode_ == 1) {
    key_ = cipherKey();
    block_.resize(kCipherBlockSize);
  }
}

void DecryptReadStream::checkPayloadRange(std::int64_t from, std::uint64_t count) const {
  if (from < 0 || from > length_ || count > static_cast<std::uint64_t>(length_ - from))
    throwShortRead();
}

void DecryptReadStream::loadBlock() {
  std::int64_t start = logicalPos_ - logicalPos_ % std::int64_t(kCipherBlockSize);
  blockStart_ = blockEnd_ = 0;  // nothing valid if the read fails
  source_->seek(dataStart_ + start);
  source_->read(block_.data(), block_.size());
  cipherTransform(key_, start, block_.data(), block_.size());
  blockStart_ = start;
  blockEnd_ = start + std::int64_t(kCipherBlockSize);
}

std::uint64_t DecryptReadStream::read(void* buffer, std::uint64_t count) {
  if (!signed_) return source_->read(buffer, count);
  if (mode_ == 0) {
    checkPayloadRange(position(), count);
    return source_->read(buffer, count);
  }
  if (count == 0) return 0;
  checkPayloadRange(logicalPos_, count);
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint64_t done = 0;
  while (done < count) {
    if (logicalPos_ < blockStart_ || logicalPos_ >= blockEnd_) loadBlock();
    std::uint64_t n = std::min<std::uint64_t>(count - done, blockEnd_ - logicalPos_);
    std::memcpy(out + done, block_.data() + (logicalPos_ - blockStart_), n);
    logicalPos_ += static_cast<std::int64_t>(n);
    done += n;
  }
  return count;
}

std::int64_t DecryptReadStream::position() {
  if (!signed_) return source_->position();
  if (mode_ == 1) return logicalPos_;
  return source_->position() - dataStart_;
}

bool DecryptReadStream::atEnd() {
  if (!signed_) return source_->atEnd();
  return position() >= length_;
}

std::int64_t DecryptReadStream::size() {
  return signed_ ? length_ : source_->size();
}

bool DecryptReadStream::seek(std::int64_t offset) {
  if (mode_ == 1) {
    logicalPos_ = offset;
    return true;
  }
  if (!signed_) return source_->seek(offset);
  // The payload starts after the header: an offset too large to add to it
  // names no place in the file.
  std::int64_t at = 0;
  if (__builtin_add_overflow(dataStart_, offset, &at)) return false;
  return source_->seek(at);
}

bool DecryptReadStream::skip(std::int64_t count) {
  // Wraps like the unsigned offsets of the file form instead of overflowing.
  if (mode_ == 1)
    return seek(static_cast<std::int64_t>(static_cast<std::uint64_t>(logicalPos_) +
                                          static_cast<std::uint64_t>(count)));
  if (!signed_) return source_->skip(count);
  // Positions of a signed file count from the payload's start: the skip goes
  // through seek, which checks the sum.
  std::int64_t target = 0;
  if (__builtin_add_overflow(position(), count, &target)) return false;
  return seek(target);
}
