#include "objdb/db_BinaryFile.h"

#include <bit>
#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little,
              "object files are little-endian; a big-endian build needs byte swapping here");

}  // namespace

void db_BinaryFile::writeDouble(double value) {
  char bytes[8];
  std::memcpy(bytes, &value, 8);
  writeRaw(bytes, 8);
}

void db_BinaryFile::writeInt(int32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  writeRaw(bytes, 4);
}

void db_BinaryFile::writeChar(char value) {
  writeRaw(&value, 1);
}

void db_BinaryFile::writeBytes(const char* bytes, size_t count) {
  writeRaw(bytes, count);
}

bool db_BinaryFile::readDouble(double& value) {
  char bytes[8];
  if (readRaw(bytes, 8) != 8) return false;
  std::memcpy(&value, bytes, 8);
  return true;
}

bool db_BinaryFile::readInt(int32_t& value) {
  char bytes[4];
  if (readRaw(bytes, 4) != 4) return false;
  std::memcpy(&value, bytes, 4);
  return true;
}

bool db_BinaryFile::readChar(char& value) {
  value = 0;
  return readRaw(&value, 1) == 1;
}

bool db_BinaryFile::readBytes(char* bytes, size_t count) {
  return readRaw(bytes, count) == count;
}
