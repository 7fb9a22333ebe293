#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nmt/UseSet.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace useset_cases {

struct FakeUse {
  nmt::UseSlot setSlot;
};

// The set as the model uses it (segments of 64 places), one with large
// segments (4,096 places), and one with segments of four places, so that the
// tests below cross many segment boundaries.
using SetTypes =
    ::testing::Types<nmt::UseSet<FakeUse>, nmt::UseSet<FakeUse, 12>, nmt::UseSet<FakeUse, 2>>;

template <class Set>
class UseSetTest : public ::testing::Test {};
TYPED_TEST_SUITE(UseSetTest, SetTypes);

template <class Set>
std::set<const FakeUse*> membersOf(const Set& set) {
  std::set<const FakeUse*> members(set.begin(), set.end());
  EXPECT_EQ(members.size(), set.size()) << "a use is listed twice";
  return members;
}

// Room made in one set and taken by another (as a shell made by an operator
// takes room made before the operator's first change), then given back past
// the uses it came to hold: the set answers exactly as it grows and shrinks
// again, across its directory's sizes, and the set the room came from makes
// room anew.
TYPED_TEST(UseSetTest, RoomTakenFromAnotherSetAndGivenBackKeepsTheSetWhole) {
  using Set = TypeParam;
  std::vector<FakeUse> pool(700);
  for (size_t held : {size_t{0}, size_t{3}, size_t{70}, size_t{300}}) {
    SCOPED_TRACE(held);
    Set spare;
    spare.reserve(600);
    Set set;
    set.takeRoom(spare);
    EXPECT_EQ(spare.capacity(), 0u);
    ASSERT_GE(set.capacity(), 600u);
    std::set<const FakeUse*> twin;
    for (size_t i = 0; i < held; ++i) {
      set.insert(&pool[i]);
      twin.insert(&pool[i]);
    }
    set.releaseSpareRoom();
    EXPECT_GE(set.capacity(), held);
    ASSERT_EQ(membersOf(set), twin);
    for (size_t i = held; i < pool.size(); ++i) {
      ASSERT_TRUE(set.insert(&pool[i]));
      twin.insert(&pool[i]);
    }
    for (size_t i = 0; i < pool.size(); i += 2) {
      ASSERT_TRUE(set.erase(&pool[i]));
      twin.erase(&pool[i]);
    }
    ASSERT_EQ(membersOf(set), twin);
    for (const FakeUse& use : pool) ASSERT_EQ(set.contains(&use), twin.count(&use) == 1);
    spare.reserve(100);
    EXPECT_GE(spare.capacity(), 100u);
  }
}

// Most uses leave a large set that has room made for more: giving back the
// spare room keeps the free places asked for (room made ahead for uses still
// to come), no more segments than those and the uses fill, and every use.
// Inserting into the kept room then needs no growth.
TYPED_TEST(UseSetTest, SpareRoomGoesWhileTheRoomAskedForStays) {
  using Set = TypeParam;
  for (const size_t keepFree : {size_t{0}, size_t{1}, size_t{70}, size_t{5000}}) {
    SCOPED_TRACE(keepFree);
    std::vector<FakeUse> pool(20000);
    Set set;
    std::set<const FakeUse*> twin;
    for (size_t i = 0; i < 12000; ++i) {
      set.insert(&pool[i]);
      twin.insert(&pool[i]);
    }
    set.makeRoom(keepFree);
    const size_t before = set.capacity();
    std::vector<FakeUse*> leaving;
    for (size_t i = 0; i < 12000; i += 4) {
      for (size_t k = i; k < i + 3; ++k) leaving.push_back(&pool[k]);
    }
    set.eraseAll(leaving);
    for (const FakeUse* use : leaving) twin.erase(use);
    set.releaseSpareRoom(keepFree);
    ASSERT_EQ(membersOf(set), twin);
    EXPECT_GE(set.capacity(), set.size() + keepFree);
    EXPECT_LT(set.capacity(), before);
    // Past the first segment, no more whole segments than needed stay.
    const size_t full = std::max<size_t>(set.size() + keepFree, 1);
    const size_t segmentPlaces = Set::kSegmentPlaces;
    if (set.capacity() > segmentPlaces) {
      EXPECT_LT(set.capacity() - full, segmentPlaces);
    }
    const size_t kept = set.capacity();
    for (size_t i = 12000; i < 12000 + keepFree && i < pool.size(); ++i) {
      ASSERT_TRUE(set.insert(&pool[i]));
      twin.insert(&pool[i]);
    }
    EXPECT_EQ(set.capacity(), kept);
    ASSERT_EQ(membersOf(set), twin);
    for (const FakeUse& use : pool) ASSERT_EQ(set.contains(&use), twin.count(&use) == 1);
  }
}

// Against a plain set: random inserts, removals and moves among three sets,
// which share the uses, so that a use a set has held may be anywhere. A
// removal moves the last use into the gap, so every use's slot must follow.
TYPED_TEST(UseSetTest, AnswersAsAPlainSetThroughRandomMovesAndRemovals) {
  using Set = TypeParam;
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
TYPED_TEST(UseSetTest, UseHeldByTwoSetsIsFoundInEach) {
  using Set = TypeParam;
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
  EXPECT_EQ(pool[1].setSlot.index, 0u);
}

// A stray that sits in its second set at the very place its slot names in
// the first: the second set must not take the slot for its own, neither when
// the stray leaves nor when another removal moves it.
TYPED_TEST(UseSetTest, StrayAtThePlaceItsSlotNamesElsewhereLeavesTheSlotAlone) {
  using Set = TypeParam;
  std::vector<FakeUse> pool(6);
  Set first, second;
  for (int i = 0; i < 4; ++i) first.insert(&pool[i]);
  second.insert(&pool[4]);
  ASSERT_TRUE(second.insert(&pool[1]));  // place 1 here, slot 1 in first
  second.insert(&pool[5]);
  EXPECT_EQ(pool[1].setSlot.index, 1u);
  // Moves pool[5] into place 0 and pool[1] stays: no slot of first changes.
  ASSERT_TRUE(second.erase(&pool[4]));
  ASSERT_TRUE(second.erase(&pool[1]));
  EXPECT_EQ(pool[1].setSlot.index, 1u) << "the first set's slot was taken";
  EXPECT_EQ(membersOf(second), (std::set<const FakeUse*>{&pool[5]}));
  EXPECT_TRUE(first.contains(&pool[1]));
  ASSERT_TRUE(first.erase(&pool[1]));
  EXPECT_EQ(membersOf(first), (std::set<const FakeUse*>{&pool[0], &pool[2], &pool[3]}));
  for (int i : {0, 2, 3}) ASSERT_TRUE(first.erase(&pool[i]));
  EXPECT_TRUE(first.empty());

  // The same through clear and drain: the stray's slot stays the first set's.
  Set third;
  first.insert(&pool[0]);
  first.insert(&pool[1]);
  third.insert(&pool[2]);
  ASSERT_TRUE(third.insert(&pool[1]));  // place 1 here, slot 1 in first
  third.drain([](FakeUse*) {});
  EXPECT_EQ(pool[1].setSlot.index, 1u);
  EXPECT_TRUE(first.contains(&pool[1]));
  EXPECT_FALSE(third.contains(&pool[1]));
}

// A slot naming a place where the set does not list the use (left by a set
// freed while it held the use) is not membership.
TYPED_TEST(UseSetTest, SlotLeftFromAFreedSetIsNotMembership) {
  using Set = TypeParam;
  std::vector<FakeUse> pool(3);
  Set set;
  set.insert(&pool[0]);
  pool[1].setSlot = nmt::UseSlot{0};
  pool[2].setSlot = nmt::UseSlot{7};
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

// One of two identical worlds: a set, a second set that shares some of its
// uses, and the uses. Removing in one batch in one world and one by one in
// the other must leave both worlds alike: the same lists in the same order,
// the same slots, the same answers.
template <class Set>
struct WorldOf {
  std::vector<FakeUse> pool;
  Set set;
  Set other;

  explicit WorldOf(size_t n) : pool(n) {}

  std::vector<FakeUse*> pick(const std::vector<size_t>& indices) {
    std::vector<FakeUse*> uses;
    for (size_t i : indices) uses.push_back(&pool[i]);
    return uses;
  }

  // The list as indices into pool.
  std::vector<long> order(const Set& s) const {
    std::vector<long> indices;
    for (const FakeUse* use : s) indices.push_back(use - pool.data());
    return indices;
  }

  // Each use's slot as (which set lists it at the slot's place: 0 none, 1
  // set, 2 other, 3 neither; index).
  std::vector<std::pair<int, uint32_t>> slots() const {
    const std::vector<long> inSet = order(set);
    const std::vector<long> inOther = order(other);
    std::vector<std::pair<int, uint32_t>> all;
    for (const FakeUse& use : pool) {
      const uint32_t index = use.setSlot.index;
      const long self = &use - pool.data();
      const int which = index == nmt::UseSlot::kNone                       ? 0
                        : index < inSet.size() && inSet[index] == self     ? 1
                        : index < inOther.size() && inOther[index] == self ? 2
                                                                           : 3;
      all.emplace_back(which, index);
    }
    return all;
  }
};

// Random sets whose order was scrambled by removals, batches with uses
// listed twice, uses not in the set and uses of the other set; with some
// uses of the other set also listed in this one (a damaged file holding a use
// twice), so that the batch meets strays.
TYPED_TEST(UseSetTest, BatchRemovalMatchesRemovalsOneByOne) {
  using World = WorldOf<TypeParam>;
  struct Case {
    const char* name;
    size_t uses;
    int strays;         // uses of other also put in set
    double batchShare;  // of the pool, picked for the batch with repeats
    bool tailOnly;      // the batch takes only the last uses listed
    int heldElsewhere;  // uses of set also put in other
  };
  const Case cases[] = {
      {"small sets", 6, 0, 0.5, false, 0},           {"a half", 400, 0, 0.5, false, 0},
      {"nearly all", 400, 0, 1.5, false, 0},         {"few of many", 2000, 0, 0.01, false, 0},
      {"only the tail", 300, 0, 0.2, true, 0},       {"with strays", 300, 5, 0.5, false, 0},
      {"held elsewhere too", 300, 0, 0.5, false, 8},
  };
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      std::vector<size_t> indices(c.uses);
      for (size_t i = 0; i < c.uses; ++i) indices[i] = i;
      std::shuffle(indices.begin(), indices.end(), rng);
      // The first tenth goes to the other set, the rest to set; then a few
      // removals and re-insertions scramble the order and the strays join.
      const size_t split = c.uses / 10;
      std::vector<size_t> scramble;
      std::uniform_int_distribution<size_t> any(0, c.uses - 1);
      for (size_t i = 0; i < c.uses / 3; ++i) scramble.push_back(any(rng));
      std::vector<size_t> batch;
      const auto batchSize = static_cast<size_t>(c.batchShare * static_cast<double>(c.uses));
      for (size_t i = 0; i < batchSize; ++i) batch.push_back(any(rng));

      World batched(c.uses), single(c.uses);
      for (World* w : {&batched, &single}) {
        for (size_t i = 0; i < c.uses; ++i) {
          FakeUse* use = &w->pool[indices[i]];
          (i < split ? w->other : w->set).insert(use);
        }
        for (size_t i : scramble) {
          if (w->set.erase(&w->pool[i])) w->set.insert(&w->pool[i]);
        }
        for (int k = 0; k < c.strays && static_cast<size_t>(k) < split; ++k)
          w->set.insert(&w->pool[indices[k]]);
        for (int k = 0; k < c.heldElsewhere; ++k) w->other.insert(&w->pool[indices[split + k]]);
      }
      if (c.tailOnly) {
        batch.clear();
        const std::vector<long> listed = batched.order(batched.set);
        for (size_t i = listed.size() - listed.size() / 4; i < listed.size(); ++i)
          batch.push_back(static_cast<size_t>(listed[i]));
        std::shuffle(batch.begin(), batch.end(), rng);
      }
      ASSERT_EQ(batched.order(batched.set), single.order(single.set));

      batched.set.eraseAll(batched.pick(batch));
      for (FakeUse* use : single.pick(batch)) single.set.erase(use);

      EXPECT_EQ(batched.order(batched.set), single.order(single.set));
      EXPECT_EQ(batched.order(batched.other), single.order(single.other));
      EXPECT_EQ(batched.slots(), single.slots());
      for (size_t i = 0; i < c.uses; ++i) {
        ASSERT_EQ(batched.set.contains(&batched.pool[i]), single.set.contains(&single.pool[i]));
        ASSERT_EQ(batched.other.contains(&batched.pool[i]), single.other.contains(&single.pool[i]));
      }
      // Both stay usable: the rest can still be removed one by one.
      for (FakeUse& use : batched.pool) batched.set.erase(&use);
      EXPECT_TRUE(batched.set.empty());
    }
  }
}

// The quick insert of a free use (insertFree) against insert: it takes a use
// exactly where insert would put it, and refuses, with nothing changed, a
// use that a set holds or held by its slot, a full set (whose growth is
// insert's to make) and a set holding a stray, so that insert then answers
// as it always did.
TYPED_TEST(UseSetTest, QuickInsertOfAFreeUseMatchesInsertOrRefuses) {
  using World = WorldOf<TypeParam>;
  struct Case {
    const char* name;
    size_t inSet;
    long use;          // pool index of the use to add; -1: the last of the pool
    bool setHasStray;  // a use of other also put in set
    bool full;         // set without room for one more
    bool taken;
  };
  // Pool: inSet uses in set, 3 in other, one free use last.
  const Case cases[] = {
      {"free use, empty set", 0, -1, false, false, true},
      {"free use, room left", 5, -1, false, false, true},
      {"free use, full set", 4, -1, false, true, false},
      {"free use, set with a stray", 5, -1, true, false, false},
      {"use held here", 5, 2, false, false, false},
      {"use held by the other set", 5, 6, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t n = c.inSet + 4;
    World quick(n), plain(n);
    for (World* w : {&quick, &plain}) {
      for (size_t i = 0; i < c.inSet; ++i) w->set.insert(&w->pool[i]);
      for (size_t i = c.inSet; i < c.inSet + 3; ++i) w->other.insert(&w->pool[i]);
      if (c.setHasStray) w->set.insert(&w->pool[c.inSet]);
      if (!c.full) w->set.makeRoom(1);
    }
    if (c.full) {
      ASSERT_EQ(quick.set.size(), quick.set.capacity());
    }
    const size_t use = c.use < 0 ? n - 1 : static_cast<size_t>(c.use);
    const std::vector<long> before = quick.order(quick.set);
    const auto slotsBefore = quick.slots();
    ASSERT_EQ(quick.set.insertFree(&quick.pool[use]), c.taken);
    if (!c.taken) {
      EXPECT_EQ(quick.order(quick.set), before);
      EXPECT_EQ(quick.slots(), slotsBefore);
      continue;
    }
    ASSERT_TRUE(plain.set.insert(&plain.pool[use]));
    EXPECT_EQ(quick.order(quick.set), plain.order(plain.set));
    EXPECT_EQ(quick.slots(), plain.slots());
    EXPECT_TRUE(quick.set.contains(&quick.pool[use]));
  }
}

// Joining other onto the end of set in one pass (appendFrom) against other
// drained into set use by use: the same list and the same slots, each use of
// other handed over once, in order. Sets whose order removals scrambled, of
// sizes that cross segment ends; a pair where either set holds a stray, or
// set has no room made for other, is refused with nothing changed (the
// caller then goes use by use).
TYPED_TEST(UseSetTest, JoiningInOnePassMatchesMovingUseByUse) {
  using World = WorldOf<TypeParam>;
  struct Case {
    const char* name;
    size_t inSet;
    size_t inOther;
    int strayInSet;    // uses of other also put in set
    int strayInOther;  // uses of set also put in other
    bool room;         // room made in set for other's uses first
    bool joined;       // appendFrom takes them
  };
  const Case cases[] = {
      {"both empty", 0, 0, 0, 0, true, true},
      {"into an empty set", 0, 9, 0, 0, true, true},
      {"from an empty set", 9, 0, 0, 0, true, true},
      {"a few into many", 130, 3, 0, 0, true, true},
      {"many into a few", 3, 130, 0, 0, true, true},
      {"many into many", 300, 260, 0, 0, true, true},
      {"a stray in set", 40, 20, 1, 0, true, false},
      {"a stray in other", 40, 20, 0, 1, true, false},
      {"no room made", 4, 70, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t n = c.inSet + c.inOther;
    std::mt19937 rng(7);
    std::vector<size_t> scramble;
    if (n != 0) {
      std::uniform_int_distribution<size_t> any(0, n - 1);
      for (size_t i = 0; i < n / 2; ++i) scramble.push_back(any(rng));
    }
    World fast(n), slow(n);
    for (World* w : {&fast, &slow}) {
      for (size_t i = 0; i < n; ++i) (i < c.inSet ? w->set : w->other).insert(&w->pool[i]);
      for (size_t i : scramble) {
        for (auto* s : {&w->set, &w->other}) {
          if (s->erase(&w->pool[i])) s->insert(&w->pool[i]);
        }
      }
      for (int k = 0; k < c.strayInSet; ++k) w->set.insert(&w->pool[c.inSet + k]);
      for (int k = 0; k < c.strayInOther; ++k) w->other.insert(&w->pool[k]);
      if (c.room) w->set.makeRoom(w->other.size());
    }
    const std::vector<long> setBefore = fast.order(fast.set);
    const std::vector<long> otherBefore = fast.order(fast.other);
    const auto slotsBefore = fast.slots();

    std::vector<long> handed;
    std::vector<long> requested;
    const bool joined = fast.set.appendFrom(
        fast.other,
        [&](FakeUse* use) {
          handed.push_back(use - fast.pool.data());
          EXPECT_EQ(use->setSlot.index, fast.set.size() + handed.size() - 1);
        },
        [&](const FakeUse* use) { requested.push_back(use - fast.pool.data()); });
    ASSERT_EQ(joined, c.joined);
    if (!joined) {
      EXPECT_EQ(fast.order(fast.set), setBefore);
      EXPECT_EQ(fast.order(fast.other), otherBefore);
      EXPECT_EQ(fast.slots(), slotsBefore);
      EXPECT_TRUE(handed.empty());
      continue;
    }
    EXPECT_EQ(handed, otherBefore);
    for (long use : requested) {
      EXPECT_NE(std::find(otherBefore.begin(), otherBefore.end(), use), otherBefore.end());
    }
    slow.other.drain([&](FakeUse* use) { slow.set.insert(use); });
    EXPECT_EQ(fast.order(fast.set), slow.order(slow.set));
    EXPECT_TRUE(fast.other.empty());
    EXPECT_EQ(fast.slots(), slow.slots());
    for (size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(fast.set.contains(&fast.pool[i]));
      ASSERT_FALSE(fast.other.contains(&fast.pool[i]));
    }
    // Both stay usable: set gives the uses up one by one, other takes them.
    for (FakeUse& use : fast.pool) ASSERT_TRUE(fast.set.erase(&use));
    EXPECT_TRUE(fast.set.empty());
    if (n != 0) {
      ASSERT_TRUE(fast.other.insert(&fast.pool[0]));
      EXPECT_EQ(fast.pool[0].setSlot.index, 0u);
    }
  }
}

// Sets with segments of one place and of four, so that a few uses cross many
// segment boundaries and directory growths.
using SmallSegmentTypes = ::testing::Types<nmt::UseSet<FakeUse, 0>, nmt::UseSet<FakeUse, 2>>;

template <class Set>
class UseSetSegmentTest : public ::testing::Test {};
TYPED_TEST_SUITE(UseSetSegmentTest, SmallSegmentTypes);

// The set's list, walked, equals model; every listed use's slot names its
// place; the other uses of pool are not members.
template <class Set>
void expectListed(const Set& set, const std::vector<FakeUse*>& model, std::vector<FakeUse>& pool) {
  EXPECT_EQ(std::vector<FakeUse*>(set.begin(), set.end()), model);
  ASSERT_EQ(set.size(), model.size());
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(model[i]->setSlot.index, i);
  }
  for (FakeUse& use : pool) {
    const bool listed = std::find(model.begin(), model.end(), &use) != model.end();
    EXPECT_EQ(set.contains(&use), listed);
  }
}

// Filling up to and past segment ends, removals that move the last use from
// a later segment into a gap in an earlier one (and from within one
// segment), room reserved ahead, and a set emptied by clear or drain and
// filled again with other uses: each step against a plain list in which a
// removal moves the last use into the gap.
TYPED_TEST(UseSetSegmentTest, ListAndSlotsStayExactAcrossSegments) {
  using Set = TypeParam;
  struct Case {
    const char* name;
    size_t reserved;             // reserve before filling (0: none)
    size_t fill;                 // uses inserted
    std::vector<long> removals;  // places in the list at each removal; -1 the last
    bool drain;                  // empty by drain, else by clear
    size_t refill;               // uses of a second batch inserted after emptying
  };
  const Case cases[] = {
      {"one use", 0, 1, {0}, false, 1},
      {"one segment exactly", 0, 4, {0, -1}, false, 4},
      {"one past a segment", 0, 5, {0}, true, 5},
      {"removals from the front", 0, 9, {0, 0, 0, 0, 0}, false, 9},
      {"removals at the end", 0, 17, {-1, -1, -1, -1, -1}, true, 3},
      {"gaps in the first segment", 0, 33, {1, 2, 3, 0, 4, 1}, false, 40},
      {"reserved exactly", 17, 17, {16, 3, 8}, true, 17},
      {"reserved less", 6, 21, {5, 19, 0}, false, 2},
      {"reserved more", 40, 12, {11, 0, 4}, true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FakeUse> pool(c.fill + c.refill);
    Set set;
    std::vector<FakeUse*> model;
    if (c.reserved != 0) set.reserve(c.reserved);
    for (size_t i = 0; i < c.fill; ++i) {
      ASSERT_TRUE(set.insert(&pool[i]));
      model.push_back(&pool[i]);
    }
    expectListed(set, model, pool);
    for (long place : c.removals) {
      const size_t at = place < 0 ? model.size() - 1 : static_cast<size_t>(place);
      ASSERT_LT(at, model.size());
      FakeUse* gone = model[at];
      ASSERT_TRUE(set.erase(gone));
      model[at] = model.back();
      model.pop_back();
      EXPECT_EQ(gone->setSlot.index, nmt::UseSlot::kNone);
      expectListed(set, model, pool);
    }
    // A reserve for fewer uses than are held changes nothing.
    set.reserve(model.size() / 2);
    expectListed(set, model, pool);

    std::vector<FakeUse*> taken;
    if (c.drain) {
      set.drain([&](FakeUse* use) {
        EXPECT_EQ(use->setSlot.index, nmt::UseSlot::kNone)
            << "handed over before its slot was cleared";
        taken.push_back(use);
      });
      EXPECT_EQ(taken, model);
    } else {
      set.clear();
    }
    for (FakeUse* use : model) EXPECT_EQ(use->setSlot.index, nmt::UseSlot::kNone);
    model.clear();
    expectListed(set, model, pool);
    for (size_t i = c.fill; i < c.fill + c.refill; ++i) {
      ASSERT_TRUE(set.insert(&pool[i]));
      model.push_back(&pool[i]);
    }
    expectListed(set, model, pool);
  }
}

}  // namespace useset_cases
