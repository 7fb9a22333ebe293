/*
 * Tests the TETRAD writers by building a model, writing it and reading the result back with the
 * independent reader. Two helpers carry most of the checking: one compares the main file with the
 * global set and the grid, the other compares the INTERSIM arrays with the cells. The table-driven
 * tests build a fresh model for a case, change it, write it to text and pass it through a helper,
 * so that a change in one case cannot reach the next. Golden files pin the exact bytes, which the
 * reader alone would not do. The last tests turn to file names, folder contents and failed writes.
 */
#include "tetrad/TetradFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tetrad/TetradFileReader.h"
#include "tetrad/TetradTestSupport.h"

namespace {

namespace C = TetradConstants;
using tetradtest::Model;

// A value that is undefined everywhere.
class Undefined final : public Value {
 public:
  // Returns nonzero and leaves the result argument untouched, so a writer that ignored the return
  // code would print whatever its variable held.
  int getValue(double, double, double, double&) const override { return 1; }
  int getValue(double, double, double&) const override { return 1; }
  int getValue(double, double&) const override { return 1; }
  int getValue(double&) const override { return 1; }
  Value* cloneValue() const override { return new Undefined; }
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream&) override {}
  const char* className() const override { return "class test_Undefined"; }
};

// Sorted because a directory iterator promises no order. Callers compare the full list, so a
// temporary file left behind makes them fail.
std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A component parameter as the set holds it, or its default.
double component(AttributeSet* g, const char* key, int c) {
  // The set is asked with the key and component number together, the default with the bare key, so
  // components share one default.
  const paramstore::IndexedKey indexed(key, c);
  return g->getAttribute(indexed.c_str()) != nullptr
             ? paramstore::get<paramstore::Kind::Double>(g, indexed.c_str())
             : tetrad::defaultNumber(key);
}

// The numbers of the main file are the global set's (or the grid's).
void expectMainNumbers(const tetradread::MainInput& in, Model& m) {
  // Apart from the title, this compares doubles for equality, so a model passed here needs values
  // that survive their ten column fields unrounded. The vectors follow the field order of the
  // keyword lines.
  AttributeSet* g = &m.globals;
  EXPECT_EQ(in.title, C::getTitle(g).c_str());
  // Without an index this is the first of the three TYPE records; the cases below look at the
  // other two.
  EXPECT_EQ(in.record("TYPE").numbers,
            (std::vector<double>{double(C::getITYPE(g)), double(C::getNC(g)), double(C::getNCW(g)),
                                 C::getWT9(g), C::getWT9RA(g)}));
  EXPECT_EQ(in.record("DIMEN").numbers,
            (std::vector<double>{double(m.grid->getNX()), double(m.grid->getNY()),
                                 double(m.grid->getNZ()), double(C::getNTM(g))}));
  EXPECT_EQ(in.record("TMSTEP").numbers,
            (std::vector<double>{double(C::getNREPMX(g)), double(C::getNRESMX(g)), C::getDTMMX(g),
                                 C::getFLOWMX(g), C::getFLGMX(g), C::getDTMMUL(g),
                                 double(C::getITSSUP(g))}));
  EXPECT_EQ(in.record("NORM").numbers,
            (std::vector<double>{C::getANORP(g), C::getANORS(g), C::getANORX(g), C::getANORT(g)}));
  EXPECT_EQ(in.record("COMP").numbers,
            (std::vector<double>{C::getCPOR(g), C::getPPOR(g), C::getCTEPOR(g), C::getTPOR(g)}));
  const int nc = C::getNC(g);
  // A count of zero or less must give no component lines and no table rows.
  EXPECT_EQ(in.componentLines, std::max(nc, 0));
  const auto& liquid = in.record("LIQTCON").rows;
  const auto& gas = in.record("GASTCON").rows;
  // The sizes are asserted because the loop below indexes the rows. A failed ASSERT leaves this
  // helper but not the test that called it.
  ASSERT_EQ(int(liquid.size()), std::max(nc, 0));
  ASSERT_EQ(int(gas.size()), std::max(nc, 0));
  for (int c = 0; c < nc; ++c) {
    EXPECT_EQ(liquid[size_t(c)],
              (std::vector<double>{component(g, C::KEY_ATCLC, c), component(g, C::KEY_BTCLC, c),
                                   component(g, C::KEY_TTCLC, c)}));
    EXPECT_EQ(gas[size_t(c)],
              (std::vector<double>{component(g, C::KEY_ATCGC, c), component(g, C::KEY_BTCGC, c),
                                   component(g, C::KEY_TTCGC, c)}));
  }
}

// The arrays of the INTERSIM file are the cells' values.
void expectIntersimNumbers(const tetradread::Intersim& is, Model& m) {
  // Needs a material on every cell and values defined at every cell centre, since it looks them up
  // without a fallback. A required array that is missing makes at() throw, which fails the test.
  EXPECT_EQ(is.nx, m.grid->getNX());
  EXPECT_EQ(is.ny, m.grid->getNY());
  EXPECT_EQ(is.nz, m.grid->getNZ());
  // The first header number is the array count less four: the eleven arrays of a plain model give
  // 7.
  EXPECT_EQ(is.header[0], long(is.order.size()) - 4);
  const bool dual = C::getDualPorosity(&m.globals) != 0;
  // Evaluates a value at the cell's coordinates. The return code is dropped, so an undefined value
  // would count as 0 here.
  auto at = [](Value* v, const grid_Cell* cell) {
    double out = 0;
    v->getValue(cell->getX1(), cell->getX2(), cell->getX3(), out);
    return out;
  };
  // n is the position in the file's arrays: i runs fastest, then j, then k. In a 10 x 5 x 3 grid,
  // cell (2, 1, 0) is number 12 and cell (0, 0, 1) is number 50.
  size_t n = 0;
  for (int k = 0; k < is.nz; ++k) {
    for (int j = 0; j < is.ny; ++j) {
      for (int i = 0; i < is.nx; ++i, ++n) {
        const grid_CellXYZ* cell = m.grid->getCellByIndex(i, j, k);
        AttributeSet* set = cell->getAttributes();
        AttributeSet* material = C::getMaterial(set);
        // DX, DY and Top hold one layer, so n is a valid index into them only while k is 0.
        if (k == 0) {
          EXPECT_EQ(is.arrays.at("DX")[n], cell->getDX());
          EXPECT_EQ(is.arrays.at("DY")[n], cell->getDY());
          // The top lies half a thickness above X3, which grows downwards: X3 of 5 with DZ of 10
          // gives 0.
          EXPECT_EQ(is.arrays.at("Top")[n], cell->getX3() - cell->getDZ() / 2);
        }
        EXPECT_EQ(is.arrays.at("Thickness")[n], cell->getDZ());
        // Dual porosity changes the names of the matrix arrays, not where their values come from.
        // Porosity and net may differ by rounding; thickness, permeability, pressure and
        // temperature must match exactly.
        EXPECT_NEAR(is.arrays.at(dual ? "Porma" : "Porosity")[n], at(C::getPOR(material), cell),
                    1e-8);
        EXPECT_EQ(is.arrays.at(dual ? "kXma" : "kX")[n], at(C::getPERMX(material), cell));
        EXPECT_EQ(is.arrays.at(dual ? "Pma" : "P")[n], at(C::getP(set), cell));
        EXPECT_EQ(is.arrays.at(dual ? "Tma" : "T")[n], at(C::getT(set), cell));
        const std::pair<const char*, int> cellInts[] = {{"ActivBlks", C::getACTIVE(set)},
                                                        {"Region", C::getREGION(set)},
                                                        {"Refarea", C::getREFAREA(set)},
                                                        {"Aqu", C::getAQU(set)}};
        // These arrays may be absent, so only those present are compared. Whether they ought to be
        // there is checked through the order list in the tests.
        for (const auto& [name, value] : cellInts) {
          if (is.arrays.count(name)) {
            EXPECT_EQ(is.arrays.at(name)[n], value) << name;
          }
        }
        if (is.arrays.count("Net")) {
          EXPECT_NEAR(is.arrays.at("Net")[n], at(C::getNET(material), cell), 1e-8);
        }
        if (dual) {
          EXPECT_EQ(is.arrays.at("Fracspac")[n], at(C::getFRACSPAC(material), cell));
          EXPECT_NEAR(is.arrays.at("Fracwid")[n], at(C::getFRACWID(material), cell), 1e-12);
          EXPECT_EQ(is.arrays.at("Pfr")[n], at(C::getPFR(set), cell));
        }
      }
    }
  }
}

// Bytes are compared first, then numbers: the golden files fix the layout, while the reader ties
// the same text to the model, so a golden file with wrong numbers would not pass.
TEST(TetradFiles, NewDocumentGivesTheGoldenMainFileAndItsIntersimFileBesideIt) {
  auto m = tetradtest::goldenModel();
  TempDir dir;
  tetrad::writeTetradFile(m->view(), dir.file("case.dat"));
  // The exact list also shows that no temporary file stays in the folder.
  EXPECT_EQ(folderNames(dir.str()), (std::vector<std::string>{"case.dat", "case.is"}));
  const std::string main = tetradtest::readFile(dir.file("case.dat"));
  const std::string is = tetradtest::readFile(dir.file("case.is"));
  EXPECT_EQ(main, tetradtest::golden("main_10x5x3.dat"));
  EXPECT_EQ(is, tetradtest::golden("case_10x5x3.is"));

  const tetradread::MainInput in = tetradread::readMainInput(main);
  expectMainNumbers(in, *m);
  EXPECT_EQ(in.record("ISREAD").name, "case.is");
  EXPECT_FALSE(in.has("WMOD"));
  expectIntersimNumbers(tetradread::readIntersim(is), *m);

  // Written again, the files are the same.
  tetrad::writeTetradFile(m->view(), dir.file("case.dat"));
  // The targets exist by now, so this write has to replace them, and nothing may be appended or
  // carried over from the first one.
  EXPECT_EQ(tetradtest::readFile(dir.file("case.dat")), main);
  EXPECT_EQ(tetradtest::readFile(dir.file("case.is")), is);
}

TEST(TetradFiles, SmallGridGivesTheIntersimListing) {
  // The lists are the cell sizes along the three directions, so this is a 2 x 2 x 1 grid.
  Model m({100, 200}, {50, 50}, {10});
  const std::string is = tetradtest::intersimText(m.view());
  EXPECT_EQ(is, tetradtest::golden("intersim_2x2x1.is"));
  expectIntersimNumbers(tetradread::readIntersim(is), m);
}

TEST(TetradFiles, ArraysWrapAfterFiveValuesAndEndTheirLastLine) {
  // Six cells are one more than a line holds, so each array spills a single value onto a second
  // line.
  Model m({1, 2, 3}, {1, 1}, {1});
  const std::string is = tetradtest::intersimText(m.view());
  // DX repeats 1 2 3 for the second row of cells, and the line breaks after the fifth value, in
  // the middle of that row. DY must start on a line of its own.
  EXPECT_NE(is.find("DX\r\n            1.0            2.0            3.0            1.0"
                    "            2.0\r\n            3.0\r\nDY\r\n"),
            std::string::npos);
  // 17 characters are one value of 15 columns and the CR LF, so the last array closes its short
  // line too.
  EXPECT_EQ(is.substr(is.size() - 17), "            0.0\r\n");
  expectIntersimNumbers(tetradread::readIntersim(is), m);
}

// The optional arrays appear when some cell differs from the default; the
// count follows them.
TEST(TetradFiles, OptionalArraysFollowTheirCells) {
  // extra lists the arrays a change must add, in file order and not in the order in which the case
  // sets them.
  struct Case {
    const char* name;
    std::function<void(Model&)> change;
    std::vector<std::string> extra;
  };
  const std::vector<Case> cases = {
      {"inactive block", [](Model& m) { C::setACTIVE(m.cellSet(1, 0, 0), 0); }, {"ActivBlks"}},
      {"region", [](Model& m) { C::setREGION(m.cellSet(0, 1, 1), 3); }, {"Region"}},
      {"reference area", [](Model& m) { C::setREFAREA(m.cellSet(0, 0, 1), 2); }, {"Refarea"}},
      {"aquifer", [](Model& m) { C::setAQU(m.cellSet(2, 1, 0), 1); }, {"Aqu"}},
      {"net of another material",
       [](Model& m) {
         // A second material on the single cell (1, 1, 1) must bring in the array for the whole
         // grid, although the model's own material is unchanged.
         AttributeSet* other = new AttributeSet;
         tetrad::initMaterialDefaults(other, 2, m.made);
         C::setNET(other, m.constant(0.5));
         C::setMaterial(m.cellSet(1, 1, 1), other);
         m.extraSets.emplace_back(other);
       },
       {"Net"}},
      {"all of them",
       [](Model& m) {
         C::setACTIVE(m.cellSet(0, 0, 0), 0);
         C::setREGION(m.cellSet(0, 0, 0), 2);
         // The smallest int, built by subtraction because 2147483648 does not fit an int literal.
         // Its eleven characters overflow the ten column field, so it also tests the rule of the
         // single blank.
         C::setREFAREA(m.cellSet(0, 0, 0), -2147483647 - 1);
         C::setAQU(m.cellSet(0, 0, 0), 3);
         // Set on the shared material, so this one reaches the cells through it and not through
         // cell (0, 0, 0) alone.
         C::setNET(&m.material, m.constant(0.75));
       },
       {"Refarea", "ActivBlks", "Region", "Aqu", "Net"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twelve cells, so a full array takes three lines while DX, DY and Top, with six values, take
    // two.
    Model m({10, 20, 30}, {5, 5}, {1, 2});
    c.change(m);
    const tetradread::Intersim is = tetradread::readIntersim(tetradtest::intersimText(m.view()));
    std::vector<std::string> expected = {"DX", "DY", "Top", "Thickness", "Porosity", "kX",
                                         "kY", "kZ", "P",   "T",         "Sg"};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(is.order, expected);
    // Eleven standard arrays less four are 7, and an extra one adds 1: the case with all five
    // expects 12.
    EXPECT_EQ(is.header, (std::vector<long long>{7 + long(c.extra.size()), 1, 0, 0, 0, 0}));
    expectIntersimNumbers(is, m);
  }
}

TEST(TetradFiles, DualPorosityRenamesTheMatrixArraysAndAddsTheFractureArrays) {
  // One row and three layers, so the layer arrays have two values and the full ones six.
  Model m({10, 20}, {5}, {1, 2, 3});
  C::setDualPorosity(&m.globals, 1);
  // Stored on the globals, while the comparison asks the set of each cell for it.
  C::setPFR(&m.globals, m.constant(1234.5));
  C::setFRACWID(&m.material, m.constant(0.0025));
  // Brings in ActivBlks, which shows that an optional array goes between the matrix arrays and the
  // fracture arrays.
  C::setACTIVE(m.cellSet(0, 0, 1), 0);
  const tetradread::Intersim is = tetradread::readIntersim(tetradtest::intersimText(m.view()));
  EXPECT_EQ(is.order, (std::vector<std::string>{
                          "DX",   "DY",   "Top",  "Thickness", "Porma",     "kXma",     "kYma",
                          "kZma", "Pma",  "Tma",  "Sgma",      "ActivBlks", "Fracspac", "Porfr",
                          "kXfr", "kYfr", "kZfr", "Fracwid",   "Pfr",       "Tfr",      "Sgfr"}));
  // 21 arrays less four.
  EXPECT_EQ(is.header[0], 17);
  expectIntersimNumbers(is, m);
}

TEST(TetradFiles, MainFileVariantsCarryTheStoredSettings) {
  // change edits a fresh golden model and check sees both the parsed records and the raw text, as
  // spacing and line ends are lost in parsing. The common comparison with the model runs before
  // check.
  struct Case {
    const char* name;
    std::function<void(Model&)> change;
    std::function<void(const tetradread::MainInput&, const std::string&)> check;
  };
  const std::vector<Case> cases = {
      {"water mole fractions",
       [](Model& m) {
         // NC and NCW differ on purpose: three fractions are expected, one for each of the NC
         // components and not for the NCW ones.
         C::setNCW(&m.globals, 2);
         C::setNC(&m.globals, 3);
         C::setW(&m.globals, 0, 0.75);
         C::setW(&m.globals, 1, 0.2);
         C::setW(&m.globals, 2, 0.05);
       },
       [](const tetradread::MainInput& in, const std::string& text) {
         EXPECT_EQ(in.record("WMOD").numbers, (std::vector<double>{1, 150, 1, 0.75, 0.2, 0.05}));
         // Components without their own conductivities take the defaults.
         EXPECT_EQ(in.record("LIQTCON").rows[2], (std::vector<double>{8.2, -0.012, 500}));
         EXPECT_EQ(in.componentLines, 3);
         // The last two checks together say that the file ends with one CR LF and no empty line
         // after it.
         EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
         EXPECT_NE(text.substr(text.size() - 4), "\r\n\r\n");
       }},
      {"water mole fractions not stored",
       [](Model& m) {
         C::setNCW(&m.globals, 2);
         C::setNC(&m.globals, 2);
       },
       [](const tetradread::MainInput& in, const std::string&) {
         // With no fractions stored, the first component gets 1.0 and the second 0.0, so they
         // still add up to one.
         EXPECT_EQ(in.record("WMOD").numbers, (std::vector<double>{1, 150, 1, 1.0, 0.0}));
       }},
      {"output regions",
       [](Model& m) {
         C::setNRA(&m.globals, 3);
         C::setIORA(&m.globals, 7);
       },
       [](const tetradread::MainInput& in, const std::string& text) {
         // The one stored value 7 is repeated for each of the three regions, after their count.
         EXPECT_EQ(in.record("OUTREF").numbers, (std::vector<double>{3, 7, 7, 7}));
         EXPECT_NE(text.find("'OUTREF'       3     7     7     7\r\n"), std::string::npos);
       }},
      {"no CO2 and salt values outside type 4", [](Model& m) { C::setITYPE(&m.globals, 2); },
       [](const tetradread::MainInput& in, const std::string& text) {
         // The record must still be there, without numbers. In the text its keyword field keeps
         // the tenth column, a blank, because the reader insists on it.
         EXPECT_TRUE(in.record("CO2SALT").numbers.empty());
         EXPECT_NE(text.find("'CO2SALT' \r\n\r\n'COMMENT' '***** RELATIVE"), std::string::npos);
       }},
      {"no components", [](Model& m) { C::setNC(&m.globals, 0); },
       [](const tetradread::MainInput& in, const std::string&) {
         EXPECT_EQ(in.componentLines, 0);
         EXPECT_TRUE(in.record("LIQTCON").rows.empty());
         EXPECT_TRUE(in.record("GASTCON").rows.empty());
       }},
      {"integers written as reals",
       [](Model& m) {
         C::setIRATEU(&m.globals, 1);
         C::setIDBG(&m.globals, 2);
       },
       [](const tetradread::MainInput& in, const std::string& text) {
         // back() is the last field of the second and third TYPE lines, which the layouts declare
         // as a real. The text check shows 1.0 right-aligned in ten columns.
         EXPECT_EQ(in.record("TYPE", 1).numbers.back(), 1.0);
         EXPECT_NE(text.find("         0       1.0\r\n"), std::string::npos);
         EXPECT_EQ(in.record("TYPE", 2).numbers.back(), 2.0);
       }},
      {"values that fill or overflow their fields",
       [](Model& m) {
         // Ten digits fill the ten columns, so a blank must be put before them and the field takes
         // eleven. The next value has seven digits for six columns, and -99999 fills its six
         // exactly.
         C::setNTM(&m.globals, 1234567890);
         C::setIRA(&m.globals, 1234567);
         C::setNREPMX(&m.globals, -99999);
         // Nine characters, which still leave one blank in the ten columns.
         C::setDTMMX(&m.globals, -99999.99);
         C::setCPOR(&m.globals, 4.567e-6);
       },
       [](const tetradread::MainInput& in, const std::string&) {
         EXPECT_EQ(in.record("DIMEN").numbers[3], 1234567890);
         EXPECT_EQ(in.record("ISREAD").numbers[0], 1234567);
         EXPECT_EQ(in.record("TMSTEP").numbers[0], -99999);
         EXPECT_EQ(in.record("TMSTEP").numbers[2], -99999.99);
         EXPECT_EQ(in.record("COMP").numbers[0], 4.567e-6);
       }},
      {"relative permeabilities sampled from their values",
       [](Model& m) {
         // A straight line from (0, 0) to (1, 2), so the value at 0.25 is 0.5.
         auto* table = new ValueTable1D;
         table->addPoint(0, 0);
         table->addPoint(1, 2);
         m.values.emplace_back(table);
         C::setRKW(&m.globals, table);
         // Five rows divide 0 to 1 into four steps of 0.25: row 3 is expected as 0.75, 1.5, 100,
         // 100.
         C::setNGWT(&m.globals, 5);
         m.values.emplace_back(new Undefined);
         // m.values owns the object and the globals get the bare pointer, so it has to be put
         // there first.
         C::setPCGW(&m.globals, m.values.back().get());
       },
       [](const tetradread::MainInput& in, const std::string&) {
         const auto& rows = in.record("RELGW").rows;
         ASSERT_EQ(rows.size(), 5u);
         for (size_t i = 0; i < rows.size(); ++i) {
           // The undefined capillary pressure is written as its default.
           EXPECT_EQ(rows[i], (std::vector<double>{i * 0.25, i * 0.5, 100, 100}));
         }
       }},
      {"a single relative permeability row", [](Model& m) { C::setNGWT(&m.globals, 1); },
       [](const tetradread::MainInput& in, const std::string&) {
         // One row leaves no interval to divide, since rows less one is 0; the row is expected at
         // 0.
         EXPECT_EQ(in.record("RELGW").rows, (std::vector<std::vector<double>>{{0, 100, 100, 100}}));
       }},
      {"title with a quote", [](Model& m) { C::setTitle(&m.globals, util_String("Bob's field")); },
       [](const tetradread::MainInput&, const std::string& text) {
         // The inner quote is written as it is, neither doubled nor escaped. The title comparison
         // in the common helper covers the way back.
         EXPECT_NE(text.find("'COMMENT' 'Bob's field'\r\n"), std::string::npos);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, as change alters the model in place.
    auto m = tetradtest::goldenModel();
    c.change(*m);
    const std::string text = tetradtest::mainText(m->view());
    const tetradread::MainInput in = tetradread::readMainInput(text);
    expectMainNumbers(in, *m);
    c.check(in, text);
  }
}

// Parameters the sets lack, and values undefined at a cell, are written as
// their defaults, never as whatever memory held.
TEST(TetradFiles, MissingAndUndefinedValuesAreWrittenAsTheirDefaults) {
  // Two cells, so that one run takes two ways to a default: cell 0 has no material at all, while
  // the material of cell 1 has an undefined porosity and no PERMX.
  Model m({10, 20}, {5}, {1});
  Undefined undefined;
  C::setPOR(&m.material, &undefined);
  C::setT(m.cellSet(1, 0, 0), &undefined);
  m.material.removeAttribute(C::KEY_PERMX);
  // With this the helper that compares cells cannot be used, as it reads through the material; the
  // arrays are checked against fixed numbers.
  C::setMaterial(m.cellSet(0, 0, 0), nullptr);  // no material at all
  m.globals.removeAttribute(C::KEY_NTM);
  m.globals.removeAttribute(C::KEY_RKG);
  m.globals.removeAttribute(paramstore::IndexedKey(C::KEY_ATCLC, 0).c_str());
  const tetradread::Intersim is = tetradread::readIntersim(tetradtest::intersimText(m.view()));
  EXPECT_EQ(is.arrays.at("Porosity"), (std::vector<double>{0.1, 0.1}));
  EXPECT_EQ(is.arrays.at("kX"), (std::vector<double>{10, 10}));
  // Cell 0 has its ordinary temperature and cell 1 the undefined one; both have to come out as
  // 350.
  EXPECT_EQ(is.arrays.at("T"), (std::vector<double>{350, 350}));
  const tetradread::MainInput in = tetradread::readMainInput(tetradtest::mainText(m.view()));
  // These three parameters were removed from the globals, so the numbers can only be the defaults.
  EXPECT_EQ(in.record("DIMEN").numbers[3], 7500);
  EXPECT_EQ(in.record("RELGW").rows[3][2], 100);
  EXPECT_EQ(in.record("LIQTCON").rows[0][0], 8.2);
}

// Only the last extension of the last path part is replaced: model.x.dat keeps its .x, the dot in
// the folder a.b does not count, and the leading dot of .hidden starts no extension.
TEST(TetradFiles, IntersimNameComesFromTheFileNameOnly) {
  struct Case {
    const char* main;
    const char* intersim;
  };
  const Case cases[] = {
      {"/runs/model.dat", "/runs/model.is"},
      {"/runs/a.b/model", "/runs/a.b/model.is"},
      {"/runs/a.b/model.x.dat", "/runs/a.b/model.x.is"},
      {"/runs/.hidden", "/runs/.hidden.is"},
      {"model.", "model.is"},
      {"model", "model.is"},
  };
  for (const Case& c : cases) EXPECT_EQ(tetrad::intersimPathFor(c.main), c.intersim) << c.main;

  auto m = tetradtest::goldenModel();
  TempDir dir;
  std::filesystem::create_directory(dir.file("a.b"));
  // Cutting the path at the dot of the folder name would give a.is, so this file stands in that
  // place and must keep its content.
  std::ofstream(dir.file("a.is")) << "keep";
  tetrad::writeTetradFile(m->view(), dir.file("a.b/model"));
  EXPECT_EQ(folderNames(dir.file("a.b")), (std::vector<std::string>{"model", "model.is"}));
  EXPECT_EQ(tetradtest::readFile(dir.file("a.is")), "keep");
  // The record holds the bare name, without the folder.
  EXPECT_EQ(
      tetradread::readMainInput(tetradtest::readFile(dir.file("a.b/model"))).record("ISREAD").name,
      "model.is");
}

// A write that fails raises an error naming the path and the system's reason,
// leaves what the targets held and no temporary file.
TEST(TetradFiles, FailedWritesAreReportedAndLeaveTheTargetsAsTheyWere) {
  auto m = tetradtest::goldenModel();
  TempDir dir;
  const std::string missing = dir.file("missing/case.dat");
  try {
    tetrad::writeTetradFile(m->view(), missing);
    FAIL() << "no error";
  } catch (const tetrad::TetradFileError& e) {
    // The error names case.is although case.dat was asked for, so the INTERSIM file is the first
    // to be written.
    EXPECT_NE(std::string(e.what()).find(dir.file("missing/case.is")), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
  }
  EXPECT_THROW(tetrad::writeIntersimFile(m->view(), missing), tetrad::TetradFileError);

  // A target that is a folder cannot be replaced, and the written file goes.
  std::filesystem::create_directory(dir.file("case.is"));
  try {
    tetrad::writeIntersimFile(m->view(), dir.file("case.is"));
    FAIL() << "no error";
  } catch (const tetrad::TetradFileError& e) {
    EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
  }
  EXPECT_EQ(folderNames(dir.str()), (std::vector<std::string>{"case.is"}));

  // A document the writers cannot write leaves the targets alone.
  std::filesystem::remove(dir.file("case.is"));
  std::ofstream(dir.file("other.dat")) << "old";
  // No grid but valid globals, so the missing grid alone has to stop the write.
  tetrad::TetradModel noGrid{nullptr, &m->globals};
  EXPECT_THROW(tetrad::writeTetradFile(noGrid, dir.file("other.dat")), tetrad::TetradFileError);
  EXPECT_EQ(tetradtest::readFile(dir.file("other.dat")), "old");
  // No other.is either: the refusal comes before the INTERSIM file reaches the folder.
  EXPECT_EQ(folderNames(dir.str()), (std::vector<std::string>{"other.dat"}));

  // A main file named like its own INTERSIM file is refused.
  EXPECT_THROW(tetrad::writeTetradFile(m->view(), dir.file("model.is")), tetrad::TetradFileError);
  EXPECT_EQ(folderNames(dir.str()), (std::vector<std::string>{"other.dat"}));

  // A read-only folder (root may write anywhere, so only without root).
  if (::geteuid() != 0) {
    // Mode 0555 lets the folder be listed and entered but takes no new files. The mode is set back
    // at the end so that the folder can be cleared again.
    std::filesystem::create_directory(dir.file("locked"));
    ::chmod(dir.file("locked").c_str(), 0555);
    try {
      tetrad::writeIntersimFile(m->view(), dir.file("locked/case.is"));
      FAIL() << "no error";
    } catch (const tetrad::TetradFileError& e) {
      EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos);
    }
    ::chmod(dir.file("locked").c_str(), 0755);
  }
}

}  // namespace
