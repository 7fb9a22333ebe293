#pragma once

// The byte-input interface every file, memory buffer and filter implements.
// Reads are all-or-nothing: asking for more bytes than the stream can give is
// a short read, raised as the integer kShortRead (every JNI entry point
// catches it along with standard exceptions).

#include <cstdint>

inline constexpr int kShortRead = 1;

[[noreturn]] inline void throwShortRead() {
  throw kShortRead;
}

class ReadStream {
 public:
  virtual ~ReadStream() = default;

  // Releases the underlying resource.
  virtual void close() = 0;
  virtual bool isOpen() = 0;
  // Copies exactly count bytes into buffer and advances; raises kShortRead
  // when fewer are there. Returns count.
  virtual std::uint64_t read(void* buffer, std::uint64_t count) = 0;
  virtual std::int64_t position() = 0;
  virtual bool atEnd() = 0;
  virtual std::int64_t size() = 0;
  // Absolute positioning; the offset is not checked against the size, a read
  // past the end after such a seek fails as a short read.
  virtual bool seek(std::int64_t offset) = 0;
  virtual bool skip(std::int64_t count) = 0;
  // Bytes that can be had without going back to the underlying source.
  virtual std::int64_t available() = 0;
};
