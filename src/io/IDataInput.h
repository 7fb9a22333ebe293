#pragma once

// Typed reads of binary data. Every multi-byte value is stored in one of two
// byte orders; an implementation reverses the bytes of each value when the
// data's order is not the machine's own. A short read raises the underlying
// stream's error (the integer kShortRead) unchanged.

#include <cstdint>
#include <string>

class IDataInput {
 public:
  virtual ~IDataInput() = default;

  virtual void readFully(void* buffer, std::uint64_t count) = 0;
  // One byte each, handed out unchanged.
  virtual bool readBool();
  virtual std::uint8_t readByte();
  virtual char readChar();
  virtual char16_t readWChar() = 0;
  virtual double readDouble() = 0;
  virtual float readFloat() = 0;
  virtual std::int32_t readInt() = 0;
  virtual std::uint32_t readUInt() = 0;
  virtual std::int64_t readLong() = 0;
  virtual std::uint64_t readULong() = 0;
  virtual std::int16_t readShort() = 0;
  virtual std::uint16_t readUShort() = 0;
  // Zero-terminated strings: the terminator is consumed and not stored.
  virtual std::u16string readWString();
  virtual void readWStringInto(std::u16string& text);
  virtual std::string readString();
  virtual void readStringInto(std::string& text);
};
