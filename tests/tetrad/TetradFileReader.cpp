/*
 * Turns the text of the main input file and of its INTERSIM file into MainInput and Intersim,
 * refusing deviations in layout. Both readers split the text with crlfLines and then walk a line
 * with a Fields cursor, whose position moves on with each number read, so fields must be read in
 * file order. A line of fixed layout is closed with end(), which catches surplus text. The main
 * reader decides by the form of a line and carries the record that may take table rows from line
 * to line. The INTERSIM reader needs the three grid sizes first, as they fix how many values an
 * array has.
 */
#include "tetrad/TetradFileReader.h"

#include <cstdlib>
#include <stdexcept>

namespace tetradread {

// "a\r\n\r\n" gives "a" and "", and an empty text gives no lines. A last line without its end is
// an error too.
std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    // The order of the tests matters: lf == start must be ruled out before text[lf - 1] is read,
    // which at the start of the text would lie before the first character.
    if (lf == std::string::npos || lf == start || text[lf - 1] != '\r')
      throw std::runtime_error("line " + std::to_string(lines.size() + 1) +
                               " does not end with CR LF");
    lines.push_back(text.substr(start, lf - 1 - start));
    start = lf + 1;
  }
  return lines;
}

void Fields::fail(const std::string& what) const {
  throw std::runtime_error("line " + std::to_string(lineNumber_) + ", column " +
                           std::to_string(at_ + 1) + ": " + what + " in \"" + std::string(line_) +
                           "\"");
}

// In width 10, "        12" ends at column 10 and passes. " 1234567890" ends at 11 and passes
// because its text starts right after one blank. The next field starts where this text ended, so
// an overlong field shifts the rest of the line.
std::string_view Fields::token(int width) {
  const size_t field = static_cast<size_t>(width);
  // A line that has run out fails here, so reading one field too many is an error, not an empty
  // value.
  if (at_ >= line_.size() || line_[at_] != ' ') fail("a field must begin with a blank");
  size_t begin = at_;
  while (begin < line_.size() && line_[begin] == ' ') ++begin;
  size_t end = begin;
  while (end < line_.size() && line_[end] != ' ') ++end;
  if (begin == end) fail("missing field");
  if (end < at_ + field)
    fail("field not right-aligned in its " + std::to_string(width) + " columns");
  if (end > at_ + field && begin != at_ + 1)
    fail("a field wider than its columns must follow a single blank");
  // The view points into the caller's line, which must outlive this object. The number readers
  // copy it because strtoll and strtod need a terminated string.
  const std::string_view text = line_.substr(begin, end - begin);
  at_ = end;
  return text;
}

long long Fields::integer(int width) {
  const std::string text(token(width));
  char* stop = nullptr;
  const long long value = std::strtoll(text.c_str(), &stop, 10);
  if (*stop != '\0') fail("not an integer: " + text);
  return value;
}

// The point is checked on the text because strtod would also take "150"; an integer written into a
// real field is thus caught.
double Fields::real(int width) {
  const std::string text(token(width));
  if (text.find('.') == std::string::npos) fail("a real without a decimal point: " + text);
  char* stop = nullptr;
  const double value = std::strtod(text.c_str(), &stop);
  if (*stop != '\0') fail("not a real: " + text);
  return value;
}

void Fields::end() {
  if (at_ != line_.size()) fail("unexpected text at the end of the line");
}

// n counts down on matching keywords alone, thanks to the order of the && operands: record("TYPE",
// 2) passes two TYPE records and returns the third. The reference points into records.
const Record& MainInput::record(const std::string& keyword, int n) const {
  for (const Record& r : records) {
    if (r.keyword == keyword && n-- == 0) return r;
  }
  throw std::runtime_error("no record " + keyword);
}

bool MainInput::has(const std::string& keyword) const {
  for (const Record& r : records)
    if (r.keyword == keyword) return true;
  return false;
}

namespace {

constexpr std::string_view kComment = "'COMMENT' ";

struct Layout {
  const char* keyword;
  const char* fields;  // one letter per field: I (I10), i (I6), R (R10)
};

// The number fields of the keyword lines; TYPE comes three times.
constexpr Layout kLayouts[] = {
    {"TYPE", "IIIRR"},        {"DIMEN", "IIII"},        {"TYPE", "IIIR"},      {"TYPE", "IIIRR"},
    {"OUTFUN", "iiiiiiiiii"}, {"OUTGEO", "iiiiiiiiii"}, {"TMSTEP", "iiRRRRi"}, {"NORM", "RRRR"},
    {"NEWT", "IRR"},          {"EXMBAL", "i"},          {"COMP", "RRRR"},      {"RELGW", "IIIRR"},
    {"LIQSH", "RRRR"},        {"LIQTCON", "RRR"},       {"GASTCON", ""},
};

// Works like record(): occurrence 1 of TYPE gives "IIIR". A fourth TYPE or an unlisted keyword
// gives null, while GASTCON gives an empty string, which means no numbers.
const char* layoutOf(const std::string& keyword, int occurrence) {
  for (const Layout& layout : kLayouts) {
    if (keyword == layout.keyword && occurrence-- == 0) return layout.fields;
  }
  return nullptr;
}

void readLetters(Fields& fields, const char* letters, std::vector<double>& out) {
  for (const char* c = letters; *c != '\0'; ++c) {
    if (*c == 'I') out.push_back(double(fields.integer(10)));
    if (*c == 'i') out.push_back(double(fields.integer(6)));
    if (*c == 'R') out.push_back(fields.real(10));
  }
}

}  // namespace

// The tests on a line run from special to general, and what is left over at the end is a keyword
// line. Comment, 'NOMESS' and ",,,,,," lines leave the open table as it is; an empty line closes
// it.
MainInput readMainInput(const std::string& text) {
  const std::vector<std::string> lines = crlfLines(text);
  MainInput input;
  std::map<std::string, int> seen;
  bool titleNext = false;
  Record* tableOwner = nullptr;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const int number = int(n) + 1;
    if (line.empty()) {
      tableOwner = nullptr;
      continue;
    }
    if (line.rfind(kComment, 0) == 0) {
      const std::string_view body = std::string_view(line).substr(kComment.size());
      if (body.size() < 2 || body.front() != '\'' || body.back() != '\'')
        throw std::runtime_error("line " + std::to_string(number) + ": comment without quotes");
      // The title is the comment after the TITLE heading. It is taken before titleNext is set anew
      // from the same line, or the heading would become its own title. Only the outer quotes go,
      // so 'Bob's field' keeps its inner one.
      if (titleNext) input.title = std::string(body.substr(1, body.size() - 2));
      titleNext = body.find("***** TITLE ") != std::string_view::npos;
      continue;
    }
    // Must come before the keyword branch, where these eight characters would fail the ten column
    // check.
    if (line == "'NOMESS'") continue;
    if (line == ",,,,,,") {
      ++input.componentLines;
      continue;
    }
    if (line.front() != '\'') {
      if (tableOwner == nullptr)
        throw std::runtime_error("line " + std::to_string(number) + ": table line out of place");
      Fields fields(line, 0, number);
      std::vector<double> row;
      while (!fields.rest().empty()) row.push_back(fields.real(10));
      tableOwner->rows.push_back(row);
      continue;
    }
    // A keyword line: the keyword in quotes, padded to ten columns.
    if (line.size() < 10 || line[9] != ' ')
      throw std::runtime_error("line " + std::to_string(number) + ": keyword field not 10 wide");
    const size_t close = line.find('\'', 1);
    // Blanks inside the quotes are padding, so 'NORM  ' and 'NORM' give the same keyword.
    std::string keyword = line.substr(1, close - 1);
    while (!keyword.empty() && keyword.back() == ' ') keyword.pop_back();
    Record record;
    record.keyword = keyword;
    Fields fields(line, 10, number);
    if (keyword == "ISREAD") {
      record.numbers.push_back(double(fields.integer(6)));
      const std::string_view rest = fields.rest();
      if (rest.size() < 3 || rest.substr(0, 2) != " '" || rest.back() != '\'')
        fields.fail("the INTERSIM name must follow in quotes after a blank");
      // The three characters taken off are the blank and the two quotes: " 'case.is'" has ten,
      // which leaves the seven of case.is.
      record.name = std::string(rest.substr(2, rest.size() - 3));
    } else if (keyword == "OUTREF") {
      const long long regions = fields.integer(6);
      record.numbers.push_back(double(regions));
      // The first number says how many follow: 3 7 7 7 is three regions, and the count is kept in
      // numbers as well.
      for (long long r = 0; r < regions; ++r) record.numbers.push_back(double(fields.integer(6)));
      fields.end();
    } else if (keyword == "CO2SALT") {
      // The line has either no numbers or the full three.
      if (!fields.rest().empty()) readLetters(fields, "IIR", record.numbers);
      fields.end();
    } else if (keyword == "WMOD") {
      // Three integers, then as many reals as the line holds; the loop stops at the end of the
      // line, so end() is not needed.
      readLetters(fields, "iii", record.numbers);
      while (!fields.rest().empty()) record.numbers.push_back(fields.real(10));
    } else {
      const char* letters = layoutOf(keyword, seen[keyword]);
      if (letters == nullptr) fields.fail("unknown keyword " + keyword);
      readLetters(fields, letters, record.numbers);
      fields.end();
    }
    // Counted after the layout lookup, so that the first occurrence is number 0.
    ++seen[keyword];
    input.records.push_back(record);
    // push_back may move the records, so the pointer is taken again after it and is not used
    // across another one.
    tableOwner = &input.records.back();
    // Table lines follow only these records.
    if (keyword != "RELGW" && keyword != "LIQTCON" && keyword != "GASTCON") tableOwner = nullptr;
  }
  return input;
}

Intersim readIntersim(const std::string& text) {
  const std::vector<std::string> lines = crlfLines(text);
  // Title, header and three sizes are five lines; the fixed indices below rely on them.
  if (lines.size() < 5) throw std::runtime_error("INTERSIM file too short");
  Intersim file;
  file.title = lines[0];
  Fields header(lines[1], 0, 2);
  for (int i = 0; i < 6; ++i) file.header.push_back(header.integer(5));
  header.end();
  int* dims[] = {&file.nx, &file.ny, &file.nz};
  for (int i = 0; i < 3; ++i) {
    Fields line(lines[size_t(2 + i)], 0, 3 + i);
    *dims[i] = int(line.integer(5));
    line.end();
  }
  // A 10 x 5 x 3 grid has 50 values in a layer and 150 in full.
  const size_t layer = size_t(file.nx) * size_t(file.ny);
  const size_t full = layer * size_t(file.nz);
  size_t n = 5;
  while (n < lines.size()) {
    const std::string name = lines[n];
    // Number lines begin with a blank, so an array with more lines than the grid calls for is
    // caught here.
    if (name.empty() || name.front() == ' ')
      throw std::runtime_error("line " + std::to_string(n + 1) + ": array name expected");
    const bool isLayer = name == "DX" || name == "DY" || name == "Top";
    const bool isInteger =
        name == "Refarea" || name == "ActivBlks" || name == "Region" || name == "Aqu";
    const size_t count = isLayer ? layer : full;
    // A repeated name finds its vector already full, reads nothing, and its first number line then
    // fails as a name.
    std::vector<double>& values = file.arrays[name];
    // The map sorts by name, so the file's order is kept apart.
    file.order.push_back(name);
    ++n;
    while (values.size() < count) {
      if (n >= lines.size()) throw std::runtime_error("array " + name + " ends early");
      Fields line(lines[n], 0, int(n) + 1);
      // Five values to a line, fewer on the last: six values take a line of five and a line of
      // one. end() then refuses a value too many.
      for (int v = 0; v < 5 && values.size() < count; ++v)
        values.push_back(isInteger ? double(line.integer(10)) : line.real(15));
      line.end();
      ++n;
    }
  }
  return file;
}

}  // namespace tetradread
