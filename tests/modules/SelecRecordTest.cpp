/*
 * Checks the SELEC records of the EOS7, EOS7R, EWASG, ECO2 and ECO2N modules, first as exact text
 * and then field by field. Parameters go into an AttributeSet, reach the module through a small
 * fake document, and come out in a string stream. For EOS7 and EOS7R the expected text is spelled
 * out in the tests; the brine records are compared with a fixture file that the disabled test
 * writes from the same function. The separate column reader ties each value to its position, so a
 * shifted field is reported as such. One test covers a module without these records and a missing
 * document or parameter set.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "EosTestSupport.h"
#include "doc/VandrileDoc.h"
#include "modules/BrineModules.h"
#include "params/ToughConstants.h"

namespace {

// A document whose model holds the given global parameters.
class FakeDoc : public VandrileDoc {
 public:
  // Borrows the set, which must outlive the document. Null is accepted too and stands for a
  // document without global parameters.
  explicit FakeDoc(AttributeSet* globals) : globals_(globals) {}
  AttributeSet* getModelAttributes() const override { return globals_; }

 private:
  AttributeSet* globals_;
};

// Reads a record as the simulator does: lines ended by CR LF, numbers in
// fields of fixed width; a blank field reads as empty.
struct FixedColumns {
  std::vector<std::string> lines;

  explicit FixedColumns(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      if (end == std::string::npos) throw std::runtime_error("a line without CR LF");
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
  }
  // The fields of `width` columns of a line; "" for a blank field.
  std::vector<std::string> fields(size_t line, size_t width) const {
    std::vector<std::string> out;
    const std::string& text = lines.at(line);
    for (size_t at = 0; at < text.size(); at += width) {
      std::string field = text.substr(at, width);
      // Strips leading blanks, since numbers are right-aligned in their fields. Trailing blanks
      // stay and would make number() throw.
      const size_t first = field.find_first_not_of(' ');
      out.push_back(first == std::string::npos ? "" : field.substr(first));
    }
    return out;
  }
  static double number(const std::string& field) {
    double value = 0.0;
    // Succeeds only if the entire field is one number, so digits cut off at a column border or two
    // values run together are reported.
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size())
      throw std::runtime_error("not a number: '" + field + "'");
    return value;
  }
};

constexpr char kHeader[] =
    "SELEC----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8";

// The values bring out the different forms of a ten-column real: 1185.10 as plain decimals,
// -2.50e-05 and 1.000e+10 with exponents, and zero as 0.0.
void fillParameters(AttributeSet* g) {
  ToughConstants::setP0(g, 1.0e5);
  ToughConstants::setT0(g, 25.0);
  ToughConstants::setBDENS(g, 1185.1);
  ToughConstants::setV1(g, 0.5);
  ToughConstants::setV2(g, -2.5e-5);
  ToughConstants::setV3(g, 0.0);
  ToughConstants::setXHALF3(g, 1.0e10);
  ToughConstants::setXMW3(g, 0.237);
  ToughConstants::setHCRN1(g, 0.0);
  ToughConstants::setXHALF4(g, 3.15e7);
  ToughConstants::setXMW4(g, 0.238);
  ToughConstants::setHCRN2(g, 1.5e-10);
}

TEST(SelecRecordTest, Eos7WritesWhatItsBrineOptionSelects) {
  AttributeSet globals;
  fillParameters(&globals);
  FakeDoc doc(&globals);
  struct Case {
    int option;
    std::string text;
  };
  // The 2 is common to all options; what follows it depends on the brine option alone.
  const std::string head = std::string(kHeader) + "\r\n    2\r\n";
  const Case cases[] = {
      {0, head + "\r\n\r\n\r\n"},
      {1, head + "      -1.0\r\n\r\n\r\n"},
      {2, head + "  100000.0      25.0   1185.10\r\n  0.500000 -2.50e-05       0.0\r\n\r\n"},
      {3, head + "\r\n"},
      {-1, head + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    EOS7 module;
    module.setBrineProps(c.option);
    std::ostringstream out;
    module.writeSELEC(&doc, out);
    EXPECT_EQ(out.str(), c.text);
  }

  // The same record read back field by field.
  EOS7 module;
  // Option 2 is used because it fills both data lines with numbers.
  module.setBrineProps(2);
  std::ostringstream out;
  module.writeSELEC(&doc, out);
  FixedColumns record(out.str());
  // Header, the 2, two lines of reals and the closing blank line.
  ASSERT_EQ(record.lines.size(), 5u);
  EXPECT_EQ(record.lines[0], kHeader);
  EXPECT_EQ(FixedColumns::number(record.fields(1, 5).at(0)), 2.0);
  const std::vector<double> expected[] = {{1.0e5, 25.0, 1185.1}, {0.5, -2.5e-5, 0.0}};
  for (size_t line = 2; line < 4; ++line) {
    const std::vector<std::string> fields = record.fields(line, 10);
    ASSERT_EQ(fields.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
      EXPECT_DOUBLE_EQ(FixedColumns::number(fields[k]), expected[line - 2][k]);
  }
  EXPECT_EQ(record.lines[4], "");
}

TEST(SelecRecordTest, Eos7RWritesItsRadionuclidesWithAndWithoutDiffusion) {
  AttributeSet globals;
  fillParameters(&globals);
  FakeDoc doc(&globals);
  const std::string common = std::string(kHeader) +
                             "\r\n    6\r\n"
                             "  100000.0      25.0   1185.10\r\n"
                             "  0.500000 -2.50e-05       0.0\r\n"
                             "\r\n";
  // Fields 5 and 6 of a radionuclide line, blank in both modes. They hold the last value in
  // columns 61 to 70.
  const std::string blank20(20, ' ');
  const std::string without = common +
                              "       0.0       0.0       0.0       0.0       0.0       0.0\r\n"
                              " 1.000e+10  0.237000       0.0       0.0" +
                              blank20 + "       0.0\r\n" +
                              " 3.150e+07  0.238000       0.0       0.0" + blank20 +
                              " 1.500e-10\r\n\r\n";
  // With diffusion on, the line of six zeros becomes empty and the two diffusivities become
  // blanks. The first blank20 replaces them, the second is the usual gap: 10 + 10 + 20 + 20 = 60
  // columns before the last field, as without diffusion.
  const std::string with = common + "\r\n" + " 1.000e+10  0.237000" + blank20 + blank20 +
                           "       0.0\r\n" + " 3.150e+07  0.238000" + blank20 + blank20 +
                           " 1.500e-10\r\n\r\n";
  // Mode 0 stands for the record without diffusion, mode 4 for the one with it.
  for (int mode : {0, 4}) {
    SCOPED_TRACE(mode);
    EOS7R module;
    module.setMode(mode);
    std::ostringstream out;
    module.writeSELEC(&doc, out);
    EXPECT_EQ(out.str(), mode == 4 ? with : without);

    FixedColumns record(out.str());
    ASSERT_EQ(record.lines.size(), 9u);
    EXPECT_EQ(FixedColumns::number(record.fields(1, 5).at(0)), 6.0);
    const double half[] = {1.0e10, 3.15e7};
    const double weight[] = {0.237, 0.238};
    const double henry[] = {0.0, 1.5e-10};
    for (size_t k = 0; k < 2; ++k) {
      const std::vector<std::string> fields = record.fields(6 + k, 10);
      ASSERT_EQ(fields.size(), 7u);
      EXPECT_DOUBLE_EQ(FixedColumns::number(fields[0]), half[k]);
      EXPECT_DOUBLE_EQ(FixedColumns::number(fields[1]), weight[k]);
      // Columns 3 and 4: the diffusivities, blank when diffusion is on.
      for (size_t column : {2u, 3u}) {
        if (mode == 4)
          EXPECT_EQ(fields[column], "");
        else
          EXPECT_EQ(FixedColumns::number(fields[column]), 0.0);
      }
      EXPECT_EQ(fields[4], "");
      EXPECT_EQ(fields[5], "");
      EXPECT_DOUBLE_EQ(FixedColumns::number(fields[6]), henry[k]);
    }
  }
}

TEST(SelecRecordTest, ModulesWithoutTheRecordWriteNothingAndADocumentIsNeeded) {
  AttributeSet globals;
  FakeDoc doc(&globals);
  std::ostringstream out;
  EOS1 eos1;
  eos1.writeSELEC(&doc, out);
  eos1.writeHYDRATE(&doc, out);
  eos1.writeCHEMP(&doc, out);
  eos1.writeNCGAS(&doc, out);
  EXPECT_EQ(out.str(), "");
  EOS7 eos7;
  EXPECT_THROW(eos7.writeSELEC(nullptr, out), std::invalid_argument);
  FakeDoc empty(nullptr);
  // A document that returns no parameter set is refused in the same way as a null document.
  EXPECT_THROW(eos7.writeSELEC(&empty, out), std::invalid_argument);
}

// The brine modules' records, from parameters that exercise the int fields
// (a fraction truncated toward zero, a negative, a value wider than five
// columns) and both reals. Rewritten by the disabled test below only to add a
// case, never to make a changed writer pass.
std::string brineRecords() {
  AttributeSet g;
  // Entry 0, the 99.0, must not show up in the record. 2.9 and -3.7 come out as 2 and -3, where
  // rounding would give 3 and -4.
  const double ewasg[] = {99.0, 1.0, 2.9, -3.7, 4.0, 5.0, 1.5e-3, 0.25};
  for (int i = 0; i < 8; ++i) EWASG::setParam(&g, i, ewasg[i]);
  const double eco2n[] = {2.9, 0.0, 1.0, -2.0, 123456.0, 1.0e-5, 0.0};
  for (int i = 0; i < 7; ++i) ECO2N::setParam(&g, i, eco2n[i]);
  FakeDoc doc(&g);
  std::ostringstream out;
  EWASG().writeSELEC(&doc, out);
  // ECO2 is given no parameters of its own here; it writes the values set through EWASG, which is
  // why the test checks both records with the same loop.
  ECO2().writeSELEC(&doc, out);
  ECO2N().writeSELEC(&doc, out);
  // Absent parameters write as zeros.
  AttributeSet empty;
  FakeDoc emptyDoc(&empty);
  EWASG().writeSELEC(&emptyDoc, out);
  ECO2N().writeSELEC(&emptyDoc, out);
  return out.str();
}

std::string brineFixture() {
  return std::string(VANDRILE_EOS_FIXTURE_DIR) + "/brine-selec-records.txt";
}

TEST(SelecRecordTest, BrineRecordsAreTheBytesOfAnEarlierBuildAndReadBackByColumn) {
  std::ifstream in(brineFixture(), std::ios::binary);
  ASSERT_TRUE(in);
  const std::string golden{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string text = brineRecords();
  EXPECT_EQ(text, golden);

  FixedColumns records(text);
  // Five records of three lines each: header, integers, reals. No blank line closes them, so the
  // headers stand at 0, 3, 6, 9 and 12.
  ASSERT_EQ(records.lines.size(), 15u);
  for (size_t first : {0u, 3u, 6u, 9u, 12u}) EXPECT_EQ(records.lines[first], kHeader);
  // EWASG and ECO2: 1, then parameters 1, 2 in columns 46 to 55 and 3, 4, 5 in
  // 66 to 80; parameter 0 is not written.
  for (size_t first : {0u, 3u}) {
    const std::vector<std::string> ints = records.fields(first + 1, 5);
    ASSERT_EQ(ints.size(), 16u);
    EXPECT_EQ(ints[0], "1");
    for (size_t k = 1; k < 9; ++k) EXPECT_EQ(ints[k], "");
    EXPECT_EQ(ints[9], "1");
    EXPECT_EQ(ints[10], "2");
    EXPECT_EQ(ints[11], "");
    EXPECT_EQ(ints[12], "");
    EXPECT_EQ(ints[13], "-3");
    EXPECT_EQ(ints[14], "4");
    EXPECT_EQ(ints[15], "5");
    const std::vector<std::string> reals = records.fields(first + 2, 10);
    ASSERT_EQ(reals.size(), 2u);
    EXPECT_DOUBLE_EQ(FixedColumns::number(reals[0]), 1.5e-3);
    EXPECT_DOUBLE_EQ(FixedColumns::number(reals[1]), 0.25);
  }
  // ECO2N: 1 and 45 blanks, IE11 to IE15 from column 51; a value wider than
  // its five columns is written whole at the end rather than shifting others.
  EXPECT_EQ(records.lines[7].substr(0, 50), "    1" + std::string(45, ' '));
  const std::vector<std::string> ints = records.fields(7, 5);
  // The line has 50 + 4 * 5 + 6 = 76 characters, so cutting it by fives leaves a sixteenth field
  // with the last digit of 123456. The value is therefore compared as the text from offset 70.
  ASSERT_EQ(ints.size(), 16u);
  EXPECT_EQ(ints[10], "2");
  EXPECT_EQ(ints[11], "0");
  EXPECT_EQ(ints[12], "1");
  EXPECT_EQ(ints[13], "-2");
  EXPECT_EQ(records.lines[7].substr(70), "123456");
  const std::vector<std::string> reals = records.fields(8, 10);
  ASSERT_EQ(reals.size(), 2u);
  EXPECT_DOUBLE_EQ(FixedColumns::number(reals[0]), 1.0e-5);
  EXPECT_DOUBLE_EQ(FixedColumns::number(reals[1]), 0.0);
  // With zeros each value fits its five columns: 50 + 5 * 5 = 75.
  EXPECT_EQ(records.lines[13].size(), 75u);
  EXPECT_EQ(records.lines[13], "    1" + std::string(45, ' ') + "    0    0    0    0    0");
}

// Replaces the fixture with what the current writers produce, after which the comparison above
// holds by construction.
TEST(SelecRecordTest, DISABLED_WriteBrineRecords) {
  std::ofstream(brineFixture(), std::ios::binary) << brineRecords();
}

}  // namespace
