/*
 * Checks the text that the number writers and writePolyFunc put into streams against literal
 * strings. Small tables pair a value with its expected field, and one shared check runs them,
 * first under the default locale and then with a decimal comma set through setlocale. The other
 * tests cover values that do not fit, non-finite numbers, padding and a stream's own locale. A
 * test that changes a process-wide locale puts it back before its last comparison, since later
 * tests in the same process depend on it.
 */
#include "valuebase/NumberWriters.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/TempDir.h"
#include "valuebase/PolyFunc.h"

namespace {

// The text holds the whole field with its leading blanks, so comparing it also checks the width.
struct Case {
  double value;
  const char* text;
};

// The field tables of the simulator input writers, byte for byte.
const Case kReal15[] = {
    {0.0, "            0.0"},      {42.0, "           42.0"},  {1234.5, "      1234.5000"},
    {0.5, "     0.50000000"},      {0.001, "   1.000000e-03"}, {1e6, "   1.000000e+06"},
    {-7.0, "           -7.0"},     {3.25, "       3.250000"},  {-0.002, "    -0.00200000"},
    {999999.0, "       999999.0"}, {2.5e7, "   2.500000e+07"}, {1e-9, "   1.000000e-09"},
};

// Ten columns each. Sign and exponent take room from the digits: 1e-8 keeps three decimals,
// -2.5e-5 only two. 2.999999999 comes out in the short form of a whole number, 3.0.
const Case kToughReal[] = {
    {1e-8, " 1.000e-08"},        {-2.5e-5, " -2.50e-05"}, {999999.5, " 999999.50"},
    {0.1, "  0.100000"},         {1e6, " 1.000e+06"},     {0.0, "       0.0"},
    {2.999999999, "       3.0"}, {0.05, "  0.050000"},    {12.5, "   12.5000"},
    {-3.0, "      -3.0"},        {1500.25, "   1500.25"}, {-1e7, " -1.00e+07"},
};

struct IntCase {
  int value;
  const char* text;
};

// Five columns each. The zero in the tens place of 100 and 105 is printed as a blank.
const IntCase kToughInt[] = {
    {100, "  1 0"},   {99, "   99"}, {105, "  1 5"},   {5, "    5"},
    {12345, "12345"}, {-5, "   -5"}, {99999, "99999"}, {-9, "   -9"},
};

// A new stream per call starts with default flags, so no case can affect the next. T follows from
// the argument, which lets one helper serve the double, int and text writers.
template <class Writer, class T>
std::string written(Writer write, T value) {
  std::ostringstream stream;
  write(stream, value);
  return stream.str();
}

// Runs every table through the writers and checks that the stream's flags,
// precision and width are as they were.
void expectTables() {
  for (const Case& c : kReal15) {
    std::ostringstream stream;
    // Three differs from the default precision of 6, so a writer that left either its own or the
    // default setting behind would be noticed below.
    stream.precision(3);
    writeReal15(stream, c.value);
    EXPECT_EQ(stream.str(), c.text) << c.value;
    EXPECT_EQ(stream.precision(), 3);
    EXPECT_EQ(stream.flags(), std::ios_base::dec | std::ios_base::skipws);
    EXPECT_EQ(stream.width(), 0);
  }
  for (const Case& c : kToughReal) EXPECT_EQ(written(writeToughReal, c.value), c.text) << c.value;
  for (const IntCase& c : kToughInt) EXPECT_EQ(written(writeToughInt, c.value), c.text) << c.value;
  EXPECT_EQ(written(writeInt10, 1234567), "   1234567");
  EXPECT_EQ(written(writeInt10, -1234567890), "-1234567890");  // wider than the field: whole
  EXPECT_EQ(written(writeInt5, 12), "   12");
  EXPECT_EQ(written(writeInt6, -12), "   -12");
}

TEST(NumberWritersTest, FieldTablesByteForByte) {
  expectTables();
}

// A cell identifier whose text would not keep the 5 columns is refused
// before anything is written, so no record line gets shifted fields.
TEST(NumberWritersTest, ToughIntRefusesValuesWiderThanItsField) {
  // 100000 and -10 are the first refused values on either side; the table above has 99999 and -9
  // as accepted.
  for (int value : {100000, 123456, std::numeric_limits<int>::max(), -10, -123,
                    std::numeric_limits<int>::min()}) {
    std::ostringstream stream;
    // With a prefix in place, the check after the catch shows both that nothing was appended and
    // that earlier text survives.
    stream << "AB";
    try {
      writeToughInt(stream, value);
      ADD_FAILURE() << value << " written as \"" << stream.str() << "\"";
    } catch (const std::out_of_range& error) {
      EXPECT_NE(std::string(error.what()).find(std::to_string(value)), std::string::npos)
          << error.what();
    }
    EXPECT_EQ(stream.str(), "AB") << value;
    // The exception alone reports the refusal; the stream's error bits stay clear.
    EXPECT_TRUE(stream.good()) << value;
  }
}

TEST(NumberWritersTest, LeftAlignedTextIsPaddedOrWrittenWhole) {
  EXPECT_EQ(written(writeLeft10, "abc"), "abc       ");
  EXPECT_EQ(written(writeLeft10, "abcdefghijkl"), "abcdefghijkl");
  EXPECT_EQ(written(writeLeft20, "MATERIAL"), "MATERIAL            ");
  std::ostringstream stream;
  // With this fill, "ab" gets eight stars to reach ten columns and 7 gets four to reach five,
  // hence twelve in a row.
  stream.fill('*');
  writeLeft10(stream, "ab");
  writeInt5(stream, 7);
  EXPECT_EQ(stream.str(), "ab************7") << "the stream's own fill pads";
}

TEST(NumberWritersTest, NonFiniteValuesAreScientific) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(written(writeReal15, inf), "            inf");
  EXPECT_EQ(written(writeReal15, -inf), "           -inf");
  EXPECT_EQ(written(writeToughReal, std::numeric_limits<double>::quiet_NaN()), "       nan");
}

// A locale whose decimal point is a comma and that groups thousands: the
// writers must not take either from the stream.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string holds the number 3, not the digit: groups of three, so a plain stream would print
  // 1234567 as 1.234.567.
  std::string do_grouping() const override { return "\3"; }
};

TEST(NumberWritersTest, StreamLocaleIsIgnored) {
  // The locale takes ownership of the facet, so nothing deletes it here.
  const std::locale comma(std::locale::classic(), new CommaPunct);
  std::ostringstream stream;
  stream.imbue(comma);
  writeReal15(stream, 1234.5);
  writeInt10(stream, 1234567);
  writeToughReal(stream, 0.5);
  EXPECT_EQ(stream.str(), "      1234.5000   1234567  0.500000");

  // Streams constructed from here on start with the comma locale, so a helper stream inside
  // writePolyFunc would pick it up as well as the one imbued below.
  const std::locale previous = std::locale::global(comma);
  PolyFunc poly(2);
  poly.setCoeff(0, 1.5);
  poly.setCoeff(1, 2500.0);
  std::ostringstream polyStream;
  polyStream.imbue(comma);
  writePolyFunc(polyStream, poly);
  std::locale::global(previous);
  EXPECT_EQ(polyStream.str(), "2\n1.5 2500 \n");
}

// Makes a locale whose decimal point is a comma available to setlocale: an
// installed one, else one compiled from the system's locale sources into a
// private folder named by LOCPATH.
bool useCommaNumericLocale(const std::filesystem::path& folder) {
  // For a name that is not installed, setlocale returns null and changes nothing; the first name
  // that works stays in force on return.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) return true;
  }
  const std::string command =
      "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  // The C library reads LOCPATH while setlocale loads the locale, so it is needed for that one
  // call only.
  setenv("LOCPATH", folder.c_str(), 1);
  const bool ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return ok;
}

TEST(NumberWritersTest, TablesHoldUnderACommaNumericLocale) {
  TempDir folder;
  if (!useCommaNumericLocale(folder.str())) GTEST_SKIP() << "no locale with a decimal comma";
  // Makes sure the comma is really in force; otherwise the tables would pass without testing
  // anything new.
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  expectTables();
  PolyFunc poly(1);
  poly.setCoeff(0, 0.25);
  std::ostringstream stream;
  writePolyFunc(stream, poly);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(stream.str(), "1\n0.25 \n");
}

TEST(NumberWritersTest, PolyFuncUsesTheStreamFormat) {
  PolyFunc empty;
  std::ostringstream stream;
  // Writing changes an empty polynomial: it gains a single zero coefficient, hence the count 1 in
  // the text and size 1 afterwards.
  writePolyFunc(stream, empty);
  EXPECT_EQ(stream.str(), "1\n0 \n");
  ASSERT_EQ(empty.getSize(), 1);
  EXPECT_EQ(empty.getCoeff(0), 0.0);

  PolyFunc poly(3);
  poly.setCoeff(0, 1.0);
  poly.setCoeff(1, -0.5);
  poly.setCoeff(2, 1e-7);
  std::ostringstream scientific;
  // Unlike the field writers, writePolyFunc takes notation and precision from the stream, so -0.5
  // becomes -5.00e-01.
  scientific.setf(std::ios_base::scientific, std::ios_base::floatfield);
  scientific.precision(2);
  writePolyFunc(scientific, poly);
  EXPECT_EQ(scientific.str(), "3\n1.00e+00 -5.00e-01 1.00e-07 \n");
}

}  // namespace
