// The stored forms of the HYDRATE, T2VOC and TMVOC modules and their records
// of the TOUGH input file, against files an earlier build wrote
// (tests/modules/fixtures): every stored file reads into the state it was
// written from and writes the same bytes again, and the records are the
// file's bytes. A reader of fixed columns, written apart from the writers,
// checks the records' fields. The disabled test rewrites the fixtures; run
// it only to add a module or a record, never to make a changed writer pass:
//   test_modules --gtest_also_run_disabled_tests --gtest_filter='*WriteModuleFixtures'

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "EosTestSupport.h"
#include "doc/VandrileDoc.h"
#include "objdb/ObjectFileIO.h"
#include "support/TempDir.h"

namespace modulefilestest {

using eostest::Sets;

// Fixture names are plain file names joined to the directory macro VANDRILE_EOS_FIXTURE_DIR, so
// the tests find the files whatever directory they are run from, provided the macro is an absolute
// path.
std::string fixture(const std::string& name) {
  return std::string(VANDRILE_EOS_FIXTURE_DIR) + "/" + name;
}

// Binary mode keeps CR LF and every other byte as stored, which the byte comparisons below depend
// on. A file that cannot be opened throws with its path; otherwise a missing fixture would be
// compared as an empty string.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GlobalsDoc : public VandrileDoc {
 public:
  // The document keeps the bare pointer and does not own the set. In writeRecords the Sets object
  // is declared before the document, so it is destroyed after it.
  explicit GlobalsDoc(AttributeSet* globals) : globals_(globals) {}
  AttributeSet* getModelAttributes() const override { return globals_; }

 private:
  AttributeSet* globals_;
};

// Stored modules -------------------------------------------------------------

struct StoredCase {
  // Doubles as the stem of the fixture file names, so a new case needs both a .bin and a .txt
  // fixture.
  const char* name;
  // Builds a new module on each call and leaves its ownership to the caller, which wraps it in a
  // unique_ptr.
  std::function<db_Persistent*()> make;
  // Receives the module read from a fixture. Each check casts it by reference, so an object of
  // another class throws std::bad_cast instead of being checked as the wrong type.
  std::function<void(db_Persistent&)> check;
};

HYDRATE* storedHydrate() {
  auto* module = new HYDRATE();
  module->setMode(14);
  module->setDiffOpt(1);
  // Each (r, k) gets its own value, so exchanged rows and columns cannot pass unnoticed: (3, 2)
  // gives 0.25 + 30 + 2 = 32.25, which the check expects, while (2, 3) would give 23.25.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) module->setDiffuseFactor(r, k, 0.25 + r * 10 + k);
  return module;
}

T2VOC* storedT2voc() {
  auto* module = new T2VOC();
  module->setMode(3);
  // Same scheme as for HYDRATE on a 3 by 3 table: the checked entry (2, 1) is 0.5 + 20 + 1 = 21.5.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) module->setDiffuseFactor(r, k, 0.5 + r * 10 + k);
  return module;
}

TMVOC* storedTmvoc() {
  Sets sets;
  AttributeSet* set = sets.make();
  auto* module = new TMVOC();
  module->initAllVars(set);
  for (int k = 0; k < 4; ++k) module->addVOC(set);
  // Four additions give ids 0 to 3; taking out 1 leaves the gap that the check sees as {0, 2, 3}.
  // A stored form that kept just the count would lose it.
  module->removeVOC(set, 1);
  module->setNCGActive(set, 7, true);
  module->setNCGActive(set, 11, true);
  module->setMolDiffusion(true);
  module->setIsothermal(true);
  return module;
}

const StoredCase kStored[] = {
    {"hydrate", [] { return storedHydrate(); },
     [](db_Persistent& read) {
       auto& module = dynamic_cast<HYDRATE&>(read);
       EXPECT_EQ(module.getMode(), 14);
       EXPECT_EQ(module.getDiffOpt(), 1);
       EXPECT_EQ(module.getDiffuseFactor(3, 2), 32.25);
     }},
    {"t2voc", [] { return storedT2voc(); },
     [](db_Persistent& read) {
       auto& module = dynamic_cast<T2VOC&>(read);
       EXPECT_EQ(module.getMode(), 3);
       EXPECT_EQ(module.getDiffuseFactor(2, 1), 21.5);
     }},
    {"tmvoc", [] { return storedTmvoc(); },
     [](db_Persistent& read) {
       auto& module = dynamic_cast<TMVOC&>(read);
       EXPECT_EQ(module.activeIds(), (std::vector<int32_t>{0, 2, 3}));
       // Gas index n is bit n - 4 of the mask. Indices 7 and 11, switched on in storedTmvoc, give
       // 8 and 128; the 1 is index 4, AIR, which is active in a new module.
       EXPECT_EQ(module.ncgMask(), 1 | 8 | 128);
       EXPECT_TRUE(module.getMolDiffusion());
       EXPECT_TRUE(module.getIsothermal());
       // Read, the module keeps its components when a set is initialised.
       Sets sets;
       module.initAllVars(sets.make());
       EXPECT_EQ(module.getNumVOCs(), 3);
     }},
};

std::string fileName(const StoredCase& c, db_FileForm form) {
  return std::string(c.name) + (form == db_FileForm::Binary ? ".bin" : ".txt");
}

TEST(ModuleFilesTest, StoredModulesReadBackAndWriteTheSameBytes) {
  // The reader has to create an object from the class named in the file, so the classes are
  // registered before the first readObjectFile.
  eostest::registerAll();
  TempDir dir;
  for (const StoredCase& c : kStored) {
    for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
      const std::string name = fileName(c, form);
      SCOPED_TRACE(name);
      std::unique_ptr<db_Persistent> read(readObjectFile(fixture(name).c_str(), form));
      ASSERT_NE(read, nullptr);
      std::unique_ptr<db_Persistent> expected(c.make());
      // Both sides are dereferenced so that typeid yields the class of the object rather than that
      // of the db_Persistent pointer.
      EXPECT_EQ(typeid(*read), typeid(*expected));
      // The TMVOC check calls initAllVars on this same object before it is written again, so the
      // byte comparison below also requires that call to leave the stored state unchanged.
      c.check(*read);
      const std::string again = dir.file("again-" + name);
      writeObjectFile(again.c_str(), read.get(), form);
      EXPECT_EQ(bytesOf(again), bytesOf(fixture(name)));
      // A module built from scratch is written as well. The first comparison covers reading
      // followed by writing; this one does without the reader, so an error that reading and
      // writing share and cancel still shows.
      const std::string fresh = dir.file("fresh-" + name);
      writeObjectFile(fresh.c_str(), expected.get(), form);
      EXPECT_EQ(bytesOf(fresh), bytesOf(fixture(name)));
    }
  }
}

// A body as an older build wrote it.
class ForgedBody final : public db_Persistent {
 public:
  // Writes whatever the given function puts on the stream under the class name passed as key. With
  // T2VOC's key, the file is read back as a T2VOC, which then has to parse the forged body. read
  // and afterRead stay empty because this class is used just for writing.
  ForgedBody(const char* key, std::function<void(db_ObjectStream&)> body)
      : key_(key), body_(std::move(body)) {}
  const char* className() const override { return key_; }
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override { body_(stream); }
  void afterRead(int) override {}

 private:
  const char* key_;
  std::function<void(db_ObjectStream&)> body_;
};

TEST(ModuleFilesTest, OlderT2vocBodiesRead) {
  eostest::registerAll();
  TempDir dir;
  const std::string path = dir.file("t2voc-1001.bin");
  ForgedBody old(T2VOC::kClassKey, [](db_ObjectStream& stream) {
    // The order of these writes is the layout under test: 1001, the mode 2, the int 77, then nine
    // doubles. No expectation below looks at the 77, but it must be consumed for the doubles to
    // line up.
    stream.writeInt(1001);
    stream.writeInt(2);
    stream.writeInt(77);
    for (int k = 0; k < 9; ++k) stream.writeDouble(k + 0.5);
  });
  writeObjectFile(path.c_str(), &old, db_FileForm::Binary);
  std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), db_FileForm::Binary));
  auto& module = dynamic_cast<T2VOC&>(*read);
  EXPECT_EQ(module.getMode(), 2);
  EXPECT_EQ(module.getDiffuseFactor(0, 0), 0.5);
  // The ninth double, k = 8, is 8.5. Together with the first, 0.5, it shows that all nine values
  // of the 3 by 3 table were taken in from the right starting point.
  EXPECT_EQ(module.getDiffuseFactor(2, 2), 8.5);
  EXPECT_EQ(module.getT2React(), nullptr);
}

// Records --------------------------------------------------------------------

// Every record the three modules write, one after another.
struct Records {
  std::string hydrate;
  std::string t2voc;
  std::string tmvoc;
  std::string all() const { return hydrate + t2voc + tmvoc; }
};

// Each module gets its own block with fresh sets, so no parameter carries over to the next. A
// module is first written with its defaults and then again after changes, into one stream. The
// calls and their order define module-records.txt and the line sequences the column tests walk
// through, so adding, dropping or moving one changes both.
Records writeRecords() {
  Records out;
  {
    Sets sets;
    AttributeSet* g = sets.make();
    GlobalsDoc doc(g);
    HYDRATE module;
    module.initAllVars(g);
    std::ostringstream text;
    module.writeHYDRATE(&doc, text);
    sets.collect();
    module.setMode(6);
    module.setDiffOpt(1);
    auto* athc = new PolyFunc(3);
    athc->setCoeff(0, 0.45);
    athc->setCoeff(1, -2.5e-4);
    athc->setCoeff(2, 1.0e-7);
    module.setPolyFuncParam(g, HYDRATE::ATHC, athc);
    // A default PolyFunc replaces the default BSPH of 2100. It is written as one coefficient, 0,
    // and not as an empty list.
    module.setPolyFuncParam(g, HYDRATE::BSPH, new PolyFunc());
    module.writeHYDRATE(&doc, text);
    sets.collect();
    module.setMode(14);
    module.setDiffOpt(2);
    // The blank inside the name matters to the reading test, which splits lines at blanks and
    // therefore expects the first token to be 'CH4-CO2 with no closing quote.
    module.setStringParam(g, HYDRATE::NAMEG, util_String("CH4-CO2 mix"));
    // More digits than the record keeps: it appears as 1.23457e+08, six significant digits.
    module.setDoubleParam(g, HYDRATE::INRATEK, 123456789.0);
    module.writeHYDRATE(&doc, text);
    // HYDRATE adds nothing for these three calls. HydrateRecordReadsAsFreeFormat proves it by
    // finding no line left after the third HYDRATE record.
    module.writeSELEC(&doc, text);
    module.writeCHEMP(&doc, text);
    module.writeNCGAS(&doc, text);
    out.hydrate = text.str();
  }
  {
    Sets sets;
    AttributeSet* g = sets.make();
    GlobalsDoc doc(g);
    T2VOC module;
    module.initAllVars(g);
    std::ostringstream text;
    module.writeCHEMP(&doc, text);
    module.setProperty(g, T2VOC::PCRIT, 41.1);
    module.setProperty(g, T2VOC::VPA, -1234567.0);
    module.setProperty(g, T2VOC::ALAM, 1.0e-12);
    module.writeCHEMP(&doc, text);
    module.writeSELEC(&doc, text);
    module.writeHYDRATE(&doc, text);
    module.writeNCGAS(&doc, text);
    out.t2voc = text.str();
  }
  {
    Sets sets;
    AttributeSet* g = sets.make();
    GlobalsDoc doc(g);
    TMVOC module;
    module.initAllVars(g);
    std::ostringstream text;
    module.writeSELEC(&doc, text);
    module.setIE(g, 2, 7);
    // Five digits fill the five-column field completely, so no blank separates it from the field
    // before.
    module.setIE(g, 3, 12345);
    module.writeSELEC(&doc, text);
    module.setIE(g, 2, -1);
    module.writeSELEC(&doc, text);
    module.writeNCGAS(&doc, text);
    module.writeCHEMP(&doc, text);
    module.setNCGActive(g, 4, false);
    module.setNCGActive(g, 5, true);
    module.setNCGActive(g, 11, true);
    module.writeNCGAS(&doc, text);
    module.addVOC(g);
    module.addVOC(g);
    // Frees id 0 while id 1 stays, so the next addition takes 0 again and the record order becomes
    // 1, 0.
    module.removeVOC(g, 0);
    module.addVOC(g);
    module.setVOCName(g, 1, util_String("Trichloroethylene (TCE), technical"));
    // Values rise by 1.5 from 100.0, so neighbours differ by at least 1 percent, more than the 0.5
    // percent expectNear allows. A property written in the next field is therefore noticed.
    for (int p = 0; p < TMVOC::kNumProperties; ++p) module.setProperty(g, p, 1, 100.0 + p * 1.5);
    module.setProperty(g, 10, 1, 131.39);
    module.setProperty(g, 14, 1, -3.5e-9);
    module.writeCHEMP(&doc, text);
    module.writeHYDRATE(&doc, text);
    out.tmvoc = text.str();
  }
  return out;
}

TEST(ModuleFilesTest, RecordsAreTheBytesOfAnEarlierBuild) {
  EXPECT_EQ(writeRecords().all(), bytesOf(fixture("module-records.txt")));
}

// Reads records as the simulator does: lines ended by CR LF, fields of fixed
// width.
struct FixedColumns {
  std::vector<std::string> lines;
  size_t next = 0;

  // Splits the text at CR LF and drops the endings. An empty line stays as "", so blank lines in a
  // record can be checked, while the ending of the last line adds no extra entry. Text after the
  // last CR LF throws.
  explicit FixedColumns(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      if (end == std::string::npos) throw std::runtime_error("a line without CR LF");
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
  }
  // Moves the cursor on with each call, so the tests must read lines in file order. Reading beyond
  // the end throws std::out_of_range through at().
  const std::string& line() { return lines.at(next++); }
  static std::string trimmed(const std::string& field) {
    const size_t first = field.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return field.substr(first, field.find_last_not_of(' ') - first + 1);
  }
  // Fields of `width` columns, as many as the line holds.
  static std::vector<std::string> fields(const std::string& text, size_t width) {
    std::vector<std::string> out;
    // The last field may be shorter than the width: 12 characters at width 5 give fields of 5, 5
    // and 2. An empty line gives no fields.
    for (size_t at = 0; at < text.size(); at += width)
      out.push_back(trimmed(text.substr(at, width)));
    return out;
  }
  static double number(const std::string& field) {
    // Fortran reads "1.23e-5" and "1.23-5" alike; the writers use the former.
    double value = 0.0;
    // from_chars skips no blanks, hence the trimmed fields. The whole field has to be consumed, so
    // a number that ran into its neighbour, or a blank field, throws instead of yielding part of a
    // value.
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size())
      throw std::runtime_error("not a number: '" + field + "'");
    return value;
  }
  std::vector<double> reals() {
    std::vector<double> out;
    for (const std::string& field : fields(line(), 10)) out.push_back(number(field));
    return out;
  }
};

void expectNear(const std::vector<double>& read, const std::vector<double>& expected) {
  // Stops this helper before the loop can index past the shorter vector. As an ASSERT inside a
  // function it returns to the caller, and the test goes on.
  ASSERT_EQ(read.size(), expected.size());
  for (size_t k = 0; k < read.size(); ++k)
    EXPECT_NEAR(read[k], expected[k], std::abs(expected[k]) * 5e-3 + 1e-30) << k;
}

TEST(ModuleFilesTest, TmvocRecordsReadInFixedColumns) {
  FixedColumns in(writeRecords().tmvoc);
  const std::vector<std::vector<std::string>> selec = {
      {"0", "1", "0"}, {"0", "7", "12345"}, {"0", "-1", "12345"}};
  for (const auto& expected : selec) {
    EXPECT_EQ(in.line().substr(0, 5), "SELEC");
    const std::string ints = in.line();
    // Three fields of five columns, with nothing after the last.
    EXPECT_EQ(ints.size(), 15u);
    EXPECT_EQ(FixedColumns::fields(ints, 5), expected);
    // A blank line closes each SELEC record of this module; NCGAS and CHEMP below have none.
    EXPECT_EQ(in.line(), "");
  }
  EXPECT_EQ(in.line().substr(0, 5), "NCGAS");
  EXPECT_EQ(in.line(), "    1");
  EXPECT_EQ(in.line(), "AIR       ");
  EXPECT_EQ(in.line().substr(0, 5), "CHEMP");
  EXPECT_EQ(in.line(), "    0");
  EXPECT_EQ(in.line().substr(0, 5), "NCGAS");
  EXPECT_EQ(FixedColumns::fields(in.line(), 5), std::vector<std::string>{"2"});
  EXPECT_EQ(in.line(), "O2        ");
  EXPECT_EQ(in.line(), "ACETYLENE ");
  EXPECT_EQ(in.line().substr(0, 5), "CHEMP");
  EXPECT_EQ(FixedColumns::fields(in.line(), 5), std::vector<std::string>{"2"});
  // VOC 1 first, then VOC 0, which the last addition reused.
  EXPECT_EQ(in.line(), "Trichloroethylene (TCE), technical");
  std::vector<double> properties;
  for (int p = 0; p < TMVOC::kNumProperties; ++p) properties.push_back(100.0 + p * 1.5);
  properties[10] = 131.39;
  properties[14] = -3.5e-9;
  // How the properties spread over the lines of a VOC; the counts add up to 32, and `first` walks
  // through the property list by them.
  const size_t counts[] = {5, 5, 5, 5, 5, 4, 3};
  size_t first = 0;
  for (size_t n : counts) {
    expectNear(in.reals(), std::vector<double>(properties.begin() + static_cast<long>(first),
                                               properties.begin() + static_cast<long>(first + n)));
    first += n;
  }
  // VOC 0 was never given a name or properties, so it shows the placeholder and zeros.
  EXPECT_EQ(in.line(), "---                 ");
  for (size_t n : counts) {
    // Copied before reals() moves the cursor, because the raw text is needed for the width checks
    // as well.
    const std::string line = in.lines.at(in.next);
    EXPECT_EQ(in.reals(), std::vector<double>(n, 0.0));
    EXPECT_EQ(line.size(), n * 10);
    EXPECT_EQ(line.substr(0, 10), "       0.0");
  }
  // Every line has been accounted for, so the closing writeHYDRATE call added nothing.
  EXPECT_EQ(in.next, in.lines.size());
}

TEST(ModuleFilesTest, T2vocChempReadsInFixedColumns) {
  FixedColumns in(writeRecords().t2voc);
  const std::vector<std::vector<double>> defaults = {
      {508.1, 47.0, 0.232, 0.304, 2.9},
      {329.2, -7.45514, 1.202, -2.43926, -3.3559},
      {58.08, 6.301, 0.2606, -0.0001253, 2.038e-08},
      {790.0, 293.0, 9.81e-06, 293.0, 1.95},
      {0.0, 0.0, 0.32, 298.1, 209.0},
      {0.0, 0.0, 0.0, 0.0},
      {0.0, 0.001, 0.0},
  };
  for (int record = 0; record < 2; ++record) {
    EXPECT_EQ(in.line(),
              "CHEMP----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8");
    std::vector<std::vector<double>> expected = defaults;
    if (record == 1) {
      // The three properties set between the two writes: PCRIT is the second value of the first
      // line, VPA the second of the second, ALAM the third of the last. Everything else must
      // repeat the defaults.
      expected[0][1] = 41.1;
      expected[1][1] = -1234567.0;
      expected[6][2] = 1.0e-12;
    }
    for (const auto& line : expected) expectNear(in.reals(), line);
  }
  // No blank line follows, and the module writes no other record.
  EXPECT_EQ(in.next, in.lines.size());
}

TEST(ModuleFilesTest, HydrateRecordReadsAsFreeFormat) {
  FixedColumns in(writeRecords().hydrate);
  // Values in this record are separated by blanks instead of standing in fixed columns, so lines
  // are split at whitespace.
  auto tokens = [](const std::string& line) {
    std::istringstream words(line);
    return std::vector<std::string>(std::istream_iterator<std::string>(words), {});
  };
  struct Expected {
    const char* gas;
    std::vector<std::string> athc;
    std::vector<std::string> bsph;
    const char* lastOfLine10;
    const char* reaction;
    // Left empty for 'EQUIL', where no kinetic line is written.
    std::vector<std::string> kinetic;
  };
  const Expected records[] = {
      {"'CH4'", {"0.45"}, {"2100"}, "0", "'EQUIL'", {}},
      {"'CH4'",
       {"0.45", "-0.00025", "1e-07"},
       {"0"},
       "1.3e-09",
       "'KINET'",
       {"81000", "36000", "1"}},
      {"'CH4-CO2",
       {"0.45", "-0.00025", "1e-07"},
       {"0"},
       "0",
       "'KINET'",
       {"81000", "1.23457e+08", "1"}},
  };
  for (const Expected& e : records) {
    EXPECT_EQ(in.line().substr(0, 9), "HYDRATE--");
    EXPECT_EQ(in.line(), "    1");
    EXPECT_EQ(tokens(in.line())[0], e.gas);
    // The number of coefficients stands on its own line ahead of them: 3 before 0.45, -0.00025 and
    // 1e-07.
    EXPECT_EQ(in.line(), std::to_string(e.athc.size()));
    EXPECT_EQ(tokens(in.line()), e.athc);
    EXPECT_EQ(in.line(), std::to_string(e.bsph.size()));
    EXPECT_EQ(tokens(in.line()), e.bsph);
    EXPECT_EQ(in.line(), "1");
    EXPECT_EQ(tokens(in.line()), std::vector<std::string>{"920"});
    const std::vector<std::string> line10 = tokens(in.line());
    // Checked first because entries 0 and 5 are indexed below: the leading 5 is followed by five
    // values.
    ASSERT_EQ(line10.size(), 6u);
    EXPECT_EQ(line10[0], "5");
    EXPECT_EQ(line10[5], e.lastOfLine10);
    EXPECT_EQ(in.line(), "0");
    EXPECT_EQ(in.line(), e.reaction);
    // The line must be read just when it exists; reading it for the 'EQUIL' record would swallow
    // the header of the next one.
    if (!e.kinetic.empty()) {
      EXPECT_EQ(tokens(in.line()), e.kinetic);
    }
  }
  EXPECT_EQ(in.next, in.lines.size());
}

// Both forms are written from one object, so a .bin and its .txt hold the same state. The output
// replaces the files the tests above compare with.
TEST(ModuleFilesTest, DISABLED_WriteModuleFixtures) {
  eostest::registerAll();
  for (const StoredCase& c : kStored) {
    std::unique_ptr<db_Persistent> module(c.make());
    for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text})
      writeObjectFile(fixture(fileName(c, form)).c_str(), module.get(), form);
  }
  std::ofstream(fixture("module-records.txt"), std::ios::binary) << writeRecords().all();
}

}  // namespace modulefilestest
