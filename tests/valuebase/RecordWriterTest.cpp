#include "valuebase/RecordWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using records::Record;

// Parameters by key; an indexed parameter is stored under its key and index.
class MapSource final : public records::ParamSource {
 public:
  std::map<std::string, int64_t> integers;
  std::map<std::string, double> reals;
  std::map<std::string, std::string> texts;

  int64_t integer(const char* key, int index) const override {
    return integers.at(name(key, index));
  }
  double real(const char* key, int index) const override { return reals.at(name(key, index)); }
  std::string text(const char* key) const override { return texts.at(key); }

 private:
  static std::string name(const char* key, int index) {
    return index < 0 ? key : key + std::to_string(index);
  }
};

constexpr char kSelecHeader[] =
    "SELEC----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8";

// Records laid out as the module records of the TOUGH input file are: a
// header line, then lines of fields without a keyword.
constexpr Record kHeader = {.keyword = kSelecHeader};
constexpr Record kOptions = {
    .keyword = "",
    .fields = {records::integer("IE1", 5), records::given(5), records::integer("IE3", 5)}};
constexpr Record kDecay = {
    .keyword = "",
    .fields = {records::real("XHALF"), records::real("XMW"), records::blanks(20),
               records::blanks(20), records::real("HCRN")}};
constexpr Record kGas = {.keyword = "", .fields = {records::left("NAME", 10)}};
constexpr Record kVoc = {.keyword = "", .fields = {records::left("NAME", 20)}};

// The TOUGH style writes what the stream writers of the TOUGH records write,
// byte for byte: fields that fill their width touch, longer texts are whole.
TEST(RecordWriter, ToughRecordsMatchTheStreamWriters) {
  MapSource source;
  source.integers = {{"IE1", 12345}, {"IE3", -7}};
  source.reals = {{"XHALF", 1.5e-9}, {"XMW", 131.0}, {"HCRN", -2.5e7}};

  std::ostringstream expected;
  expected << kSelecHeader << "\r\n";
  writeInt5(expected, 12345);
  writeInt5(expected, 1);
  writeInt5(expected, -7);
  expected << "\r\n";
  writeToughReal(expected, 1.5e-9);
  writeToughReal(expected, 131.0);
  expected << std::string(40, ' ');
  writeToughReal(expected, -2.5e7);
  expected << "\r\n";
  writeLeft10(expected, "O2");
  expected << "\r\n";
  writeLeft10(expected, "ACETYLENE-X");
  expected << "\r\n";
  writeLeft20(expected, "");
  expected << "\r\n\r\n";

  std::ostringstream written;
  records::StreamSink sink(written);
  records::RecordWriter out(sink, records::kToughStyle);
  out.write(kHeader, source);
  out.write(kOptions, source, {1});
  out.write(kDecay, source);
  source.texts["NAME"] = "O2";
  out.write(kGas, source);
  source.texts["NAME"] = "ACETYLENE-X";
  out.write(kGas, source);
  source.texts["NAME"] = "";
  out.write(kVoc, source);
  out.endLine();
  out.flush();
  EXPECT_EQ(written.str(), expected.str());
}

// A style that keeps fields apart, with comment lines of its own.
constexpr records::Style kSeparated{"\n", "C ", formatToughReal, 10, true};

TEST(RecordWriter, CommentsKeywordAndFieldsFollowTheStyle) {
  constexpr Record kRecord = {
      .heading = "'** HEADING **'",
      .columns = "'   A     B     R'",
      .keyword = "'KEY' ",
      .fields = {records::integer("A", 6), records::integer("B", 6), records::intAsReal("A"),
                 records::constant(0, 3), records::quoted("FILE")}};
  MapSource source;
  source.integers = {{"A", 123456}, {"B", 1}};
  source.texts = {{"FILE", "run.is"}};
  struct Case {
    const records::Style* style;
    const char* text;
  };
  const Case cases[] = {
      {&kSeparated,
       "C '** HEADING **'\nC '   A     B     R'\n'KEY'  123456     1  123456.0  0 'run.is'\n"},
      {&records::kToughStyle,
       "'** HEADING **'\r\n'   A     B     R'\r\n'KEY' 123456     1  123456.0  0'run.is'\r\n"},
  };
  for (const Case& c : cases) {
    records::StringSink sink;
    records::RecordWriter out(sink, *c.style);
    out.write(kRecord, source);
    out.flush();
    EXPECT_EQ(sink.text, c.text);
  }
}

// Rows of indexed parameters read the index the caller gives; a record without
// a keyword is only its comments; too few given values are refused.
TEST(RecordWriter, IndexedRowsCommentOnlyRecordsAndMissingValues) {
  constexpr Record kRow = {.keyword = "", .fields = {records::real("K"), records::real("L")}};
  constexpr Record kSection = {.heading = "'** END **'"};
  constexpr Record kTwoGiven = {.keyword = "'G'", .fields = {records::given(4), records::given(4)}};
  MapSource source;
  source.reals = {{"K0", 1.0}, {"L0", 2.0}, {"K1", 0.5}, {"L1", -0.25}};
  records::StringSink sink;
  records::RecordWriter out(sink, kSeparated);
  for (int i = 0; i < 2; ++i) out.write(kRow, source, {}, i);
  out.write(kSection, source);
  out.flush();
  EXPECT_EQ(sink.text, "       1.0       2.0\n  0.500000 -0.250000\nC '** END **'\n");
  EXPECT_THROW(out.write(kTwoGiven, source, {1}), std::invalid_argument);
}

}  // namespace
