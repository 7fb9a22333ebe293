/*
 * Gathers written bytes in a fixed-size buffer and hands them to the target in buffer-sized
 * pieces. A full buffer is not emptied at once but when the next byte arrives, or on flush, close
 * or destruction. The first count_ bytes of the buffer are the waiting ones.
 */
#include "io/BufferedWriteStream.h"
#include "core/text/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

BufferedWriteStream::BufferedWriteStream(std::shared_ptr<WriteStream> target,
                                         std::uint64_t bufferSize)
    : target_(std::move(target)) {
  // With size 0, write would never end: its direct branch would take 0 bytes on each pass.
  if (bufferSize == 0) throw std::invalid_argument("BufferedWriteStream: buffer size 0");
  buffer_.resize(bufferSize);
}

BufferedWriteStream::~BufferedWriteStream() {
  // No exception may leave a destructor, so a failed last write is only logged; callers who need
  // the error call flush or close first.
  try {
    if (count_ > 0) target_->write(buffer_.data(), count_);
  } catch (const std::exception& e) {
    logFormat(LogSeverity::error, "Error destroying BufferedWriteStream: %s", e.what());
  } catch (...) {
    logMessage(LogSeverity::error, "Error destroying BufferedWriteStream");
  }
}

void BufferedWriteStream::flush() {
  if (count_ == 0) return;
  target_->write(buffer_.data(), count_);  // on failure the bytes stay waiting
  count_ = 0;
}

void BufferedWriteStream::close() {
  flush();
  target_->close();
}

void BufferedWriteStream::writeByte(unsigned char value) {
  if (count_ == buffer_.size()) flush();
  buffer_[count_++] = value;
}

void BufferedWriteStream::write(const void* data, std::uint64_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    if (count_ == buffer_.size()) flush();
    // With a buffer of 4 and 1 byte waiting, a write of 10 copies 3, flushes 4, sends 4 directly
    // and leaves 3 waiting.
    if (count_ == 0 && count >= buffer_.size()) {
      // A whole buffer's worth goes to the target as it would after the
      // copy, only without it.
      target_->write(bytes, buffer_.size());
      bytes += buffer_.size();
      count -= buffer_.size();
      continue;
    }
    std::uint64_t n = std::min<std::uint64_t>(count, buffer_.size() - count_);
    std::memcpy(buffer_.data() + count_, bytes, n);
    count_ += n;
    bytes += n;
    count -= n;
  }
}
