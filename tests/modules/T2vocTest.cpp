/*
 * Checks the T2VOC module against attribute sets built in memory: counts per mode, import of a
 * primary variable vector and its way back, defaults, and the move of old keys. The mode lives in
 * the module, the format and the values in the set, so both are put in place before a primary
 * variable is asked for. setState picks the format from the size of the numbers and stores logical
 * variables; stateVarIndex and getStateVar map X1, X2 and so on back through that format. A
 * computed Value is a new object the caller deletes, a stored one must be left alone.
 */
#include "modules/T2voc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EosTestSupport.h"
#include "params/ParamStore.h"

namespace t2voctest {

using eostest::at;
using eostest::Sets;

TEST(T2vocTest, ModesAndConstants) {
  struct Case {
    int mode;
    int nk;
    int neq;
    int stateVars;
  };
  // In modes 1 and 3 NEQ is one more than NK; in modes 0 and 2 they are equal. Modes 2 and 3 have
  // one component and one primary variable fewer. For 4 and -1 the first two counts answer -1 but
  // the state variable count stays 4, so that count cannot tell whether a mode is valid.
  const Case cases[] = {{0, 3, 3, 4}, {1, 3, 4, 4},   {2, 2, 2, 3},
                        {3, 2, 3, 3}, {4, -1, -1, 4}, {-1, -1, -1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    T2VOC module;
    module.setMode(c.mode);
    EXPECT_EQ(module.getNK(), c.nk);
    EXPECT_EQ(module.getNEQ(), c.neq);
    EXPECT_EQ(module.getNumStateVars(), c.stateVars);
  }
  T2VOC module;
  EXPECT_STREQ(module.className(), "class T2VOC");
  EXPECT_EQ(module.getMode(), 0);
  EXPECT_EQ(module.getNPH(), 3);
  EXPECT_EQ(module.getNB(), 6);
  EXPECT_FALSE(module.getMolDiffusion());
  EXPECT_EQ(module.getNumLogicalVars(), 7);
  EXPECT_EQ(module.getNumComponentNames(), 3);
  EXPECT_EQ(module.getNumDiffuseComponents(), 3);
  EXPECT_EQ(module.getNumDiffusePhases(), 3);
  // Component and logical variable numbers start at 1, and the number after the last gives an
  // empty string instead of failing.
  EXPECT_STREQ(module.getComponentName(3).c_str(), "VOC");
  EXPECT_STREQ(module.getComponentName(4).c_str(), "");
  EXPECT_STREQ(module.getLogicalVarName(7).c_str(), "VOC Mole Frac in Gas");
  EXPECT_STREQ(module.getLogicalVarName(8).c_str(), "");
  module.createT2React();
  EXPECT_EQ(module.getT2React(), nullptr);
}

// One import: the values, the mode, the format chosen (-1: refused) and the
// logical variables stored.
struct ImportCase {
  std::vector<double> x;
  int mode;
  int format;
  // Pairs of logical variable index and expected value. A case lists just the ones it wants
  // compared; others go unchecked.
  std::vector<std::pair<int, double>> stored;
};

TEST(T2vocTest, SetStateChoosesTheFormatAndGetStateVarGivesTheValuesBack) {
  // Offsets mark what a number means. X2 = 60 is above 50, so format 0 stores 60 - 50 = 10 as
  // variable 5. With X2 = 0.3, X3 decides: 55 gives format 1 and 5 in variable 5, 1.0 gives format
  // 2 unchanged, 20 gives format 3 and 20 - 10 = 10 in variable 3. An X3 of 5 fits no range and is
  // refused, as is NaN. Modes 0 and 1 need four values, modes 2 and 3 need three.
  const ImportCase cases[] = {
      {{1.0e5, 50.0, 0.001, 20.0}, 0, 0, {{1, 1.0e5}, {5, 0.0}, {6, 0.001}, {2, 20.0}}},
      {{1.0e5, 60.0, 0.5, 20.0}, 0, 0, {{5, 10.0}, {6, 0.5}}},
      {{1.0e5, 0.3, 55.0, 20.0}, 0, 1, {{4, 0.3}, {5, 5.0}, {2, 20.0}}},
      {{1.0e5, 0.3, 1.0, 20.0}, 0, 2, {{4, 0.3}, {7, 1.0}}},
      {{1.0e5, 0.3, 10.0, 20.0}, 0, 3, {{4, 0.3}, {3, 0.0}}},
      {{1.0e5, 0.3, 20.0, 20.0}, 1, 3, {{3, 10.0}}},
      {{1.0e5, 0.3, 5.0, 20.0}, 0, -1, {}},
      {{1.0e5, 0.3, NAN, 20.0}, 0, -1, {}},
      {{1.0e5, 55.0, 20.0}, 0, -1, {}},
      {{1.0e5, 55.0, 20.0}, 1, -1, {}},
      {{1.0e5, 55.0, 20.0}, 2, 0, {{1, 1.0e5}, {5, 5.0}, {6, 0.0}, {2, 20.0}}},
      {{1.0e5, 0.4, 30.0}, 3, 2, {{4, 0.4}, {7, 0.0}, {2, 30.0}}},
      {{1.0e5, 0.4}, 2, -1, {}},
      // Without air there is no fourth primary variable to import.
      {{1.0e5, 0.3, 15.0, 40.0}, 2, -1, {}},
      {{1.0e5, 55.0, 0.5, 40.0}, 3, -1, {}},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.x) + " mode " + std::to_string(c.mode));
    Sets sets;
    AttributeSet* set = sets.make();
    T2VOC module;
    module.setMode(c.mode);
    // Format 9 is planted first so that a refused import can be seen to leave the old format in
    // place.
    module.setVarFormat(set, 9);
    const bool taken = module.setState(set, c.x.data(), static_cast<int>(c.x.size()));
    EXPECT_EQ(taken, c.format >= 0);
    if (!taken) {
      EXPECT_EQ(module.getVarFormat(set), 9);
      EXPECT_FALSE(module.isLogicalVarDefined(set, 1));
      continue;
    }
    EXPECT_EQ(module.getVarFormat(set), c.format);
    // The base class getter returns what is stored. T2VOC's own getLogicalVar may answer with a
    // saturation derived from the format, which would hide a missing value and leave an object to
    // delete.
    for (auto [i, value] : c.stored)
      EXPECT_DOUBLE_EQ(at(module.WaterEOS::getLogicalVar(set, i)), value) << i;
    // Each primary variable reads back as the value imported (X3 of the
    // three-value import is the temperature).
    for (size_t i = 1; i <= c.x.size(); ++i) {
      Value* primary = module.getStateVar(set, static_cast<int>(i));
      // An encoded variable comes back as a new Value, a plain one as the stored pointer.
      // Comparing the two decides the delete below; deleting the stored one would leave the set
      // with a dangling pointer.
      const bool copy = primary != module.WaterEOS::getLogicalVar(
                                       set, module.stateVarIndex(set, static_cast<int>(i)));
      EXPECT_DOUBLE_EQ(at(primary), c.x[i - 1]) << "X" << i;
      if (copy) delete primary;
    }
  }
}

// Without air X3 is the temperature in every format, even one no import
// gives; with air a format outside the table names no variable.
TEST(T2vocTest, StateVarIndexWithAndWithoutAir) {
  struct Case {
    int mode;
    int format;
    int i;
    int expected;
  };
  // Modes 2 and 3 give 2 for X3 even in formats -1 and 4, while their X1 and X2 still need a known
  // format. Mode 4 follows the rules with air: X3 is variable 5 in format 1 and -1 in format 7. X5
  // lies beyond the three variables of mode 2.
  const Case cases[] = {
      {2, -1, 3, 2}, {2, 4, 3, 2},  {3, 4, 3, 2}, {3, 1, 3, 2},  {2, 0, 3, 2},
      {2, 4, 1, -1}, {2, 4, 2, -1}, {2, 1, 2, 4}, {0, 4, 3, -1}, {1, -1, 3, -1},
      {0, 1, 3, 5},  {1, 3, 3, 3},  {4, 1, 3, 5}, {4, 7, 3, -1}, {2, 0, 5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " format " + std::to_string(c.format) + " X" +
                 std::to_string(c.i));
    Sets sets;
    AttributeSet* set = sets.make();
    T2VOC module;
    module.setMode(c.mode);
    module.setVarFormat(set, c.format);
    module.setLogicalVar(set, 2, new ValueConst(40.0));
    EXPECT_EQ(module.stateVarIndex(set, c.i), c.expected);
    if (c.expected == 2) {
      // The temperature itself, not an encoded copy.
      EXPECT_EQ(module.getStateVar(set, c.i), module.WaterEOS::getLogicalVar(set, 2));
    }
  }
}

TEST(T2vocTest, EncodedPrimaryVariablesOfEveryValueKind) {
  Sets sets;
  AttributeSet* set = sets.make();
  T2VOC module;
  auto* table = new ValueTable1D();
  const double xs[] = {0.0, 10.0};
  const double ys[] = {0.2, 0.4};
  table->setData(2, xs, ys);
  module.setLogicalVar(set, 3, table);
  module.setLogicalVar(set, 5, new ValueConst(0.01));
  struct Case {
    int format;
    int i;
    double x;
    double expected;
  };
  // The encoding adds 10 to variable 3 and 50 to variable 5. At x = 5 the table gives 0.3, halfway
  // between 0.2 and 0.4, so the copy must give 10.3. The constant 0.01 reads 50.01, as X2 in
  // format 0 and as X3 in format 1.
  const Case cases[] = {
      {3, 3, 0.0, 10.2}, {3, 3, 5.0, 10.3}, {0, 2, 0.0, 50.01}, {1, 3, 0.0, 50.01}};
  for (const Case& c : cases) {
    module.setVarFormat(set, c.format);
    // Each case here is an encoded one, so the result is a copy that the unique_ptr may own.
    std::unique_ptr<Value> primary(module.getStateVar(set, c.i));
    EXPECT_DOUBLE_EQ(at(primary.get(), c.x), c.expected) << c.format << " X" << c.i;
  }
}

TEST(T2vocTest, SaturationsAFormatImplies) {
  Sets sets;
  AttributeSet* set = sets.make();
  T2VOC module;
  module.setLogicalVar(set, 4, new ValueConst(0.25));
  module.setLogicalVar(set, 3, new ValueConst(0.6));
  struct Case {
    int format;
    int i;
    double expected;
    bool derived;
  };
  // Format 0 fixes variable 4 at 1 and variable 3 at 0, format 1 fixes variable 3 at 0, and format
  // 2 derives it as 1 - 0.25 = 0.75. The stored 0.6 may show only in format 3.
  const Case cases[] = {{0, 4, 1.0, true},   {0, 3, 0.0, true},  {1, 3, 0.0, true},
                        {1, 4, 0.25, false}, {2, 3, 0.75, true}, {3, 3, 0.6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.i));
    module.setVarFormat(set, c.format);
    Value* value = module.getLogicalVar(set, c.i);
    EXPECT_DOUBLE_EQ(at(value), c.expected);
    EXPECT_EQ(value != module.WaterEOS::getLogicalVar(set, c.i), c.derived);
    if (c.derived) delete value;
  }
  // Runs while the set still leads to variable 4; once that is removed, its Value can no longer be
  // reached through the set.
  sets.collect();
  module.removeLogicalVar(set, 4);
  module.setVarFormat(set, 2);
  // Format 2 needs variable 4 to work out variable 3. Without it the answer is null, not the 0.6
  // still stored.
  EXPECT_EQ(module.getLogicalVar(set, 3), nullptr);
}

// initAllVars resets the format but otherwise fills gaps one key at a time: the set named Toluene
// keeps its AMO of 92.14 and still receives the default TCRIT.
TEST(T2vocTest, DefaultsKeepWhatTheSetHolds) {
  Sets sets;
  AttributeSet* root = sets.make();
  AttributeSet* set = sets.make(root);
  T2VOC module;
  module.setVarFormat(set, 2);
  module.setLogicalVar(set, 2, new ValueConst(80.0));
  module.setProperty(set, T2VOC::AMO, 92.14);
  module.setVOCName(set, util_String("Toluene"));
  module.setProperty(root, T2VOC::FOX, 0.5);
  module.initAllVars(set);
  EXPECT_EQ(module.getVarFormat(set), 0);
  EXPECT_EQ(at(module.getLogicalVar(set, 2)), 80.0);
  EXPECT_EQ(at(module.getLogicalVar(set, 1)), 101300.0);
  EXPECT_EQ(module.getProperty(set, T2VOC::AMO), 92.14);
  EXPECT_STREQ(module.getVOCName(set).c_str(), "Toluene");
  EXPECT_EQ(module.getProperty(set, T2VOC::TCRIT), 508.1);
  EXPECT_EQ(module.getProperty(set, T2VOC::CPD), 2.038e-08);
  // A property only a parent holds is still given to the set itself.
  EXPECT_TRUE(set->isDefined("TOUGH_T2VOC_FOX"));
  EXPECT_EQ(module.getProperty(set, T2VOC::FOX), 0.001);
  EXPECT_TRUE(set->isDefined("TOUGH_T2VOC_HENRY"));
  // NAME holds text while getProperty returns numbers, so asking for it throws.
  EXPECT_THROW(module.getProperty(set, T2VOC::NAME), std::invalid_argument);
  AttributeSet* other = sets.make();
  module.initAllVars(other);
  EXPECT_STREQ(module.getVOCName(other).c_str(), "Acetone (STD)");
}

// SOURCE6 and WELL4 are the last numbers that move; SOURCE7 and WELL5 lie past the range and must
// stay under their old keys.
TEST(T2vocTest, OldKeysMoveWithinTheirIndexRange) {
  Sets sets;
  AttributeSet* root = sets.make();
  AttributeSet* cell = sets.make(root);
  AttributeSet* source = sets.make();
  AttributeSet* well = sets.make();
  paramstore::set<paramstore::Kind::Int>(cell, "TOUGH_T2VOC_VarFormat", 3);
  Value* gas = new ValueConst(0.4);
  paramstore::set<paramstore::Kind::Value>(cell, "TOUGH_T2VOC_X3", gas);
  for (const char* key : {"TOUGH_T2VOC_SOURCE6", "TOUGH_T2VOC_SOURCE7"})
    paramstore::set<paramstore::Kind::Set>(cell, key, source);
  for (const char* key : {"TOUGH_T2VOC_WELL4", "TOUGH_T2VOC_WELL5"})
    paramstore::set<paramstore::Kind::Set>(cell, key, well);
  T2VOC module;
  module.upgradeLegacyKeys(cell);
  EXPECT_EQ(module.getVarFormat(cell), 3);
  // Comparing pointers shows that the same Value object moved to the new key and was not copied.
  EXPECT_EQ(module.WaterEOS::getLogicalVar(cell, 3), gas);
  EXPECT_EQ(module.getCompBCAttr(cell, 6), source);
  EXPECT_EQ(module.getCompWellAttr(cell, 4), well);
  EXPECT_FALSE(cell->isDefined("TOUGH_T2VOC_SOURCE6"));
  EXPECT_FALSE(cell->isDefined("TOUGH_T2VOC_WELL4"));
  EXPECT_TRUE(cell->isDefined("TOUGH_T2VOC_SOURCE7"));
  EXPECT_TRUE(cell->isDefined("TOUGH_T2VOC_WELL5"));
  // The test stores no properties in root, so the getter itself falls back to the default.
  EXPECT_EQ(module.getProperty(root, T2VOC::TCRIT), 508.1);
}

}  // namespace t2voctest
