#include "io/BufferedReadStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Copies n bytes, n at most 64, inline: two fixed-size copies that overlap in
// the middle cover every length of their size class, so a small read costs no
// library call.
inline void copySmall(unsigned char* to, const unsigned char* from, std::uint64_t n) {
  if (n >= 16) {
    if (n >= 32) {
      std::memcpy(to, from, 32);
      std::memcpy(to + n - 32, from + n - 32, 32);
    } else {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    }
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

constexpr std::uint64_t kSmallRead = 64;

}  // namespace

BufferedReadStream::BufferedReadStream(std::shared_ptr<ReadStream> source, std::uint64_t bufferSize)
    : source_(std::move(source)) {
  if (bufferSize == 0) return;
  bufferStart_ = source_->position();
  buffer_.resize(bufferSize);
  source_->seek(bufferStart_);
}

void BufferedReadStream::refill() {
  bufferStart_ += static_cast<std::int64_t>(filled_);
  filled_ = cursor_ = 0;
  // Before the start (a seek to a negative offset) nothing can be read; a
  // source that cannot go there would hand out the bytes at its old position.
  if (bufferStart_ < 0) throwShortRead();
  std::int64_t end = sourceEnd(bufferStart_);
  if (!source_->seek(bufferStart_) || end <= bufferStart_) throwShortRead();
  filled_ = std::min<std::uint64_t>(static_cast<std::uint64_t>(end - bufferStart_), buffer_.size());
  try {
    source_->read(buffer_.data(), filled_);
  } catch (...) {
    filled_ = 0;
    throw;
  }
}

std::int64_t BufferedReadStream::sourceEnd(std::int64_t from) {
  // Asking the source costs a system call for files; a size that already
  // covers a whole buffer from here needs no new answer.
  // (from is never negative here; a source may report any size.)
  if (knownEnd_ <= from || static_cast<std::uint64_t>(knownEnd_ - from) < buffer_.size())
    knownEnd_ = source_->size();
  return knownEnd_;
}

std::uint64_t BufferedReadStream::readDirect(unsigned char* out, std::uint64_t wanted) {
  std::int64_t start = bufferStart_ + static_cast<std::int64_t>(filled_);
  if (start < 0) return 0;
  std::int64_t end = sourceEnd(start);
  if (end <= start) return 0;
  std::uint64_t n = std::min(wanted, static_cast<std::uint64_t>(end - start));
  n -= n % buffer_.size();
  if (n == 0) return 0;
  bufferStart_ = start;
  filled_ = cursor_ = 0;
  if (!source_->seek(start)) throwShortRead();
  source_->read(out, n);
  bufferStart_ += static_cast<std::int64_t>(n);
  return n;
}

// The common small read fits in what the buffer holds: a copy and nothing
// else. Larger reads and reads past the buffer go out of line.
std::uint64_t BufferedReadStream::read(void* buffer, std::uint64_t count) {
  const std::uint64_t cursor = cursor_;
  if (count <= kSmallRead && count <= filled_ - cursor) {
    cursor_ = cursor + count;
    copySmall(static_cast<unsigned char*>(buffer), buffer_.data() + cursor, count);
    return count;
  }
  return readPastBuffer(buffer, count);
}

// Out of line, so that the small read above needs no stack frame. A count
// of 0 never comes here.
[[gnu::noinline]] std::uint64_t BufferedReadStream::readPastBuffer(void* buffer,
                                                                   std::uint64_t count) {
  if (count <= filled_ - cursor_) {
    std::memcpy(buffer, buffer_.data() + cursor_, count);
    cursor_ += count;
    return count;
  }
  if (buffer_.empty()) return source_->read(buffer, count);
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint64_t done = 0;
  while (done < count) {
    if (cursor_ == filled_) {
      // Whole buffers' worth go straight to the caller, without the copy.
      if (std::uint64_t n = readDirect(out + done, count - done)) {
        done += n;
        continue;
      }
      refill();
    }
    std::uint64_t n = std::min(count - done, filled_ - cursor_);
    std::memcpy(out + done, buffer_.data() + cursor_, n);
    cursor_ += n;
    done += n;
  }
  return count;
}

std::int64_t BufferedReadStream::position() {
  if (buffer_.empty()) return source_->position();
  return bufferStart_ + static_cast<std::int64_t>(cursor_);
}

bool BufferedReadStream::seek(std::int64_t offset) {
  if (buffer_.empty()) return source_->seek(offset);
  if (offset < bufferStart_ || offset >= bufferStart_ + static_cast<std::int64_t>(filled_)) {
    bufferStart_ = offset;
    filled_ = cursor_ = 0;
  } else {
    cursor_ = static_cast<std::uint64_t>(offset - bufferStart_);
  }
  return true;
}

bool BufferedReadStream::skip(std::int64_t count) {
  if (buffer_.empty()) return source_->skip(count);
  std::int64_t target = 0;
  // A count that would take the position past the range of offsets fails.
  if (__builtin_add_overflow(position(), count, &target)) return false;
  return seek(target);
}

std::int64_t BufferedReadStream::available() {
  return buffer_.empty() ? 0 : static_cast<std::int64_t>(filled_ - cursor_);
}
