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

  // The numbers of every body, straight to the binary file's inline forms.
  void writeDouble(double value) override {
    requireMode(Write);
    binary_->writeDouble(value);
  }
  void writeInt(int32_t value) override {
    requireMode(Write);
    binary_->writeInt(value);
  }
  void readDouble(double& value) override {
    requireMode(Read);
    binary_->readDouble(value);
  }
  void readInt(int32_t& value) override {
    requireMode(Read);
    binary_->readInt(value);
  }

 protected:
  void writeHeader() override;
  int32_t readTrailerOffset() override;
  size_t minIntBytes() const override { return 4; }

 private:
  // The stream's own file.
  db_BinaryFile* binary_ = nullptr;
};
