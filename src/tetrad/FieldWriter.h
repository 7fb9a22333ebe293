#pragma once

// The text of the TETRAD input files: fixed-width number fields, lines ended
// with CR LF, collected in a buffer that goes to a sink in large pieces.
//
// Field rule: a field's text is right-aligned in its width whenever it leaves
// at least one blank before it, so values that fit keep their columns. A text
// that would fill or overflow its width is written after a single blank
// instead (the field grows), so that no two fields ever touch and every field
// can be told from its neighbours, by columns where they fit and by the blank
// where one did not.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "legacy/core/NumberWriters.h"

namespace tetrad {

// Where the text goes.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void put(const char* data, size_t count) = 0;
};

// Collects the text in a string (tests, and callers that want it in memory).
class StringSink final : public TextSink {
 public:
  void put(const char* data, size_t count) override { text.append(data, count); }
  std::string text;
};

// The real of the main input file in 10 columns ("R10"). Integral values below
// 1e6 with one decimal; 1e3 <= |x| < 1e5 fixed with 2 decimals; 1 <= |x| < 1e3
// with 4; 0.001 < |x| < 1 with 6; everything else in scientific form with as
// many decimals as fit nine columns (one blank stays before the field),
// trailing zeros dropped down to one decimal (1e-6 gives 1.0e-06, 123456.7
// gives 1.235e+05). out must hold kMaxNumberText bytes; answers the length.
size_t formatTetradReal(char* out, double value);

class FieldWriter {
 public:
  explicit FieldWriter(TextSink& sink, size_t bufferSize = size_t(1) << 20);
  FieldWriter(const FieldWriter&) = delete;
  FieldWriter& operator=(const FieldWriter&) = delete;

  // Text as it is.
  void text(std::string_view text);
  // Text right-aligned in `width` columns, under the field rule.
  void field(std::string_view text, int width);
  void integer(int64_t value, int width);
  // R10 of the main input file.
  void real10(double value);
  // R15 of the INTERSIM file.
  void real15(double value);
  // CR LF.
  void endLine();
  // Hands everything collected to the sink.
  void flush();

 private:
  char* reserve(size_t count);

  TextSink& sink_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

}  // namespace tetrad
