#pragma once

#include "objdb/db_ObjectFile.h"

// Values in their little-endian binary form: int32 in 4 bytes, doubles as
// IEEE 754 binary64 in 8 bytes, chars and byte strings raw.
class db_BinaryFile : public db_ObjectFile {
 public:
  db_BinaryFile(const char* path, int mode) : db_ObjectFile(path, mode) {}

  void writeDouble(double value) override;
  void writeInt(int32_t value) override;
  void writeChar(char value) override;
  void writeBytes(const char* bytes, size_t count) override;
  bool readDouble(double& value) override;
  bool readInt(int32_t& value) override;
  bool readChar(char& value) override;
  bool readBytes(char* bytes, size_t count) override;
};
