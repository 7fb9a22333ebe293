/*
 * Checks the chemical and solute input files written from a reaction model and a grid document.
 * The number and quoting helpers are tested first, then whole files are compared with stored
 * fixtures. The solute lists are also taken apart by a separate column reader, so that wrapping
 * and zone numbers can be checked one by one. Tests build a document, fill a model with attribute
 * sets held by a helper, and write to a string or a file. The last test covers failed writes.
 */
#include "tough/ReactInputFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ToughTestSupport.h"
#include "grid/grid_ExtraCell.h"
#include "params/ParamStore.h"
#include "react/ReactFormat.h"
#include "support/TempDir.h"

namespace reactfilestest {

using paramstore::Kind;
using toughtest::Doc;

// Reads in binary mode, so a difference in line ends alone makes a comparison with a fixture fail.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string golden(const char* name) {
  return bytesOf(std::string(VANDRILE_TOUGH_FIXTURE_DIR) + "/react/" + name);
}

// The sets of a model, which the model does not own.
class Sets {
 public:
  // The vector holds pointers, so its growth moves those and not the sets: an address handed out
  // earlier stays valid until this helper is destroyed.
  AttributeSet* make() {
    owned_.push_back(std::make_unique<AttributeSet>());
    return owned_.back().get();
  }
  // Appends to the list of its kind, so the order of calls is the order of the components in the
  // model.
  AttributeSet* component(T2React& model, int kind, const char* name) {
    AttributeSet* set = make();
    paramstore::set<Kind::String>(set, "T2REACT_ChemComp_NAME", util_String(name));
    model.getChemComps(kind).push_back(set);
    return set;
  }
  AttributeSet* zone(T2React& model, int kind) {
    AttributeSet* set = make();
    model.getZones(kind).push_back(set);
    return set;
  }
  // Files the entry under the pair of zone and component, and also stores the component in the
  // entry itself as its basis. A pair for which this is not called has no entry, a case the tests
  // use on purpose.
  AttributeSet* entry(T2React& model, AttributeSet* zone, AttributeSet* comp) {
    AttributeSet* set = make();
    paramstore::set<Kind::Set>(set, "T2REACT_Zone_BASIS", comp);
    model.setMapEntry(zone, comp, set);
    return set;
  }

 private:
  std::vector<std::unique_ptr<AttributeSet>> owned_;
};

void setInt(AttributeSet* set, const char* key, int value) {
  paramstore::set<Kind::Int>(set, key, value);
}
void setDouble(AttributeSet* set, const char* key, double value) {
  paramstore::set<Kind::Double>(set, key, value);
}
void setText(AttributeSet* set, const char* key, const char* value) {
  paramstore::set<Kind::String>(set, key, util_String(value));
}

// These prefixes join with the string literal after them at compile time: COMP "IMS" is
// "T2REACT_ChemComp_IMS". A key held in a variable cannot be joined this way, so the loops below
// build a std::string instead.
#define COMP "T2REACT_ChemComp_"
#define ZONE "T2REACT_Zone_"
#define GLOBAL "T2REACT_ReactConstants_"

class ReactInputFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { toughtest::registerAll(); }

  // A model of one box (0..10, 0..10, -40..5) with a global set and an
  // nx x ny x nz grid over it.
  static void makeDocument(Doc& doc, int nx, int ny, int nz) {
    // ASSERT_EQ needs a void function, which is why the document comes in by reference. If the
    // grid fails, the assertion leaves only this helper: initDefaults is skipped and the calling
    // test goes on.
    doc.setModule(new EOS1());
    doc.init();
    doctest::addBox(*doc.model(), {0, 0, -40}, {10, 10, 5});
    doc.model()->setAttributes(new AttributeSet());
    ASSERT_EQ(doc.createUniformGridXYZ(nx, ny, nz), 0);
    doc.initDefaults();
  }

  // Uses the overload that takes a stream, so the layout can be checked without a file. The
  // overload that takes a path is left to the last test.
  static std::string chemical(const T2React& model, const VandrileDoc& doc) {
    std::ostringstream out;
    react::writeChemicalFile(out, model, doc);
    return out.str();
  }
  static std::string solute(const T2React& model, const ToughDoc& doc) {
    std::ostringstream out;
    react::writeSoluteFile(out, model, doc);
    return out.str();
  }
};

TEST(ReactFormat, FieldsHaveTheirOwnFormatWhateverTheStreamHolds) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*write)(std::ostream&);
    const char* text;
  };
  const Case cases[] = {
      {"sci small", [](std::ostream& o) { react::reactSci(o, 0.0001); }, " 1.000e-04"},
      {"sci negative", [](std::ostream& o) { react::reactSci(o, -1.0); }, "-1.000e+00"},
      {"sci left", [](std::ostream& o) { react::reactSci(o, 0.0, react::Adjust::Left); },
       "0.000e+00 "},
      {"sci large exponent", [](std::ostream& o) { react::reactSci(o, 1.5e123); }, "1.500e+123"},
      {"fixed zero", [](std::ostream& o) { react::reactFixed(o, 0.0); }, "  0.0"},
      {"fixed rounded", [](std::ostream& o) { react::reactFixed(o, 0.94); }, "  0.9"},
      {"int", [](std::ostream& o) { react::reactInt(o, -12); }, "  -12"},
      {"int wider", [](std::ostream& o) { react::reactInt(o, 1234567); }, "1234567"},
      {"int left 4", [](std::ostream& o) { react::reactWidthInt(o, 1, 4, react::Adjust::Left); },
       "1   "},
      {"left20", [](std::ostream& o) { react::reactLeft20(o, "'h2o'"); }, "'h2o'               "},
      {"left20 whole", [](std::ostream& o) { react::reactLeft20(o, "'abcdefghijklmnopqrst'"); },
       "'abcdefghijklmnopqrst'"},
      // Plain numbers: the shortest text that reads back, never the stream's
      // precision (a cation exchange capacity of 12.5 once came out "1e+01").
      {"plain 12.5", [](std::ostream& o) { react::reactPlain(o, 12.5); }, "12.5"},
      {"plain 4", [](std::ostream& o) { react::reactPlain(o, 4.0); }, "4"},
      {"plain small", [](std::ostream& o) { react::reactPlain(o, 1e-9); }, "1e-09"},
      {"plain exact", [](std::ostream& o) { react::reactPlain(o, 0.123456789); }, "0.123456789"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    // Settings that would spoil a field that relied on the stream: with fixed and a precision of
    // 1, 0.0001 would print as "0.0" instead of " 1.000e-04". The flags and precision must be the
    // same afterwards, or one field would change how the caller's next output looks.
    out.precision(1);
    out.setf(std::ios::fixed | std::ios::left | std::ios::showpoint);
    const auto flags = out.flags();
    c.write(out);
    EXPECT_EQ(out.str(), c.text) << c.what;
    EXPECT_EQ(out.flags(), flags) << c.what;
    EXPECT_EQ(out.precision(), 1) << c.what;
  }
}

TEST(ReactFormat, QuotingRefusesANameTooLongInsteadOfCuttingIt) {
  // The limit counts the name without its quotes. One more letter makes 54 characters, so the
  // longest name accepted has 53.
  const std::string longest(react::kMaxQuotedName, 'x');
  EXPECT_EQ(react::reactQuote(longest), "'" + longest + "'");
  EXPECT_EQ(react::reactQuote(""), "''");
  try {
    react::reactQuote(longest + "y", "the mineral name");
    FAIL() << "a name of 54 characters was quoted";
  } catch (const std::invalid_argument& e) {
    // The message must carry the label passed by the caller, the full name and its length, so that
    // a user can find the name to shorten.
    EXPECT_NE(std::string(e.what()).find("the mineral name '" + longest + "y'"), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("54 characters"), std::string::npos) << e.what();
  }
}

TEST_F(ReactInputFilesTest, AnEmptyModelGivesThePlaceholderZones) {
  Doc doc;
  makeDocument(doc, 2, 2, 2);
  T2React model;
  EXPECT_EQ(chemical(model, doc), golden("empty.chem"));
}

// Minerals of both kinds (with a mechanism set of seven species, of which the
// simulator reads five), cations with the master species, and every kind of
// zone, some pairs without their entry.
TEST_F(ReactInputFilesTest, AModelWithMineralsCationsAndZonesMatchesItsLayout) {
  Doc doc;
  makeDocument(doc, 2, 2, 2);
  paramstore::set<Kind::String>(doc.getModelAttributes(), "TOUGH_TITLE",
                                util_String("Reactive column"));
  T2React model;
  Sets sets;
  setInt(model.getGlobals(), GLOBAL "SEC_SPEC_FLAG", 1);
  AttributeSet* h2o = sets.component(model, T2React::COMP_PRIMARY, "h2o");
  AttributeSet* ca = sets.component(model, T2React::COMP_PRIMARY, "ca+2");
  AttributeSet* na = sets.component(model, T2React::COMP_PRIMARY, "na+");
  setInt(ca, COMP "KD_ENABLE", 1);
  setDouble(ca, COMP "DECAYC", 1e-9);
  setInt(ca, COMP "CATXG_ENABLE", 1);
  setInt(ca, COMP "IMS", 1);
  setDouble(ca, COMP "EKX", 3.0);
  setInt(na, COMP "CATXG_ENABLE", 1);
  setDouble(na, COMP "EKX", 0.4);
  sets.component(model, T2React::COMP_AQUEOUS, "oh-");

  AttributeSet* quartz = sets.component(model, T2React::COMP_MINERAL, "quartz");
  // Gets a name and no reaction data, so the fixture also covers a mineral left at its defaults.
  AttributeSet* calcite = sets.component(model, T2React::COMP_MINERAL, "calcite");
  AttributeSet* kaolinite = sets.component(model, T2React::COMP_MINERAL, "kaolinite");
  // The first pair fixes the element type as a pair of const char* and int, which lets the others
  // be written as bare braces.
  for (auto [key, value] : {std::pair{"IKIN", 1},
                            {"IDSPRE", 3},
                            {"M1", 1},
                            {"IDEP", 2},
                            {"NPLAW", 1},
                            {"SS_ENABLE", 1}})
    setInt(quartz, (std::string(COMP) + key).c_str(), value);
  for (auto [key, value] : {std::pair{"RFK", 1.0},
                            {"CK1", 1e-14},
                            {"EA", 87.7},
                            {"RKPREC", 1e-13},
                            {"EAPREC", 12.5},
                            {"SSQK0", -1.5},
                            {"SSTK1", 0.25}})
    setDouble(quartz, (std::string(COMP) + key).c_str(), value);
  // Must come before getAddMechs(quartz) below, whose result is dereferenced to add the mechanism.
  model.createAddMechs(quartz);
  AttributeSet* mechanism = sets.make();
  setDouble(mechanism, COMP "RKDS", 2.5e-10);
  setDouble(mechanism, COMP "EADS", 41.0);
  setInt(mechanism, COMP "NSPDS", 7);
  const char* species[] = {"h+", "oh-", "ca+2", "na+", "h2o"};
  const double exponents[] = {0.5, -0.25, 1.0, 2.0, 3.0};
  // The numbered keys start at 1: NADIS1 is "h+" with EXPDSP1 0.5, and NADIS5 is "h2o" with
  // EXPDSP5 3.0. NSPDS says 7, but no sixth or seventh species is stored.
  for (int k = 0; k < 5; ++k) {
    const std::string n = std::to_string(k + 1);
    setText(mechanism, (COMP "NADIS" + n).c_str(), species[k]);
    setDouble(mechanism, (COMP "EXPDSP" + n).c_str(), exponents[k]);
  }
  model.getAddMechs(quartz)->push_back(mechanism);
  for (auto [key, value] : {std::pair{"IKIN", 1}, {"IDSPRE", 1}, {"IDEP", 1}})
    setInt(kaolinite, (std::string(COMP) + key).c_str(), value);
  for (auto [key, value] : {std::pair{"RFK", 0.5},
                            {"CK1", 6.9e-14},
                            {"EA", 22.2},
                            {"PH1", 4.0},
                            {"SLOPE1", 0.5},
                            {"PH2", 8.5},
                            {"SLOPE2", -0.3}})
    setDouble(kaolinite, (std::string(COMP) + key).c_str(), value);
  AttributeSet* co2 = sets.component(model, T2React::COMP_GAS, "co2(g)");
  // Twenty letters make 22 characters with the quotes, more than the 20 columns of a name field.
  // Such a name is written whole, not cut. This gas also gets no entry in the gas zone.
  sets.component(model, T2React::COMP_GAS, "abcdefghijklmnopqrst");

  AttributeSet* initial = sets.zone(model, T2React::ZONE_INIT_WATER);
  setDouble(initial, ZONE "TC2", 25.0);
  AttributeSet* e = sets.entry(model, initial, h2o);
  setInt(e, ZONE "ICON", 1);
  setDouble(e, ZONE "CGUESS", 1.0);
  setDouble(e, ZONE "CTOT", 1.0);
  // The variable e is reused for each entry, so all values of one entry must be set before the
  // next one is made. Sodium gets no entry in either water zone, and calcium none in the boundary
  // zone.
  e = sets.entry(model, initial, ca);
  setInt(e, ZONE "ICON", 4);
  setDouble(e, ZONE "CGUESS", 1e-4);
  setDouble(e, ZONE "CTOT", 2e-3);
  setText(e, ZONE "NAMEQ", "calcite");
  setDouble(e, ZONE "QKSAT", 0.5);
  AttributeSet* boundary = sets.zone(model, T2React::ZONE_BC_WATER);
  setDouble(boundary, ZONE "TC2", -5.5);
  e = sets.entry(model, boundary, h2o);
  setInt(e, ZONE "ICON", 1);
  setDouble(e, ZONE "CGUESS", 1.0);
  setDouble(e, ZONE "CTOT", 1.0);

  AttributeSet* mineralZone = sets.zone(model, T2React::ZONE_MINERAL);
  e = sets.entry(model, mineralZone, quartz);
  setDouble(e, ZONE "VOL", 0.5);
  setDouble(e, ZONE "RAD", 1e-5);
  setDouble(e, ZONE "AMIN", 9.8);
  setInt(e, ZONE "IMFLG", 1);
  // Kaolinite is left without an entry in this zone, while calcite has one that holds only a
  // volume.
  setDouble(sets.entry(model, mineralZone, calcite), ZONE "VOL", 0.1);
  AttributeSet* gasZone = sets.zone(model, T2React::ZONE_GAS);
  setDouble(sets.entry(model, gasZone, co2), ZONE "VOLG", 0.01);
  AttributeSet* law1 = sets.zone(model, T2React::ZONE_PERM_POR);
  setInt(law1, ZONE "IPPTYP", 1);
  setDouble(law1, ZONE "APPPAR", 5.0);
  // The second law sets both parameters, where the first sets only APPPAR.
  AttributeSet* law2 = sets.zone(model, T2React::ZONE_PERM_POR);
  setInt(law2, ZONE "IPPTYP", 2);
  setDouble(law2, ZONE "APPPAR", 3.5);
  setDouble(law2, ZONE "BPPPAR", -1.25);
  AttributeSet* kdZone = sets.zone(model, T2React::ZONE_LINEARKD);
  e = sets.entry(model, kdZone, ca);
  setDouble(e, ZONE "SDEN2", 2.6);
  setDouble(e, ZONE "VKD2", 0.1);
  // Each call to zone makes a new one, so these two lines give two cation zones, with capacities
  // 12.5 and 0.003.
  setDouble(sets.zone(model, T2React::ZONE_CATION), ZONE "CEC", 12.5);
  setDouble(sets.zone(model, T2React::ZONE_CATION), ZONE "CEC", 0.003);

  EXPECT_EQ(chemical(model, doc), golden("rich.chem"));

  // Without SEC_SPEC_FLAG no line mentions aqueous complexes.
  setInt(model.getGlobals(), GLOBAL "SEC_SPEC_FLAG", 0);
  EXPECT_EQ(chemical(model, doc).find("AQUEOUS"), std::string::npos);
  // The species is still in the model; only the flag has changed. Its name also occurs as a
  // mechanism species of quartz, so the search is for the padded name up to the line end and not
  // for the bare name.
  EXPECT_EQ(chemical(model, doc).find("'oh-'               \n"), std::string::npos);
}

TEST_F(ReactInputFilesTest, TheDefaultGlobalsGiveTheSoluteFileOfEveryActiveCell) {
  Doc doc;
  makeDocument(doc, 2, 2, 2);
  T2React model;
  EXPECT_EQ(solute(model, doc), golden("default.sol"));
}

// An independent reader of the solute file: the fixed columns of each record.
struct SoluteFile {
  std::vector<int> record7;
  std::vector<std::string> record8, record9, record10;  // the lines of the lists
  std::vector<std::vector<int>> record12;               // id, then ten numbers
  std::string rcour;

  // Cuts by column and not at blanks, because full fields touch each other. With width 5, "   10
  // 16" gives 10 and 16. A shorter last piece is still read, but a blank field makes stoi throw.
  static std::vector<int> fields(const std::string& line, size_t width) {
    std::vector<int> out;
    for (size_t at = 0; at < line.size(); at += width)
      out.push_back(std::stoi(line.substr(at, width)));
    return out;
  }
  // An id is split into three columns of hundreds and two for the rest. "   33" has blank hundreds
  // and gives 33; "  133" gives 1 * 100 + 33 = 133. The two parts are read apart, so a blank
  // between them does no harm.
  static int cellId(const std::string& field) {
    const std::string hundreds = field.substr(0, 3);
    const int rest = std::stoi(field.substr(3, 2));
    return hundreds == "   " ? rest : std::stoi(hundreds) * 100 + rest;
  }
  static std::vector<int> ids(const std::vector<std::string>& lines) {
    std::vector<int> out;
    for (const std::string& line : lines)
      for (size_t at = 0; at < line.size(); at += 5) out.push_back(cellId(line.substr(at, 5)));
    return out;
  }

  // Finds records by their headings, so the lines before and between them may vary in number. A
  // missing heading throws, which fails the test instead of letting it read the wrong lines.
  explicit SoluteFile(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // rfind from position 0 matches only at the start of a line. The heading needs its colon:
    // "RECORD 1" alone would also match records 10 to 13.
    auto find = [&](const std::string& head) {
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(head, 0) == 0) return i;
      throw std::runtime_error("no " + head);
    };
    // Gives the lines strictly between two headings, with neither heading included. The first
    // heading must stand before the second.
    auto between = [&](const char* from, const char* to) {
      return std::vector<std::string>(lines.begin() + static_cast<long>(find(from)) + 1,
                                      lines.begin() + static_cast<long>(find(to)));
    };
    rcour = lines.at(find("RECORD 2:") + 1).substr(15, 5);
    record7 = fields(lines.at(find("RECORD 7:") + 1), 5);
    record8 = between("RECORD 8:", "RECORD 9:");
    record9 = between("RECORD 9:", "RECORD 10:");
    record10 = between("RECORD 10:", "RECORD 11:");
    // Only the cell id has the split form; the ten numbers after it are plain fields of five
    // columns. Empty lines are not rows and are skipped.
    for (const std::string& line : between("RECORD 12 :", "RECORD 13 :")) {
      if (line.empty()) continue;
      std::vector<int> row{cellId(line.substr(0, 5))};
      for (int n : fields(line.substr(5), 5)) row.push_back(n);
      record12.push_back(row);
    }
    if (lines.back() != "end") throw std::runtime_error("no end");
  }
};

TEST_F(ReactInputFilesTest, TheSoluteListsWrapAndTheCellsNameTheirZones) {
  Sets sets;  // outlives the document, whose cells refer to them
  Doc doc;
  makeDocument(doc, 4, 4, 2);  // 32 cells
  auto* extra = new grid_ExtraCell(doc.getModelAttributes());
  // Follows the 32 grid cells, so the extra cell comes last in both the printed list and the zone
  // rows.
  extra->setId(33);
  doc.appendExtraCell(extra);
  T2React model;
  setInt(model.getGlobals(), GLOBAL "RCOUR_FLAG", 1);
  setDouble(model.getGlobals(), GLOBAL "RCOUR", 0.9);
  // Lists count from 1 while i counts from 0, so the flags at i = 1 to 20 select numbers 2 to 21.
  // The first and last of each kind stay unprinted, which shows that the numbers are positions in
  // the full list and not a count of printed items.
  for (int i = 0; i < 22; ++i) {
    AttributeSet* species = sets.component(model, T2React::COMP_PRIMARY, "s");
    AttributeSet* mineral = sets.component(model, T2React::COMP_MINERAL, "m");
    // Species and minerals 2 to 21 are printed: twenty of each.
    setInt(species, GLOBAL "IWCOM", i >= 1 && i <= 20 ? 1 : 0);
    setInt(mineral, GLOBAL "IWCOM", i >= 1 && i <= 20 ? 1 : 0);
  }
  AttributeSet* water1 = sets.zone(model, T2React::ZONE_INIT_WATER);
  // The second water zone of the model, so a cell that refers to it must show 2. The first exists
  // only to take number 1.
  AttributeSet* water2 = sets.zone(model, T2React::ZONE_INIT_WATER);
  AttributeSet* cation = sets.zone(model, T2React::ZONE_CATION);
  (void)water1;
  // Belongs to no zone list of the model. A cell that refers to it cannot be given a zone number.
  AttributeSet* stranger = sets.make();
  auto cellSet = [&](int id) { return doc.grid()->getCellById(id)->getAttributes(); };
  // Cells 1 to 16 are printed, cell 5 is inactive: 15 printed cells, and the
  // extra cell makes 16.
  for (int id = 1; id <= 16; ++id) setInt(cellSet(id), GLOBAL "IWCOM", 1);
  // Cell 5 keeps its print flag from the loop above, so its absence from the lists is due to its
  // inactive state alone.
  setInt(cellSet(5), "TOUGH_Active", 0);
  AttributeSet* extraSet = extra->getAttributes();
  setInt(extraSet, GLOBAL "IWCOM", 1);
  const char* water = GLOBAL "ZONE_INIT_WATER";
  paramstore::set<Kind::Set>(cellSet(1), water, model.getNullAttr());
  paramstore::set<Kind::Set>(cellSet(2), water, water2);
  paramstore::set<Kind::Set>(cellSet(3), water, stranger);
  paramstore::set<Kind::Set>(cellSet(3), GLOBAL "ZONE_CATION", cation);
  paramstore::set<Kind::Set>(extraSet, GLOBAL "ZONE_SURFACE", stranger);

  const std::string text = solute(model, doc);
  const SoluteFile file(text);
  EXPECT_EQ(file.rcour, "  0.9");
  // The second number is the 16 printed cells, and the two after it are the twenty species and
  // twenty minerals.
  EXPECT_EQ(file.record7, (std::vector<int>{10, 16, 20, 20, 0, 0, 2}));
  // A line takes 15 ids of five columns, which is 75 characters; the sixteenth id, 33, goes to a
  // second line.
  ASSERT_EQ(file.record8.size(), 2u);
  EXPECT_EQ(file.record8[0].size(), 75u);
  EXPECT_EQ(SoluteFile::ids(file.record8),
            (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 33}));
  ASSERT_EQ(file.record9.size(), 2u);
  EXPECT_EQ(file.record9[0].size(), 75u);
  // The first line holds 2 to 16, fifteen numbers, which leaves these five.
  EXPECT_EQ(file.record9[1], "   17   18   19   20   21");
  // This list does not wrap at 15: twenty numbers of five columns fill one line of 100, and an
  // empty line follows.
  ASSERT_EQ(file.record10.size(), 2u);
  EXPECT_EQ(file.record10[0].size(), 100u);
  EXPECT_EQ(file.record10[1], "");
  ASSERT_EQ(file.record12.size(), 32u);  // 31 active grid cells and the extra cell
  // The null set of the model counts as no zone and gives 0.
  EXPECT_EQ(file.record12[0], (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(file.record12[1], (std::vector<int>{2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
  // A set that is not in the model's list gives -1, unlike the 0 for no zone. The 1 further on is
  // the cation zone, the first of its kind.
  EXPECT_EQ(file.record12[2], (std::vector<int>{3, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0}));
  // Cell 5 has no row, so the fifth row is cell 6.
  EXPECT_EQ(file.record12[4][0], 6);
  // The surface adsorption column is always 0.
  EXPECT_EQ(file.record12.back(), (std::vector<int>{33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ReactInputFilesTest, AFileThatCannotBeWrittenRaisesAndLeavesTheTargetAsItWas) {
  Doc doc;
  makeDocument(doc, 2, 2, 2);
  T2React model;
  TempDir dir;
  // The folder "none" is never created, so the file cannot be opened. The error must name the full
  // path and give the system's reason.
  const std::string missing = dir.file("none") + "/run.chem";
  try {
    react::writeChemicalFile(missing, model, doc);
    FAIL() << "wrote into a missing folder";
  } catch (const react::ReactFileError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
        << e.what();
  }
  EXPECT_THROW(react::writeSoluteFile(missing, model, doc), react::ReactFileError);

  // A name too long for the simulator stops the write: the old file stays.
  const std::string target = dir.file("run.chem");
  // A good file is written first, so that there is something to lose when the next write fails.
  react::writeChemicalFile(target, model, doc);
  EXPECT_EQ(bytesOf(target), golden("empty.chem"));
  Sets sets;
  // Sixty characters are over the limit of 53. The error from quoting reaches the caller as it is,
  // not wrapped in a ReactFileError.
  sets.component(model, T2React::COMP_MINERAL, std::string(60, 'q').c_str());
  EXPECT_THROW(react::writeChemicalFile(target, model, doc), std::invalid_argument);
  // The old bytes survive only if the target is left alone until the whole text has been produced.
  EXPECT_EQ(bytesOf(target), golden("empty.chem"));

  const std::string soluteTarget = dir.file("run.sol");
  // The mineral with the long name is still in the model, yet the solute file is written and
  // equals the one for an empty model: an unprinted mineral leaves no trace there.
  react::writeSoluteFile(soluteTarget, model, doc);
  EXPECT_EQ(bytesOf(soluteTarget), golden("default.sol"));
}

#undef COMP
#undef ZONE
#undef GLOBAL

}  // namespace reactfilestest
