#include "objdb/db_BinaryStream.h"

db_BinaryStream::db_BinaryStream(const char* path, int mode) {
  open(new db_BinaryFile(path, mode), mode);
}

// Patched with the trailer offset when the stream closes.
void db_BinaryStream::writeHeader() {
  file().writeInt(1);
}

int32_t db_BinaryStream::readTrailerOffset() {
  int32_t offset = -1;
  file().readInt(offset);
  return offset;
}
