/*
 * Exercises the Tetrad accessors on real attribute sets and compares the exact keys they leave
 * behind. The cases cover key spelling, the longest indexed key, lookup through parent sets, well
 * removal and init on a value already stored. Sets and values are locals that the tests own, and
 * the stores hold only their addresses.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "params/TetradConstants.h"
#include "values/ValueKinds.h"

namespace {

// Lists only what the set itself holds; keys of a parent do not appear.
std::set<std::string> tetradKeys(const AttributeSet& set) {
  std::set<std::string> keys;
  set.buffer().forEach([&](const util_String& name, Attribute*) { keys.insert(name.c_str()); });
  return keys;
}

TEST(TetradStoreTest, KeysOfTheTable) {
  EXPECT_STREQ(TetradConstants::KEY_CurrentOpenFileName, "TETRAD_CurrentOpenFileName");
  EXPECT_STREQ(TetradConstants::KEY_ICCO2, "TETRAD_ICCO2");
  EXPECT_STREQ(TetradConstants::KEY_OUTFUN_AQUIF, "TETRAD_OUTFUN_AQUIF");

  AttributeSet set;
  TetradConstants::setW(&set, 9, 1.0);
  TetradConstants::setWT9(&set, 2.0);
  TetradConstants::setATCGC(&set, 0, 3.0);
  // The index is appended as a signed number, so -1 gives TETRAD_WellTimes-1.
  TetradConstants::setWellTimes(&set, -1, 4.0);
  AttributeSet well;
  TetradConstants::setWell(&set, 1, &well);
  EXPECT_EQ(tetradKeys(set), (std::set<std::string>{"TETRAD_W9", "TETRAD_WT9", "TETRAD_ATCGC0",
                                                    "TETRAD_WellTimes-1", "TETRAD_Well1"}));
  EXPECT_DOUBLE_EQ(TetradConstants::getW(&set, 9), 1.0);
  EXPECT_DOUBLE_EQ(TetradConstants::getWT9(&set), 2.0);
}

TEST(TetradStoreTest, TheLongestIndexedKeyFillsTheBufferExactly) {
  paramstore::IndexedKey key(TetradConstants::KEY_WellCellThick, INT_MIN);
  EXPECT_STREQ(key.c_str(), "TETRAD_WellCellThick-2147483648");
  // The base key has 20 characters and INT_MIN adds 11, so with the terminating null the key takes
  // 32. A longer indexed name needs a larger kKeyCapacity.
  EXPECT_EQ(std::strlen(key.c_str()) + 1, paramstore::kKeyCapacity);

  AttributeSet set;
  TetradConstants::setWellCellThick(&set, INT_MIN, 12.5);
  EXPECT_EQ(tetradKeys(set), (std::set<std::string>{"TETRAD_WellCellThick-2147483648"}));
  EXPECT_DOUBLE_EQ(TetradConstants::getWellCellThick(&set, INT_MIN), 12.5);
}

TEST(TetradStoreTest, MaterialFallsThroughFromCellToRegion) {
  AttributeSet material;
  ValueTable1D porosity;
  TetradConstants::setPOR(&material, &porosity);
  AttributeSet region;
  TetradConstants::setMaterial(&region, &material);
  // The cell stores nothing itself and finds the material through its region. A material is a set
  // too, so cellMaterial below falls back to material in the same way.
  AttributeSet cell(&region);
  EXPECT_EQ(TetradConstants::getMaterial(&cell), &material);
  AttributeSet cellMaterial(&material);
  EXPECT_EQ(TetradConstants::getPOR(&cellMaterial), &porosity);
  EXPECT_STREQ(TetradConstants::getTitle(&cell).c_str(), "");
}

TEST(TetradStoreTest, RemoveWellShiftsWellsAndNothingElse) {
  AttributeSet w1, w2, w3, w4;
  {
    AttributeSet set;
    TetradConstants::setNumWells(&set, 3);
    TetradConstants::setWellX(&set, 2, 5.0);
    TetradConstants::setWell(&set, 1, &w1);
    TetradConstants::setWell(&set, 2, &w2);
    TetradConstants::setWell(&set, 3, &w3);
    TetradConstants::removeWell(&set, 1);
    EXPECT_EQ(TetradConstants::getWell(&set, 1), &w2);
    EXPECT_EQ(TetradConstants::getWell(&set, 2), &w3);
    EXPECT_FALSE(set.isDefined("TETRAD_Well3"));
    // Only the well sets move up. The count stays 3 and WellX2 keeps its index, so a caller has to
    // adjust those itself.
    EXPECT_EQ(TetradConstants::getNumWells(&set), 3);
    EXPECT_DOUBLE_EQ(TetradConstants::getWellX(&set, 2), 5.0);
  }
  {
    AttributeSet set;
    TetradConstants::setWell(&set, 1, &w1);
    TetradConstants::setWell(&set, 2, &w2);
    // Well 3 is left out on purpose: shifting stops at the first gap, so well 2 becomes 1 while
    // well 4 keeps its number.
    TetradConstants::setWell(&set, 4, &w4);
    TetradConstants::removeWell(&set, 1);
    EXPECT_EQ(tetradKeys(set), (std::set<std::string>{"TETRAD_Well1", "TETRAD_Well4"}));
    EXPECT_EQ(TetradConstants::getWell(&set, 1), &w2);
    EXPECT_EQ(TetradConstants::getWell(&set, 4), &w4);
  }
  {
    AttributeSet set;
    TetradConstants::setWell(&set, 2, &w2);
    TetradConstants::removeWell(&set, 2);
    EXPECT_TRUE(tetradKeys(set).empty());
    // Removing a well that is not there changes nothing.
    TetradConstants::removeWell(&set, 2);
    EXPECT_TRUE(tetradKeys(set).empty());
  }
  {
    AttributeSet parent;
    AttributeSet set(&parent);
    TetradConstants::setWell(&set, 1, &w1);
    // Well 2 exists only in the parent. Shifting must not pull it down into the child, so the
    // child ends up empty and the parent unchanged.
    TetradConstants::setWell(&parent, 2, &w2);
    TetradConstants::removeWell(&set, 1);
    EXPECT_TRUE(tetradKeys(set).empty());
    EXPECT_EQ(TetradConstants::getWell(&parent, 2), &w2);
  }
}

TEST(TetradStoreTest, InitDropsAValueWithoutStoringOrDeletingIt) {
  ValueConst stored(1.0);
  ValueConst dropped(2.0);
  AttributeSet set;
  TetradConstants::setP(&set, &stored);
  TetradConstants::initP(&set, &dropped);
  EXPECT_EQ(TetradConstants::getP(&set), &stored);
  double out = 0;
  // Reading the dropped value shows it is still intact after init ignored it; its owner remains
  // responsible for it.
  EXPECT_EQ(dropped.getValue(out), 0);
  EXPECT_EQ(out, 2.0);
}

}  // namespace
