/*
 * Passes chars and byte strings unencoded through the base's window; a short read gives false, and
 * readChar then gives 0.
 */
#include "objdb/db_BinaryFile.h"

void db_BinaryFile::writeChar(char value) {
  writeRaw(&value, 1);
}

void db_BinaryFile::writeBytes(const char* bytes, size_t count) {
  writeRaw(bytes, count);
}

bool db_BinaryFile::readChar(char& value) {
  value = 0;
  return readRaw(&value, 1) == 1;
}

bool db_BinaryFile::readBytes(char* bytes, size_t count) {
  return readRaw(bytes, count) == count;
}
