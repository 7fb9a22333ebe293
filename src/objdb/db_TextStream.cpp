#include "objdb/db_TextStream.h"

#include "objdb/db_TextFile.h"

namespace {

constexpr size_t kPlaceholderBlanks = 10;

}  // namespace

db_TextStream::db_TextStream(const char* path, int mode) {
  open(new db_TextFile(path, mode), mode);
}

void db_TextStream::writeHeader() {
  file().writeBytes("          ", kPlaceholderBlanks);
}

// The data starts 10 characters after the offset's own start, whatever the
// number of its digits. An offset line that does not end inside the
// placeholder is no offset: a file whose writer never finished still holds
// the blank placeholder, and the number after it is data.
int32_t db_TextStream::readTrailerOffset() {
  const uint64_t start = file().position();
  int32_t offset = -1;
  file().readInt(offset);
  if (file().position() > start + kPlaceholderBlanks + 1) offset = -1;
  file().seek(start + kPlaceholderBlanks);
  return offset;
}
