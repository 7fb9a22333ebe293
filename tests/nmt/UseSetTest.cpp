#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "nmt/UseSet.h"

namespace {

struct FakeUse {
  nmt::UseSlot setSlot;
};

using Set = nmt::UseSet<FakeUse>;

std::set<const FakeUse*> membersOf(const Set& set) {
  std::set<const FakeUse*> members(set.begin(), set.end());
  EXPECT_EQ(members.size(), set.size()) << "a use is listed twice";
  return members;
}

// Against a plain set: random inserts, removals and moves among three sets,
// which share the uses, so that a use a set has held may be anywhere. A
// removal moves the last use into the gap, so every use's slot must follow.
TEST(UseSet, AnswersAsAPlainSetThroughRandomMovesAndRemovals) {
  std::vector<FakeUse> pool(300);
  std::mt19937 rng(7);
  std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> which(0, 2);
  Set sets[3];
  std::set<const FakeUse*> twins[3];
  for (int step = 0; step < 20000; ++step) {
    SCOPED_TRACE(step);
    FakeUse* use = &pool[pick(rng)];
    const int s = which(rng);
    const int action = which(rng);
    if (action == 0) {
      ASSERT_EQ(sets[s].erase(use), twins[s].erase(use) == 1);
    } else {
      // A move: out of whichever set holds it, then in.
      for (int t = 0; t < 3; ++t) {
        if (t != s && sets[t].erase(use)) twins[t].erase(use);
      }
      ASSERT_EQ(sets[s].insert(use), twins[s].insert(use).second);
    }
    if (step % 97 == 0) {
      for (int t = 0; t < 3; ++t) {
        ASSERT_EQ(membersOf(sets[t]), twins[t]);
        for (const FakeUse& other : pool)
          ASSERT_EQ(sets[t].contains(&other), twins[t].count(&other) != 0);
      }
    }
    if (step == 10000) {
      // Draining one set into another leaves its uses free to take the slots there.
      sets[1].drain([&](FakeUse* u) { sets[0].insert(u); });
      twins[0].insert(twins[1].begin(), twins[1].end());
      twins[1].clear();
      sets[2].clear();
      twins[2].clear();
    }
  }
}

// A use added to a second set while the first still holds it (a damaged file
// listing it twice) is held by both until each lets it go.
TEST(UseSet, UseHeldByTwoSetsIsFoundInEach) {
  std::vector<FakeUse> pool(4);
  Set first, second;
  for (FakeUse& u : pool) first.insert(&u);
  ASSERT_TRUE(second.insert(&pool[1]));
  ASSERT_TRUE(second.insert(&pool[2]));
  EXPECT_FALSE(second.insert(&pool[1])) << "a stray is found again";
  EXPECT_TRUE(first.contains(&pool[1]));
  EXPECT_TRUE(second.contains(&pool[1]));
  EXPECT_FALSE(second.contains(&pool[0]));

  ASSERT_TRUE(first.erase(&pool[1]));
  EXPECT_TRUE(second.contains(&pool[1]));
  EXPECT_EQ(membersOf(first), (std::set<const FakeUse*>{&pool[0], &pool[2], &pool[3]}));

  ASSERT_TRUE(second.erase(&pool[2]));
  EXPECT_FALSE(second.contains(&pool[2]));
  EXPECT_TRUE(first.contains(&pool[2])) << "the other holder keeps it";
  EXPECT_EQ(membersOf(second), (std::set<const FakeUse*>{&pool[1]}));
  ASSERT_TRUE(second.erase(&pool[1]));
  EXPECT_TRUE(second.empty());

  // Once free, a use takes a slot in the next set that adds it.
  Set third;
  ASSERT_TRUE(third.insert(&pool[1]));
  EXPECT_EQ(pool[1].setSlot.set, &third);
}

// A slot naming a set that does not list the use there (left by a set freed
// while it held the use, whose address a new set took) is not membership.
TEST(UseSet, SlotLeftFromAFreedSetIsNotMembership) {
  std::vector<FakeUse> pool(3);
  Set set;
  set.insert(&pool[0]);
  pool[1].setSlot = nmt::UseSlot{&set, 0};
  pool[2].setSlot = nmt::UseSlot{&set, 7};
  EXPECT_FALSE(set.contains(&pool[1]));
  EXPECT_FALSE(set.erase(&pool[2]));
  EXPECT_EQ(set.size(), 1u);
  ASSERT_TRUE(set.insert(&pool[1]));
  ASSERT_TRUE(set.insert(&pool[2]));
  ASSERT_TRUE(set.erase(&pool[0]));
  EXPECT_EQ(membersOf(set), (std::set<const FakeUse*>{&pool[1], &pool[2]}));
  EXPECT_TRUE(set.contains(&pool[1]));
  EXPECT_TRUE(set.contains(&pool[2]));
}

}  // namespace
