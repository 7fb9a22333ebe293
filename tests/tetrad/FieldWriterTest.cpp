/*
 * Checks how FieldWriter lays numbers and text into fixed columns, by comparing what reaches a
 * StringSink once the writer is flushed. One test takes the opposite path, reading the writer's
 * reals back through the Fields reader.
 */
#include "tetrad/FieldWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tetrad/TetradFileReader.h"

namespace {

std::string r10(double value) {
  tetrad::StringSink sink;
  tetrad::FieldWriter out(sink);
  out.real10(value);
  out.flush();
  return sink.text;
}

TEST(TetradReal, FormsByMagnitude) {
  struct Case {
    double value;
    const char* text;
  };
  // Every expected text is ten characters with the first one blank. A minus sign therefore costs a
  // digit: 123456.7 gives 1.235e+05, its negative -1.23e+05.
  const Case cases[] = {
      {0.0, "       0.0"},
      {580.0, "     580.0"},
      {999999.0, "  999999.0"},
      {-3.0, "      -3.0"},
      {1234.5, "   1234.50"},
      {99999.5, "  99999.50"},
      {12.34, "   12.3400"},
      {-0.5, " -0.500000"},
      {0.1, "  0.100000"},
      {1e-6, "   1.0e-06"},
      {0.001, "   1.0e-03"},
      {1e-9, "   1.0e-09"},
      {100000.5, "   1.0e+05"},
      {1000000.0, "   1.0e+06"},
      {1e-4, "   1.0e-04"},
      // Scientific keeps what nine columns hold.
      {123456.7, " 1.235e+05"},
      {-123456.7, " -1.23e+05"},
      {2.5e-7, "   2.5e-07"},
      {1.23456e-200, " 1.23e-200"},
      {-1.5e300, " -1.5e+300"},
      {6.02214e23, " 6.022e+23"},
  };
  for (const Case& c : cases) EXPECT_EQ(r10(c.value), c.text) << c.value;
}

// Every real, however it rounds, is read back as one field of its columns.
TEST(TetradReal, EveryFormLeavesItsFieldSeparable) {
  const double values[] = {
      -999.99999, -99999.999,    999.99999, -0.9999999,
      99999.9999, -1.23456e-100, 1.5e308,   -std::numeric_limits<double>::denorm_min(),
      123456789.0};
  for (double value : values) {
    // The quoted name is padded to ten columns and the reals follow directly, so only the blank
    // inside each real's own columns parts them.
    const std::string text = "'X'       " + r10(value) + r10(value);
    tetradread::Fields fields(text, 10, 1);
    const double first = fields.real(10);
    EXPECT_EQ(first, fields.real(10)) << text;
    fields.end();
    // Two-digit mantissas can be off by nearly 5%. For the smallest denormal the tolerance itself
    // rounds to zero, so that value must come back exactly.
    EXPECT_NEAR(first, value, std::fabs(value) * 5e-2) << text;
  }
}

TEST(FieldWriter, WidensOnlyFieldsThatWouldTouch) {
  tetrad::StringSink sink;
  tetrad::FieldWriter out(sink, 4096);
  out.integer(1, 6);
  out.integer(123456, 6);   // fills its width: one blank first
  out.integer(1000000, 6);  // overflows it
  // Eleven characters in a width of ten: written whole after one blank, not cut.
  out.integer(-2147483648, 10);
  out.integer(42, 5);
  out.endLine();
  out.flush();
  EXPECT_EQ(sink.text, "     1 123456 1000000 -2147483648   42\r\n");
}

TEST(FieldWriter, LongTextsPassThroughASmallBuffer) {
  tetrad::StringSink sink;
  tetrad::FieldWriter out(sink, 4096);
  // More than twice the 4096 given to the writer, so it cannot be held there in one piece.
  const std::string longText(10000, 'x');
  out.text("a");
  out.text(longText);
  out.field("b", 3);
  out.flush();
  EXPECT_EQ(sink.text, "a" + longText + "  b");
}

}  // namespace
