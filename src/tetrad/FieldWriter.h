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

#include "valuebase/NumberWriters.h"
#include "valuebase/RecordWriter.h"

namespace tetrad {

using records::StringSink;
using records::TextSink;

// The real of the main input file in 10 columns ("R10"). Integral values below
// 1e6 with one decimal; 1e3 <= |x| < 1e5 fixed with 2 decimals; 1 <= |x| < 1e3
// with 4; 0.001 < |x| < 1 with 6; everything else in scientific form with as
// many decimals as fit nine columns (one blank stays before the field),
// trailing zeros dropped down to one decimal (1e-6 gives 1.0e-06, 123456.7
// gives 1.235e+05). out must hold kMaxNumberText bytes; answers the length.
size_t formatTetradReal(char* out, double value);

// The TETRAD files: CR LF, R10 reals, comment lines "'COMMENT' <text>", and
// the field rule above.
inline constexpr records::Style kTetradStyle{"\r\n", "'COMMENT' ", formatTetradReal, 10, true};

class FieldWriter : public records::RecordWriter {
 public:
  explicit FieldWriter(TextSink& sink, size_t bufferSize = size_t(1) << 20)
      : RecordWriter(sink, kTetradStyle, bufferSize) {}

  // R10 of the main input file.
  void real10(double value) { real(value); }
  // R15 of the INTERSIM file.
  void real15(double value);
};

}  // namespace tetrad
