#pragma once

// An independent reader of the TETRAD input files, written from their record
// layouts: every line must end with CR LF, every number field is read at its
// columns, and a field is accepted only right-aligned in its width or, when
// its text does not leave a blank in the width, after exactly one blank.
// Anything else throws std::runtime_error naming the line.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tetradread {

// The lines of a CR LF text, without their ends.
std::vector<std::string> crlfLines(const std::string& text);

// Reads the fields of one line from a column on.
class Fields {
 public:
  Fields(std::string_view line, size_t from, int lineNumber)
      : line_(line), at_(from), lineNumber_(lineNumber) {}

  long long integer(int width);
  // A real: always with a decimal point.
  double real(int width);
  // The rest of the line must be empty.
  void end();
  std::string_view rest() const { return line_.substr(at_); }
  [[noreturn]] void fail(const std::string& what) const;

 private:
  std::string_view token(int width);

  std::string_view line_;
  size_t at_;
  int lineNumber_;
};

// A record of the main file: its keyword, the numbers of its keyword line
// and the table lines that follow it.
struct Record {
  std::string keyword;
  std::vector<double> numbers;
  std::vector<std::vector<double>> rows;
  std::string name;  // ISREAD: the file name in quotes
};

struct MainInput {
  std::string title;
  std::vector<Record> records;  // in file order
  int componentLines = 0;       // the ",,,,,," lines of LIQSH

  // The n-th record (0-based) with this keyword; throws when absent.
  const Record& record(const std::string& keyword, int n = 0) const;
  bool has(const std::string& keyword) const;
};

MainInput readMainInput(const std::string& text);

struct Intersim {
  std::string title;
  std::vector<long long> header;  // the six numbers of the second line
  int nx = 0, ny = 0, nz = 0;
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> arrays;
};

Intersim readIntersim(const std::string& text);

}  // namespace tetradread
