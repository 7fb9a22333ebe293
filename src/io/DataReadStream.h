/*
 * Turns raw bytes of the wrapped stream into typed values. Single and array reads both fetch the
 * bytes straight into the destination and then reverse each value in place if the stream's order
 * differs from the machine's. That comparison is made once, at construction, and kept in swap_.
 */
#pragma once

#include <memory>

#include "io/ForwardingReadStream.h"
#include "io/IDataInput.h"

// The byte-order token of the machine's own order. A stream built with any
// other value (0 is used for big-endian data) reverses every multi-byte value.
std::int32_t nativeByteOrder();

// Typed reads over a shared ReadStream in a given byte order.
class DataReadStream : public ForwardingReadStream, public IDataInput {
 public:
  DataReadStream(std::shared_ptr<ReadStream> stream, std::int32_t byteOrder);

  // Delivers bytes in stream order, without reversal. The returned count is not looked at, so the
  // source must report a short read by throwing.
  void readFully(void* buffer, std::uint64_t count) override { source().read(buffer, count); }
  char16_t readWChar() override { return readValue<char16_t>(); }
  double readDouble() override { return readValue<double>(); }
  float readFloat() override { return readValue<float>(); }
  std::int32_t readInt() override { return readValue<std::int32_t>(); }
  std::uint32_t readUInt() override { return readValue<std::uint32_t>(); }
  std::int64_t readLong() override { return readValue<std::int64_t>(); }
  std::uint64_t readULong() override { return readValue<std::uint64_t>(); }
  std::int16_t readShort() override { return readValue<std::int16_t>(); }
  std::uint16_t readUShort() override { return readValue<std::uint16_t>(); }

  // Each reads n values with one read of the stream.
  virtual void readWChars(char16_t* out, std::uint64_t n) { readValues(out, n); }
  virtual void readDoubles(double* out, std::uint64_t n) { readValues(out, n); }
  virtual void readFloats(float* out, std::uint64_t n) { readValues(out, n); }
  virtual void readInts(std::int32_t* out, std::uint64_t n) { readValues(out, n); }
  virtual void readUInts(std::uint32_t* out, std::uint64_t n) { readValues(out, n); }
  virtual void readLongs(std::int64_t* out, std::uint64_t n) { readValues(out, n); }
  virtual void readULongs(std::uint64_t* out, std::uint64_t n) { readValues(out, n); }
  virtual void readShorts(std::int16_t* out, std::uint64_t n) { readValues(out, n); }
  virtual void readUShorts(std::uint16_t* out, std::uint64_t n) { readValues(out, n); }

  // The token as given to the constructor, which need not be one of two fixed values.
  std::int32_t byteOrder() const { return byteOrder_; }

 private:
  // T must be a plain type for which any byte pattern may be copied in, as the source writes
  // directly over its storage.
  template <class T>
  T readValue() {
    T value;
    source().read(&value, sizeof value);
    if (swap_) reverseBytes(&value, sizeof value);
    return value;
  }

  template <class T>
  void readValues(T* out, std::uint64_t n) {
    // An empty array makes no call to the source, so out may then be null.
    if (n == 0) return;
    // Keeps the byte count from wrapping: 2^61 values of 8 bytes would come to 0 bytes, and the
    // read would succeed with out unfilled.
    if (n > UINT64_MAX / sizeof(T)) throwShortRead();
    source().read(out, n * sizeof(T));
    if (swap_)
      for (std::uint64_t i = 0; i < n; ++i) reverseBytes(out + i, sizeof(T));
  }

  // Works byte by byte, so value needs no particular alignment.
  static void reverseBytes(void* value, unsigned size);

  // Kept for byteOrder() alone; the reads consult swap_.
  std::int32_t byteOrder_;
  bool swap_;
};
