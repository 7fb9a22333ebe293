/*
 * Checks parameters kept in AttributeSet objects under text keys, as read and written through the
 * static ToughConstants calls and the paramstore templates. Reads fall back to the parent set,
 * while writes and removals touch the given set alone, so the tests pair a get with ownKeys or
 * isDefined to tell where an entry lives. Indexed parameters build their key from a text and an
 * int, and removing one moves later entries down. Pointer entries are either held or, when passed
 * through give, owned by the set, which decides what a clone shares and what it copies.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "params/ToughConstants.h"

namespace {

// A value kind of the tests' own: the store only holds value pointers.
class TestValue final : public Value {
 public:
  explicit TestValue(double c) : c_(c) {}
  // The overloads with coordinates drop them and end in the one-argument form, so the value is the
  // same at every point.
  int getValue(double, double, double, double& out) const override { return getValue(out); }
  int getValue(double, double, double& out) const override { return getValue(out); }
  int getValue(double, double& out) const override { return getValue(out); }
  int getValue(double& out) const override {
    out = scaled(c_);
    return 0;
  }
  // The copy comes from new, so whoever receives it has to delete it.
  Value* cloneValue() const override { return new TestValue(c_); }
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream&) override {}
  const char* className() const override { return "class TestValue"; }

 private:
  double c_;
};

// Walks the set's own buffer, so entries visible only through a parent are left out. The sorted
// result makes comparisons independent of storage order.
std::set<std::string> ownKeys(const AttributeSet& set) {
  std::set<std::string> keys;
  set.buffer().forEach([&](const util_String& name, Attribute*) { keys.insert(name.c_str()); });
  return keys;
}

// The index is appended without a separator, so KEY_F1 with index 1 gives TOUGH_F11. INT_MIN takes
// 11 characters with its sign, the longest an int can need.
TEST(IndexedKeyTest, IndexFollowsTheKeyTextInDecimal) {
  struct Case {
    const char* text;
    int index;
    const char* key;
  } cases[] = {
      {ToughConstants::KEY_VOL, 0, "TOUGH_VOL0"},
      {ToughConstants::KEY_Well, 12, "TOUGH_Well12"},
      {ToughConstants::KEY_PAR, -1, "TOUGH_PAR-1"},
      {ToughConstants::KEY_F1, 1, "TOUGH_F11"},
      {ToughConstants::KEY_WellCellThick, INT_MIN, "TOUGH_WellCellThick-2147483648"},
      {ToughConstants::KEY_WellCellThick, INT_MAX, "TOUGH_WellCellThick2147483647"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(paramstore::IndexedKey(c.text, c.index).c_str(), c.key) << c.key;
  }
}

TEST(IndexedKeyTest, TextThatCannotFitIsRefusedNotOverrun) {
  // 21 bytes of text leave 10 for the index: the smallest int needs 11.
  EXPECT_THROW(paramstore::IndexedKey("TETRAD_WellCellThickX", INT_MIN), std::length_error);
  // 21 characters of text and nine digits make 30, within the 31 available.
  EXPECT_STREQ(paramstore::IndexedKey("TETRAD_WellCellThickX", 999999999).c_str(),
               "TETRAD_WellCellThickX999999999");
  // Here the text alone is too long, before any digit is added.
  EXPECT_THROW(paramstore::IndexedKey(std::string(40, 'K').c_str(), 0), std::length_error);
}

TEST(ToughStoreTest, GetFollowsTheParentChainAndInitGivesTheChildItsOwnEntry) {
  AttributeSet parent;
  AttributeSet child(&parent);
  ToughConstants::setPOR(&parent, 0.25);
  EXPECT_DOUBLE_EQ(ToughConstants::getPOR(&child), 0.25);
  // isDefined ignores the parent, although the get above found 0.25 there.
  EXPECT_FALSE(child.isDefined(ToughConstants::KEY_POR));

  // init writes when the set has no entry of its own; the parent's value does not count as one.
  // The second init below therefore changes nothing.
  ToughConstants::initPOR(&child, 0.5);
  EXPECT_DOUBLE_EQ(ToughConstants::getPOR(&child), 0.5);
  EXPECT_DOUBLE_EQ(ToughConstants::getPOR(&parent), 0.25);

  ToughConstants::initPOR(&child, 0.75);
  EXPECT_DOUBLE_EQ(ToughConstants::getPOR(&child), 0.5);

  ToughConstants::setPERMX(&child, 1.0);
  ToughConstants::setPERMX(&child, 2.0);
  EXPECT_DOUBLE_EQ(ToughConstants::getPERMX(&child), 2.0);
  EXPECT_EQ(ownKeys(child), (std::set<std::string>{"TOUGH_POR", "TOUGH_PERMX"}));
  EXPECT_FALSE(parent.isDefined(ToughConstants::KEY_PERMX));
}

// A get alone cannot tell an absent number from a stored zero.
TEST(ToughStoreTest, AbsentKeysReadAsNeutralValues) {
  AttributeSet set;
  EXPECT_STREQ(ToughConstants::getTITLE(&set).c_str(), "");
  EXPECT_EQ(ToughConstants::getNAD(&set), 0);
  EXPECT_EQ(ToughConstants::getDROK(&set), 0.0);
  EXPECT_EQ(ToughConstants::getPMX(&set), nullptr);
  EXPECT_EQ(ToughConstants::getMaterial(&set), nullptr);
}

// The stored kind has to be checked before the entry is used: treating the double as a set would
// hand the caller a bad pointer.
TEST(ToughStoreTest, AKeyHoldingAnotherKindReadsAsAbsent) {
  // Generic attribute code can put any kind under a parameter's key.
  AttributeSet set;
  set.addDouble(util_String(ToughConstants::KEY_TITLE), 3.0);
  set.addDouble(util_String(ToughConstants::KEY_Material), 3.0);
  EXPECT_STREQ(ToughConstants::getTITLE(&set).c_str(), "");
  EXPECT_EQ(ToughConstants::getMaterial(&set), nullptr);
}

TEST(ToughStoreTest, ANullSetIsRefused) {
  EXPECT_THROW(ToughConstants::getPOR(nullptr), std::invalid_argument);
  EXPECT_THROW(ToughConstants::setTITLE(nullptr, util_String("t")), std::invalid_argument);
  EXPECT_THROW(ToughConstants::removeWell(nullptr, 0), std::invalid_argument);
}

// Both values live on the stack, so a set that deleted the pointer it replaces would corrupt
// memory here.
TEST(ToughStoreTest, PointerValuesAreHeldNotOwned) {
  TestValue first(1.0);
  TestValue second(2.0);
  AttributeSet set;
  ToughConstants::setPMX(&set, &first);
  ToughConstants::setPMX(&set, &second);
  EXPECT_EQ(ToughConstants::getPMX(&set), &second);
  double out = 0;
  EXPECT_EQ(first.getValue(out), 0);  // still intact
  EXPECT_EQ(out, 1.0);

  ToughConstants::initPMX(&set, &first);
  EXPECT_EQ(ToughConstants::getPMX(&set), &second);
}

TEST(ToughStoreTest, IndexedEntriesUseTheirOwnKeys) {
  AttributeSet set;
  ToughConstants::setVOL(&set, 0, 5.0);
  ToughConstants::setPAR(&set, -1, 7.0);
  AttributeSet well;
  ToughConstants::setWell(&set, 12, &well);
  EXPECT_EQ(ownKeys(set), (std::set<std::string>{"TOUGH_VOL0", "TOUGH_PAR-1", "TOUGH_Well12"}));
  EXPECT_DOUBLE_EQ(ToughConstants::getVOL(&set, 0), 5.0);
  EXPECT_DOUBLE_EQ(ToughConstants::getPAR(&set, -1), 7.0);
  EXPECT_EQ(ToughConstants::getWell(&set, 12), &well);
}

// Removal deletes one entry, then moves each following one down until the first missing index.
// With wells 1, 2 and 4, removing 1 moves 2 to 1, finds no 3 and stops, so 4 keeps its place.
TEST(ToughStoreTest, RemovalShiftsTheUnbrokenRunDown) {
  struct Case {
    const char* name;
    std::set<int> wells;       // indices present before
    int removed;               // index removed
    std::map<int, int> after;  // index -> former index of the set it points to
  };
  const Case cases[] = {
      {"run 1 2 3", {1, 2, 3}, 1, {{1, 2}, {2, 3}}},
      {"gap before 4", {1, 2, 4}, 1, {{1, 2}, {4, 4}}},
      {"single entry", {2}, 2, {}},
      {"no entries", {}, 2, {}},
      {"index 0 with run", {0, 1}, 0, {{0, 1}}},
      {"negative index", {-2, -1, 0}, -2, {{-2, -1}, {-1, 0}}},
  };
  for (const Case& c : cases) {
    AttributeSet owned[8];
    // The shift by 3 lets negative indices address the array: -2 to 4 use slots 1 to 7. A new case
    // must stay within -3 to 4.
    auto setOf = [&](int i) { return &owned[i + 3]; };
    AttributeSet set;
    for (int i : c.wells) ToughConstants::setWell(&set, i, setOf(i));
    ToughConstants::setSource(&set, 1, setOf(1));
    ToughConstants::setSource(&set, 2, setOf(2));
    ToughConstants::removeWell(&set, c.removed);
    std::set<std::string> expectedKeys{"TOUGH_Source1", "TOUGH_Source2"};
    for (auto [index, former] : c.after) {
      expectedKeys.insert("TOUGH_Well" + std::to_string(index));
      EXPECT_EQ(ToughConstants::getWell(&set, index), setOf(former)) << c.name;
    }
    // Comparing all keys also catches a leftover at the end of the run, such as TOUGH_Well3 in the
    // first case, which the gets above would miss.
    EXPECT_EQ(ownKeys(set), expectedKeys) << c.name;
  }
}

TEST(ToughStoreTest, RemoveSourceLeavesWellsAndRemoveWellLeavesSources) {
  AttributeSet a, b, c;
  AttributeSet set;
  ToughConstants::setSource(&set, 1, &a);
  ToughConstants::setSource(&set, 2, &b);
  ToughConstants::setWell(&set, 1, &c);
  ToughConstants::setWell(&set, 2, &a);
  ToughConstants::removeSource(&set, 1);
  EXPECT_EQ(ownKeys(set), (std::set<std::string>{"TOUGH_Source1", "TOUGH_Well1", "TOUGH_Well2"}));
  EXPECT_EQ(ToughConstants::getSource(&set, 1), &b);
  // Index 2 ends its run, so nothing moves down.
  ToughConstants::removeWell(&set, 2);
  EXPECT_EQ(ownKeys(set), (std::set<std::string>{"TOUGH_Source1", "TOUGH_Well1"}));
  EXPECT_EQ(ToughConstants::getSource(&set, 1), &b);
}

// A get on the set would find the parent's well 2. If removal looked ahead that way, it would
// store former2 in the child as well 1.
TEST(ToughStoreTest, RemovalMovesOnlyTheSetsOwnEntries) {
  AttributeSet former1, former2;
  AttributeSet parent;
  AttributeSet set(&parent);
  ToughConstants::setWell(&set, 1, &former1);
  ToughConstants::setWell(&parent, 2, &former2);
  ToughConstants::removeWell(&set, 1);
  EXPECT_TRUE(ownKeys(set).empty());
  EXPECT_EQ(ToughConstants::getWell(&parent, 2), &former2);
}

// Looking for the entry after INT_MAX would overflow a signed int, so the run has to stop there.
TEST(ToughStoreTest, RemovalAtTheLargestIndexEndsTheRun) {
  AttributeSet a;
  AttributeSet set;
  ToughConstants::setWell(&set, INT_MAX - 1, &a);
  ToughConstants::setWell(&set, INT_MAX, &a);
  ToughConstants::removeWell(&set, INT_MAX - 1);
  EXPECT_EQ(ownKeys(set), (std::set<std::string>{"TOUGH_Well2147483646"}));
  // The entry at INT_MAX has already moved down, so this removes nothing.
  ToughConstants::removeWell(&set, INT_MAX);
  EXPECT_EQ(ownKeys(set).size(), 1u);
}

TEST(ToughStoreTest, ACloneCopiesTheValuesItsSetOwnsAndHoldsTheOthers) {
  TestValue value(4.0);
  AttributeSet set;
  ToughConstants::setPMX(&set, &value);
  paramstore::give<paramstore::Kind::Value>(&set, "TOUGH_OWNED", std::make_unique<TestValue>(5.0));
  std::unique_ptr<AttributeSet> copy(set.cloneAttributes());
  EXPECT_EQ(ToughConstants::getPMX(copy.get()), &value) << "a held value is held by the clone";
  Value* copied = paramstore::get<paramstore::Kind::Value>(copy.get(), "TOUGH_OWNED");
  ASSERT_NE(copied, nullptr);
  // The two sets need separate objects, since each deletes the value it owns; a shared pointer
  // would be deleted twice.
  EXPECT_NE(copied, paramstore::get<paramstore::Kind::Value>(&set, "TOUGH_OWNED"));
  double out = 0;
  EXPECT_EQ(copied->getValue(out), 0);
  EXPECT_EQ(out, 5.0);
  // The copied value is the copy's own and goes with it.
}

}  // namespace
