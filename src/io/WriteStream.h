#pragma once

// The byte-output interface and its companions: ISeekable for the kinds that
// can reposition, IFilterWriteStream for those that wrap another stream.

#include <cstdint>
#include <memory>

class IFlushable {
 public:
  virtual void flush() = 0;

 protected:
  ~IFlushable() = default;
};

class WriteStream : public IFlushable {
 public:
  virtual ~WriteStream() = default;
  virtual void close() = 0;
  virtual void writeByte(unsigned char value) { write(&value, 1); }
  virtual void write(const void* data, std::uint64_t count) = 0;
};

class ISeekable {
 public:
  // origin 0: from the beginning, 1: from the current position, 2: from the end.
  virtual void seek(int origin, std::int64_t offset) = 0;
  virtual std::int64_t tell() = 0;

 protected:
  ~ISeekable() = default;
};

class IFilterWriteStream {
 public:
  virtual std::shared_ptr<WriteStream>& target() = 0;

 protected:
  ~IFilterWriteStream() = default;
};
