#pragma once

#include "objdb/db_BinaryFile.h"
#include "objdb/db_ObjectStream.h"

// Object stream over a binary object file: the header is the int -1 and the
// int32 trailer offset.
class db_BinaryStream : public db_ObjectStream {
 public:
  // mode 1 reads an existing file, mode 2 creates or truncates one; raises
  // db_FileError when the file cannot be opened or its header is damaged.
  db_BinaryStream(const char* path, int mode);
  ~db_BinaryStream() override = default;

 protected:
  void writeHeader() override;
  int32_t readTrailerOffset() override;
  size_t minIntBytes() const override { return 4; }
};
