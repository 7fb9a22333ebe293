/*
 * Runs the water-based modules EOS1 to EOS5, EOS7, EOS7R and EOS9 through shared tables, each row
 * making a fresh module by a factory and using it through WaterEOS. The mode is set on the module;
 * the format, the logical variables and an inherited MOP19 are found through the attribute set.
 * setState turns a vector into a format and logical variables, and getStateVar turns them back,
 * encoding some on the way. The last tests cover encoding for different kinds of Value, unknown
 * formats, and the reference set that EOS9 stores with itself.
 */
#include "modules/WaterModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EosTestSupport.h"
#include "modules/ValueEncoding.h"
#include "objdb/ObjectFileIO.h"
#include "params/ToughConstants.h"
#include "support/TempDir.h"

namespace {

using eostest::at;
using eostest::Sets;

using Make = std::function<WaterEOS*()>;

// The position in each list plus 1 is the number the module uses, so a reordered entry fails just
// as a changed name does.
struct NamesCase {
  const char* key;
  Make make;
  std::vector<std::string> components;
  std::vector<std::pair<std::string, double>> variables;
};

TEST(WaterModulesTest, NamesAndDefaults) {
  const NamesCase cases[] = {
      {"EOS1",
       [] { return new EOS1(); },
       {"Water", "Tracer"},
       {{"Pressure", 101300.0},
        {"Temperature", 25.0},
        {"Gas Saturation", 0.0},
        {"Fraction of Tracer", 0.0}}},
      {"EOS2",
       [] { return new EOS2(); },
       {"Water", "CO2"},
       {{"Pressure", 101300.0},
        {"Temperature", 25.0},
        {"Gas Saturation", 0.0},
        {"CO2 Partial Pressure", 0.0}}},
      {"EOS3",
       [] { return new EOS3(); },
       {"Water", "Air"},
       {{"Pressure", 101300.0},
        {"Temperature", 25.0},
        {"Gas Saturation", 0.0},
        {"Air Mass Fraction", 0.0}}},
      {"EOS4",
       [] { return new EOS4(); },
       {"Water", "Air"},
       {{"Pressure", 101300.0},
        {"Temperature", 25.0},
        {"Gas Saturation", 0.0},
        {"Air Partial Pressure", 0.0},
        {"Gas Phase Pressure", 101300.0}}},
      {"EOS5",
       [] { return new EOS5(); },
       {"Water", "Hydrogen"},
       {{"Pressure", 101300.0},
        {"Temperature", 25.0},
        {"Gas Saturation", 0.0},
        {"Air Mass Fraction", 0.0}}},
      {"EOS7",
       [] { return new EOS7(); },
       {"Water", "Brine", "Air"},
       {{"Pressure", 101300.0},
        {"Temperature", 250.0},
        {"Gas Saturation", 0.0},
        {"Brine Mass Fraction", 0.0},
        {"Air Mass Fraction", 0.0}}},
      {"EOS7R",
       [] { return new EOS7R(); },
       {"Water", "Brine", "Radionuclide 1", "Radionuclide 2", "Air"},
       {{"Pressure", 101300.0},
        {"Temperature", 25.0},
        {"Gas Saturation", 0.0},
        {"Brine Mass Fraction", 0.0},
        {"Radionuclide 1", 0.0},
        {"Radionuclide 2", 0.0},
        {"Air Mass Fraction", 0.0}}},
      {"EOS9",
       [] { return new EOS9(); },
       {"Water"},
       {{"Water Pressure", 101300.0}, {"Water Saturation", 0.0}, {"Capilary Pressure", 100000.0}}},
  };
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.key);
    std::unique_ptr<WaterEOS> module(c.make());
    ASSERT_EQ(module->getNumComponentNames(), static_cast<int>(c.components.size()));
    for (size_t i = 0; i < c.components.size(); ++i)
      EXPECT_STREQ(module->getComponentName(static_cast<int>(i + 1)).c_str(),
                   c.components[i].c_str());
    // Numbers start at 1. Both 0 and the number after the last must give an empty string.
    EXPECT_STREQ(module->getComponentName(0).c_str(), "");
    EXPECT_STREQ(module->getComponentName(module->getNumComponentNames() + 1).c_str(), "");

    Sets sets;
    AttributeSet* set = sets.make();
    // Format 1 and a value of 5.0 are in place before the defaults, to tell what initAllVars
    // overwrites from what it keeps.
    module->setVarFormat(set, 1);
    module->setLogicalVar(set, 1, new ValueConst(5.0));
    module->initAllVars(set);
    // The format is reset; a variable the set holds keeps its value.
    EXPECT_EQ(module->getVarFormat(set), 0);
    ASSERT_EQ(module->getNumLogicalVars(), static_cast<int>(c.variables.size()));
    for (size_t i = 0; i < c.variables.size(); ++i) {
      const int index = static_cast<int>(i + 1);
      EXPECT_STREQ(module->getLogicalVarName(index).c_str(), c.variables[i].first.c_str());
      // Variable 1 must still be 5.0 and the others must have their defaults: EOS3 gives 5.0,
      // 25.0, 0.0 and 0.0.
      EXPECT_EQ(at(module->getLogicalVar(set, index)), index == 1 ? 5.0 : c.variables[i].second);
    }
    EXPECT_STREQ(module->getLogicalVarName(0).c_str(), "");
    EXPECT_STREQ(module->getLogicalVarName(module->getNumLogicalVars() + 1).c_str(), "");
    EXPECT_EQ(module->getAuxCount(), 0);
    EXPECT_STREQ(module->getModeName().c_str(), "");
  }
}

// Expected counts for one module in one mode, where -1 means the module has no answer for that
// mode.
struct CountsCase {
  const char* key;
  Make make;
  int mode;
  int nk, neq, nb, stateVars;
  bool diffusion;
};

TEST(WaterModulesTest, CountsByMode) {
  const Make eos1 = [] { return new EOS1(); };
  const Make eos2 = [] { return new EOS2(); };
  const Make eos3 = [] { return new EOS3(); };
  const Make eos4 = [] { return new EOS4(); };
  const Make eos5 = [] { return new EOS5(); };
  const Make eos7 = [] { return new EOS7(); };
  const Make eos7r = [] { return new EOS7R(); };
  const Make eos9 = [] { return new EOS9(); };
  // NB is 8 exactly in the rows with diffusion and 6 in the other known modes. An unknown mode
  // does not turn every count into -1: EOS2 in mode 2 loses only NB, EOS3 in mode -1 loses NEQ and
  // NB, EOS4 and EOS7 keep their state variable count, and EOS9 ignores the mode. A caller must
  // therefore check the very count it uses.
  const CountsCase cases[] = {
      {"EOS1", eos1, 0, 1, 2, 6, 2, false},       {"EOS1", eos1, 1, 1, 1, 6, 2, false},
      {"EOS1", eos1, 2, 2, 3, 6, 3, false},       {"EOS1", eos1, 3, 2, 3, 8, 3, true},
      {"EOS1", eos1, 4, -1, -1, -1, -1, false},   {"EOS2", eos2, 0, 2, 3, 6, 3, false},
      {"EOS2", eos2, 1, 2, 3, 8, 3, true},        {"EOS2", eos2, 2, 2, 3, -1, 3, false},
      {"EOS3", eos3, 0, 2, 2, 6, 3, false},       {"EOS3", eos3, 1, 2, 3, 6, 3, false},
      {"EOS3", eos3, 2, 2, 2, 8, 3, true},        {"EOS3", eos3, 3, 2, 3, 8, 3, true},
      {"EOS3", eos3, -1, 2, -1, -1, 3, false},    {"EOS5", eos5, 3, 2, 3, 8, 3, true},
      {"EOS4", eos4, 0, 2, 3, 6, 3, false},       {"EOS4", eos4, 1, 1, 2, 6, 3, false},
      {"EOS4", eos4, 2, 2, 3, 8, 3, true},        {"EOS4", eos4, 3, 1, 2, 8, 3, true},
      {"EOS4", eos4, 4, -1, -1, -1, 3, false},    {"EOS7", eos7, 0, 3, 3, 6, 4, false},
      {"EOS7", eos7, 1, 3, 4, 6, 4, false},       {"EOS7", eos7, 2, 2, 2, 6, 4, false},
      {"EOS7", eos7, 3, 2, 3, 6, 4, false},       {"EOS7", eos7, 4, 3, 3, 8, 4, true},
      {"EOS7", eos7, 7, 2, 3, 8, 4, true},        {"EOS7", eos7, 8, -1, -1, -1, 4, false},
      {"EOS7R", eos7r, 0, 5, 5, 6, 6, false},     {"EOS7R", eos7r, 1, 5, 6, 6, 6, false},
      {"EOS7R", eos7r, 2, 4, 4, 6, 5, false},     {"EOS7R", eos7r, 3, 4, 5, 6, 5, false},
      {"EOS7R", eos7r, 5, 5, 6, 8, 6, true},      {"EOS7R", eos7r, 6, 4, 4, 8, 5, true},
      {"EOS7R", eos7r, 9, -1, -1, -1, -1, false}, {"EOS9", eos9, 0, 1, 1, 6, 1, false},
      {"EOS9", eos9, 12, 1, 1, 6, 1, false},
  };
  for (const CountsCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " mode " + std::to_string(c.mode));
    std::unique_ptr<WaterEOS> module(c.make());
    module->setMode(c.mode);
    EXPECT_EQ(module->getNK(), c.nk);
    EXPECT_EQ(module->getNumComponents(), c.nk);
    EXPECT_EQ(module->getNEQ(), c.neq);
    EXPECT_EQ(module->getNB(), c.nb);
    EXPECT_EQ(module->getNumStateVars(), c.stateVars);
    EXPECT_EQ(module->getMolDiffusion(), c.diffusion);
    // The key is a C string, so one side is made a std::string to compare the text and not the
    // addresses.
    EXPECT_EQ(module->getNPH(), c.key == std::string("EOS9") ? 1 : 2);
  }
}

struct StateCase {
  const char* key;
  Make make;
  int mode;
  int mop19;  // -1: no MOP19 in the chain
  std::vector<double> x;
  // For a refused vector, format and stored are not looked at.
  bool accepted;
  int format;
  // Must list each logical variable the import writes, because the test also compares the number
  // of attributes in the set.
  std::map<int, double> stored;
};

// Import, then read every primary variable back: one mapping for both ways.
TEST(WaterModulesTest, ImportDecidesTheFormatAndReadsBackAsGiven) {
  const Make eos1 = [] { return new EOS1(); };
  const Make eos2 = [] { return new EOS2(); };
  const Make eos3 = [] { return new EOS3(); };
  const Make eos4 = [] { return new EOS4(); };
  const Make eos5 = [] { return new EOS5(); };
  const Make eos7 = [] { return new EOS7(); };
  const Make eos7r = [] { return new EOS7R(); };
  const Make eos9 = [] { return new EOS9(); };
  // A NaN makes every ordered comparison false, so the import must refuse it and not let it fall
  // through to some format.
  const double nan = std::nan("");
  // With MOP19 at 0 or absent, EOS3 and EOS5 mark a gas saturation by adding 10: X2 = 10.4 gives
  // format 1 and 0.4 in variable 3, 0.01 is a mass fraction in format 0, and 5.0 is refused. With
  // MOP19 at 1 nothing is added: X2 = 0.4 is the saturation itself, and X2 = 20 is the
  // temperature, with the fraction in X3. EOS9 has one number to go by: 200000 is a pressure, 0.25
  // a saturation, and -5000 is stored as 5000 in variable 3.
  const StateCase cases[] = {
      {"EOS1", eos1, 2, -1, {200000, 0.5}, true, 1, {{1, 200000}, {3, 0.5}}},
      {"EOS1", eos1, 2, -1, {300, 0.2}, true, 2, {{2, 300}, {3, 0.2}}},
      {"EOS1", eos1, 2, -1, {200000, 1.5}, true, 1, {{1, 200000}, {3, 1.5}}},
      {"EOS1", eos1, 2, -1, {200000, 80, 0.1}, true, 0, {{1, 200000}, {2, 80}, {4, 0.1}}},
      {"EOS1", eos1, 2, -1, {200000}, false, 0, {}},
      {"EOS1", eos1, 2, -1, {nan, 20}, false, 0, {}},
      {"EOS2", eos2, 0, -1, {1e5, 1.5, 3.0}, true, 0, {{1, 1e5}, {2, 1.5}, {4, 3.0}}},
      {"EOS2", eos2, 0, -1, {1e5, 0.3, 3.0}, true, 1, {{1, 1e5}, {3, 0.3}, {4, 3.0}}},
      {"EOS3", eos3, 1, 0, {1e5, 10.4, 20}, true, 1, {{1, 1e5}, {3, 0.4}, {2, 20}}},
      {"EOS3", eos3, 1, 0, {1e5, 0.01, 20}, true, 0, {{1, 1e5}, {4, 0.01}, {2, 20}}},
      {"EOS3", eos3, 1, 0, {1e5, 5.0, 20}, false, 0, {}},
      {"EOS3", eos3, 1, 1, {1e5, 0.4, 20}, true, 1, {{1, 1e5}, {3, 0.4}, {2, 20}}},
      {"EOS3", eos3, 1, 1, {1e5, 20, 0.01}, true, 0, {{1, 1e5}, {2, 20}, {4, 0.01}}},
      {"EOS5", eos5, 1, 1, {1e5, 20, 0.01}, true, 0, {{1, 1e5}, {2, 20}, {4, 0.01}}},
      {"EOS5", eos5, 1, -1, {1e5, 11.0, 20}, true, 1, {{1, 1e5}, {3, 1.0}, {2, 20}}},
      {"EOS4", eos4, 0, 0, {1e5, 0.5, 7.0}, true, 1, {{5, 1e5}, {3, 0.5}, {4, 7.0}}},
      {"EOS4", eos4, 0, 0, {1e5, 60, 7.0}, true, 0, {{1, 1e5}, {2, 60}, {4, 7.0}}},
      {"EOS4", eos4, 0, 0, {1e5, -0.5, 7.0}, false, 0, {}},
      {"EOS4", eos4, 0, 1, {1e5, 60, 7.0}, false, 0, {}},
      {"EOS7", eos7, 0, -1, {1e5, 0.1, 10.0, 90}, true, 1, {{1, 1e5}, {4, 0.1}, {3, 0.0}, {2, 90}}},
      {"EOS7", eos7, 0, -1, {1e5, 0.1, 0.2, 90}, true, 0, {{1, 1e5}, {4, 0.1}, {5, 0.2}, {2, 90}}},
      {"EOS7", eos7, 0, -1, {1e5, 0.1, 1.5, 90}, false, 0, {}},
      {"EOS7R",
       eos7r,
       0,
       -1,
       {1e5, 0.1, 1e-6, 2e-6, 10.5, 30},
       true,
       1,
       {{1, 1e5}, {4, 0.1}, {5, 1e-6}, {6, 2e-6}, {3, 0.5}, {2, 30}}},
      {"EOS7R",
       eos7r,
       0,
       -1,
       {1e5, 0.1, 1e-6, 2e-6, 0.3, 30},
       true,
       0,
       {{1, 1e5}, {4, 0.1}, {5, 1e-6}, {6, 2e-6}, {7, 0.3}, {2, 30}}},
      {"EOS7R", eos7r, 0, -1, {1e5, 0.1, 1e-6, 2e-6, 5.0, 30}, false, 0, {}},
      // Five values: X5 is the temperature, never a format marker.
      {"EOS7R",
       eos7r,
       2,
       -1,
       {1e5, 0.1, 1e-6, 2e-6, 10.5},
       true,
       0,
       {{1, 1e5}, {4, 0.1}, {5, 1e-6}, {6, 2e-6}, {2, 10.5}}},
      {"EOS7R",
       eos7r,
       2,
       -1,
       {1e5, 0.1, 1e-6, 2e-6, 150.0},
       true,
       0,
       {{1, 1e5}, {4, 0.1}, {5, 1e-6}, {6, 2e-6}, {2, 150.0}}},
      {"EOS7R", eos7r, 2, -1, {1e5, 0.1, 1e-6, 2e-6}, false, 0, {}},
      {"EOS9", eos9, 0, -1, {200000}, true, 0, {{1, 200000}}},
      {"EOS9", eos9, 0, -1, {0.25}, true, 1, {{2, 0.25}}},
      {"EOS9", eos9, 0, -1, {-5000}, true, 2, {{3, 5000}}},
      {"EOS9", eos9, 0, -1, {0.0}, false, 0, {}},
      {"EOS9", eos9, 0, -1, {50000}, false, 0, {}},
      {"EOS9", eos9, 0, -1, {1.0}, false, 0, {}},
  };
  // Three things are checked per row: whether the vector is taken, what is stored, and whether
  // each primary variable reads back as given. The last uses the same cell, so the format and
  // MOP19 seen by the reading side are those of the import.
  for (const StateCase& c : cases) {
    std::string trace = std::string(c.key) + " mode " + std::to_string(c.mode) + " MOP19 " +
                        std::to_string(c.mop19) + " x";
    for (double x : c.x) trace += " " + std::to_string(x);
    SCOPED_TRACE(trace);
    std::unique_ptr<WaterEOS> module(c.make());
    module->setMode(c.mode);
    Sets sets;
    AttributeSet* global = sets.make();
    // MOP19 goes into the parent, so the module has to find it through the chain from the cell.
    // With -1 the key is left out, which tests the case without any setting.
    if (c.mop19 >= 0) ToughConstants::setMOP19(global, c.mop19);
    AttributeSet* cell = sets.make(global);
    // Taken before the import so that a refused vector can be shown to add no attribute.
    const size_t before = cell->buffer().size();
    // ASSERT stops the whole test here, since the checks below mean nothing if the answer is
    // wrong.
    ASSERT_EQ(module->setState(cell, c.x.data(), static_cast<int>(c.x.size())), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(cell->buffer().size(), before);
      continue;
    }
    EXPECT_EQ(module->getVarFormat(cell), c.format);
    // The extra one is the format. An EOS1 import of two values leaves three attributes: two
    // variables and the format.
    EXPECT_EQ(cell->buffer().size(), c.stored.size() + 1);
    // 10.4 - 10 is not exactly 0.4 in binary, so values are compared within a tolerance that grows
    // with their size: about 1e-12 near 0 and 1e-7 at 1e5.
    for (auto [index, value] : c.stored)
      EXPECT_NEAR(at(module->getLogicalVar(cell, index)), value, 1e-12 * (1 + std::fabs(value)))
          << "variable " << index;
    for (size_t i = 0; i < c.x.size(); ++i) {
      const int n = static_cast<int>(i + 1);
      Value* primary = module->getStateVar(cell, n);
      EXPECT_NEAR(at(primary), c.x[i], 1e-12 * (1 + std::fabs(c.x[i]))) << "X" << n;
      // An encoded variable is a copy and differs from the stored pointer; one that needs no
      // encoding is the stored Value itself, which must not be deleted.
      const Value* stored = module->getLogicalVar(cell, module->stateVarIndex(cell, n));
      if (primary != stored) delete primary;
    }
  }
}

// An encoded primary variable, of each value kind: the copy evaluates to
// multiplier × (offset + f) everywhere; the stored value stays as it is.
TEST(WaterModulesTest, EncodingAppliesToEveryValueKindOrRefusesIt) {
  // Builds a new Value on each call, because each module and kind needs one of its own to put in a
  // set.
  struct Kind {
    const char* name;
    std::function<Value*()> make;
  };
  const Kind kinds[] = {
      {"constant", [] { return new ValueConst(0.25); }},
      {"linear 2D",
       [] {
         auto* v = new ValueLinear2D();
         v->setValue(0.2, 0.01, -0.02);
         return v;
       }},
      {"linear 3D",
       [] {
         auto* v = new ValueLinear3D();
         v->setValue(0.2, 0.01, -0.02, 0.005);
         return v;
       }},
      {"table",
       [] {
         auto* v = new ValueTable1D();
         const double xs[] = {0.0, 10.0, 20.0};
         const double ys[] = {0.1, 0.3, 0.2};
         v->setData(3, xs, ys);
         return v;
       }},
  };
  // The primary variable to read in a given format, with the offset and multiplier its encoding
  // should apply.
  struct Encoded {
    const char* name;
    Make make;
    int format;
    int primary;
    double offset;
    double multiplier;
  };
  // With the constant 0.25, X2 of EOS3 must read 1 * (10 + 0.25) = 10.25, and X1 of EOS9 -1 * (0 +
  // 0.25) = -0.25. The EOS9 row undoes the sign change made when a negative number is imported.
  const Encoded modules[] = {
      {"EOS3 X2", [] { return new EOS3(); }, 1, 2, 10.0, 1.0},
      {"EOS5 X2", [] { return new EOS5(); }, 1, 2, 10.0, 1.0},
      {"EOS7 X3", [] { return new EOS7(); }, 1, 3, 10.0, 1.0},
      {"EOS7R X5", [] { return new EOS7R(); }, 1, 5, 10.0, 1.0},
      {"EOS9 X1", [] { return new EOS9(); }, 2, 1, 0.0, -1.0},
  };
  // The table covers x from 0 to 20, so 30 and -4 lie outside it. What it gives there is not
  // written down here, because the expected result is computed from the stored Value at the same
  // point.
  const double points[][3] = {{0, 0, 0}, {5, 1, 2}, {15, -3, 1}, {30, 2, 0}, {-4, 0, 9}};
  for (const Encoded& m : modules) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(m.name) + " as " + kind.name);
      std::unique_ptr<WaterEOS> module(m.make());
      Sets sets;
      AttributeSet* cell = sets.make();
      module->setVarFormat(cell, m.format);
      // stateVarIndex depends on the format, so the format has to be set before the value is
      // stored under that index.
      module->setLogicalVar(cell, module->stateVarIndex(cell, m.primary), kind.make());
      const Value* stored = module->getLogicalVar(cell, module->stateVarIndex(cell, m.primary));
      // Two reads must give two separate objects, each owned by the caller; a shared one would be
      // deleted twice here.
      std::unique_ptr<Value> first(module->getStateVar(cell, m.primary));
      std::unique_ptr<Value> second(module->getStateVar(cell, m.primary));
      ASSERT_NE(first, nullptr);
      EXPECT_NE(first.get(), stored);
      EXPECT_NE(first.get(), second.get());
      for (const auto& p : points) {
        // For the table at x = 5 the stored value is 0.2, halfway from 0.1 to 0.3, so an offset of
        // 10 gives 10.2.
        EXPECT_DOUBLE_EQ(at(first.get(), p[0], p[1], p[2]),
                         m.multiplier * (m.offset + at(stored, p[0], p[1], p[2])));
      }
      // Changing the copy must not reach the stored Value, which still has to have offset 0 and
      // multiplier 1, or a second read would be encoded twice.
      first->setOffset(100.0);
      EXPECT_EQ(stored->getOffset(), 0.0);
      EXPECT_EQ(stored->getMultiplier(), 1.0);
    }
  }

  // Contour values cannot carry the encoding.
  EOS3 eos3;
  Sets sets;
  AttributeSet* cell = sets.make();
  eos3.setVarFormat(cell, 1);
  // Storing this kind is allowed; the refusal comes when the encoded primary variable is asked
  // for, and as an exception, not as a raw value.
  eos3.setLogicalVar(cell, 3, new ValueContour3D());
  EXPECT_THROW(eos3.getStateVar(cell, 2), std::invalid_argument);
  // Without the logical variable there is nothing to encode.
  Value* contour = eos3.getLogicalVar(cell, 3);
  // Removing the variable detaches the Value without deleting it, so the pointer is fetched first
  // and deleted afterwards.
  eos3.removeLogicalVar(cell, 3);
  delete contour;
  // A missing variable gives null, where one that cannot be encoded throws.
  EXPECT_EQ(eos3.getStateVar(cell, 2), nullptr);
}

TEST(WaterModulesTest, FormatsOutsideTheTablesAnswerMinusOne) {
  Sets sets;
  AttributeSet* cell = sets.make();
  EOS1 eos1;
  // The formats EOS1 knows end at 2, so in format 3 even X1 has no variable.
  eos1.setVarFormat(cell, 3);
  EXPECT_EQ(eos1.stateVarIndex(cell, 1), -1);
  eos1.setVarFormat(cell, 2);
  // In a known format the number must fit too: neither X4 nor X0 exists, and getStateVar then
  // gives null.
  EXPECT_EQ(eos1.stateVarIndex(cell, 4), -1);
  EXPECT_EQ(eos1.stateVarIndex(cell, 0), -1);
  EXPECT_EQ(eos1.getStateVar(cell, 4), nullptr);
  EOS9 eos9;
  eos9.setVarFormat(cell, 1);
  // EOS9 has a single primary variable and goes by the format alone: asked for X3 in format 1 it
  // still answers 2. Only a format beyond 2 gives -1.
  EXPECT_EQ(eos9.stateVarIndex(cell, 3), 2);
  eos9.setVarFormat(cell, 3);
  EXPECT_EQ(eos9.stateVarIndex(cell, 1), -1);
}

TEST(WaterModulesTest, Eos9ReferenceSetStartsFilledAndIsStoredWithTheModule) {
  EOS9 module;
  // A new EOS9 holds the first five properties. The last two are not defined and simply read as
  // 0.0, so only isDefinedWaterProperty can tell them from a stored zero.
  const double initial[] = {101300.0, 15.0, 1000.0, 0.001, 0.0, 0.0, 0.0};
  for (int i = 0; i < EOS9::kNumWaterProperties; ++i) {
    EXPECT_EQ(module.getWaterProperty(i), initial[i]) << i;
    EXPECT_EQ(module.isDefinedWaterProperty(i), i < 5) << i;
  }
  EXPECT_STREQ(ToughConstants::getMATNAME(module.getRefco()).c_str(), "REFCO");
  // Without a parent the reference set cannot inherit a property it lacks.
  EXPECT_EQ(module.getRefco()->getParent(), nullptr);
  // These are the numbers just before and just after the valid range 0 to 6; setting, removing and
  // reading them must do nothing and not fail.
  for (int outside : {-1, 7}) {
    module.setWaterProperty(outside, 3.0);
    module.removeWaterProperty(outside);
    EXPECT_EQ(module.getWaterProperty(outside), 0.0);
    EXPECT_FALSE(module.isDefinedWaterProperty(outside));
  }
  // One property that was missing is added and one that was filled is removed, so the file differs
  // from a new module in both directions.
  module.setWaterProperty(6, 920.0);
  module.removeWaterProperty(0);

  eostest::registerAll();
  TempDir dir;
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    // Both forms use the same path; each pass writes the file anew before reading it.
    const std::string path = dir.file("eos9.obj");
    writeObjectFile(path.c_str(), &module, form);
    std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), form));
    auto* back = dynamic_cast<EOS9*>(read.get());
    ASSERT_NE(back, nullptr);
    // A new EOS9 starts with 101300 in property 0. Reading must replace that starting set and not
    // merge into it, or the removed property would come back.
    EXPECT_FALSE(back->isDefinedWaterProperty(0));
    EXPECT_EQ(back->getWaterProperty(6), 920.0);
    EXPECT_EQ(back->getWaterProperty(2), 1000.0);
    EXPECT_STREQ(ToughConstants::getMATNAME(back->getRefco()).c_str(), "REFCO");
  }
}

}  // namespace
