#pragma once

#include "objdb/db_ObjectFile.h"

#include <bit>
#include <cstring>

// Values in their little-endian binary form: int32 in 4 bytes, doubles as
// IEEE 754 binary64 in 8 bytes, chars and byte strings raw. The numbers are
// inline, so that a binary stream reads and writes them without a call.
class db_BinaryFile final : public db_ObjectFile {
 public:
  db_BinaryFile(const char* path, int mode) : db_ObjectFile(path, mode) { setRawNumbers(); }

  void writeDouble(double value) override { writeRawNumber(value); }
  void writeInt(int32_t value) override { writeRawNumber(value); }
  void writeChar(char value) override;
  void writeBytes(const char* bytes, size_t count) override;
  bool readDouble(double& value) override { return readRawNumber(value); }
  bool readInt(int32_t& value) override { return readRawNumber(value); }
  bool readChar(char& value) override;
  bool readBytes(char* bytes, size_t count) override;

 private:
  static_assert(std::endian::native == std::endian::little,
                "object files are little-endian; a big-endian build needs byte swapping here");
};
