/*
 * Builds the single-byte and zero-terminated text reads on readFully and readWChar, and supplies
 * the byte reversal used by the typed reads. Text has no length limit: reading goes on until a
 * zero unit, which is consumed but not stored.
 */
#include "io/DataReadStream.h"

#include <utility>

bool IDataInput::readBool() {
  return readByte() != 0;
}

std::uint8_t IDataInput::readByte() {
  std::uint8_t value;
  readFully(&value, 1);
  return value;
}

char IDataInput::readChar() {
  char value;
  readFully(&value, 1);
  return value;
}

std::u16string IDataInput::readWString() {
  std::u16string text;
  readWStringInto(text);
  return text;
}

// Appends without clearing text first; if a read throws, the characters read so far stay in it.
void IDataInput::readWStringInto(std::u16string& text) {
  for (char16_t c = readWChar(); c != 0; c = readWChar()) text.push_back(c);
}

std::string IDataInput::readString() {
  std::string text;
  readStringInto(text);
  return text;
}

void IDataInput::readStringInto(std::string& text) {
  for (char c = readChar(); c != 0; c = readChar()) text.push_back(c);
}

std::int32_t nativeByteOrder() {
  static const std::int32_t token = 1;
  return token;
}

DataReadStream::DataReadStream(std::shared_ptr<ReadStream> stream, std::int32_t byteOrder)
    : ForwardingReadStream(std::move(stream)),
      byteOrder_(byteOrder),
      swap_(byteOrder != nativeByteOrder()) {}

void DataReadStream::reverseBytes(void* value, unsigned size) {
  auto* b = static_cast<unsigned char*>(value);
  // Swaps from both ends inward: for 4 bytes, 0 with 3 and 1 with 2.
  for (unsigned i = 0; i < size / 2; ++i) std::swap(b[i], b[size - 1 - i]);
}
