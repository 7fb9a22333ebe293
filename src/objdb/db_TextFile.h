#pragma once

#include "objdb/db_ObjectFile.h"

#include <string>

// Values as text lines ended by LF: ints in decimal, doubles in the shortest
// text that reads back to the same double (C locale), chars and byte strings
// as they are. Number lines are read leniently: white space (blank, tab, CR,
// LF) before the line is skipped, the leading number of the line is taken and
// the rest ignored, and a line without a number gives 0.
class db_TextFile : public db_ObjectFile {
 public:
  db_TextFile(const char* path, int mode) : db_ObjectFile(path, mode) {}

  void writeDouble(double value) override;
  void writeInt(int32_t value) override;
  void writeChar(char value) override;
  void writeBytes(const char* bytes, size_t count) override;
  bool readDouble(double& value) override;
  bool readInt(int32_t& value) override;
  bool readChar(char& value) override;
  bool readBytes(char* bytes, size_t count) override;

 private:
  // The next number line without its LF, or false at the end of the data.
  bool readNumberLine();

  std::string line_;
};
