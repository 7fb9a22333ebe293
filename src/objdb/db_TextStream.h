#pragma once

#include "objdb/db_ObjectStream.h"

// Object stream over a text object file: the header is the line "-1" and a
// placeholder of 10 blanks and LF, over whose start the decimal trailer
// offset and an LF are written when the stream closes.
class db_TextStream : public db_ObjectStream {
 public:
  // mode 1 reads an existing file, mode 2 creates or truncates one; raises
  // db_FileError when the file cannot be opened or its header is damaged.
  db_TextStream(const char* path, int mode);
  ~db_TextStream() override = default;

 protected:
  void writeHeader() override;
  int32_t readTrailerOffset() override;
  size_t minIntBytes() const override { return 2; }
};
