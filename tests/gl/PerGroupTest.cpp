// The records kept per context group: found by the group, never given to
// another group (not even one made at a dead group's address), and dropped
// once their group has gone. Groups make no GL call until a surface joins
// them, so no context is needed here.

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "gl/PerGroup.h"
#include "gl/SharedContext.h"

namespace per_group_test {

using gl::PerGroup;
using gl::SharedContext;

// Counts the records alive, so that a test sees which were destroyed.
struct Record {
  explicit Record(int tag, int* alive) : tag(tag), alive(alive) { ++*alive; }
  ~Record() { --*alive; }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  int tag;
  int* alive;
};

TEST(PerGroup, EachGroupGetsItsOwnRecordMadeOnce) {
  int alive = 0;
  int made = 0;
  PerGroup<Record> records;
  SharedContext a;
  SharedContext b;
  const auto make = [&](int tag) {
    return [&, tag] {
      ++made;
      return std::make_unique<Record>(tag, &alive);
    };
  };
  EXPECT_EQ(records.find(&a), nullptr);
  EXPECT_EQ(records.find(nullptr), nullptr);
  Record& inA = records.get(a, make(1));
  Record& inB = records.get(b, make(2));
  EXPECT_EQ(&records.get(a, make(3)), &inA) << "found again, not made again";
  EXPECT_EQ(records.find(&b), &inB);
  EXPECT_EQ(inA.tag, 1);
  EXPECT_EQ(inB.tag, 2);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(records.size(), 2u);
}

// A group made at the address a dead one had (the storage reused on purpose)
// is another group: it gets a record of its own, and the dead group's record
// goes when the new one is made.
TEST(PerGroup, ANewGroupAtADeadGroupsAddressGetsAFreshRecord) {
  int alive = 0;
  PerGroup<Record> records;
  alignas(SharedContext) unsigned char storage[sizeof(SharedContext)];
  auto* first = new (storage) SharedContext;
  records.get(*first, [&] { return std::make_unique<Record>(1, &alive); });
  first->~SharedContext();
  EXPECT_EQ(alive, 1) << "kept until a record is made or dead ones are dropped";

  auto* second = new (storage) SharedContext;
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
  EXPECT_EQ(records.find(second), nullptr) << "the dead group's record is not the new one's";
  Record& fresh = records.get(*second, [&] { return std::make_unique<Record>(2, &alive); });
  EXPECT_EQ(fresh.tag, 2);
  EXPECT_EQ(alive, 1) << "the dead group's record was dropped";
  EXPECT_EQ(records.size(), 1u);
  second->~SharedContext();
}

// The records of dead groups go with dropDead or the next new group's record;
// those of live groups stay, and only they are visited.
TEST(PerGroup, RecordsOfDeadGroupsAreDropped) {
  int alive = 0;
  PerGroup<Record> records;
  SharedContext live;
  std::optional<SharedContext> dying;
  dying.emplace();
  records.get(live, [&] { return std::make_unique<Record>(1, &alive); });
  records.get(*dying, [&] { return std::make_unique<Record>(2, &alive); });
  dying.reset();

  std::vector<int> visited;
  records.forEachLive([&](Record& r) { visited.push_back(r.tag); });
  EXPECT_EQ(visited, std::vector<int>{1});
  EXPECT_EQ(alive, 2);
  records.dropDead();
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(records.find(&live)->tag, 1);

  std::optional<SharedContext> later;
  later.emplace();
  records.get(*later, [&] { return std::make_unique<Record>(3, &alive); });
  later.reset();
  SharedContext last;
  records.get(last, [&] { return std::make_unique<Record>(4, &alive); });
  EXPECT_EQ(alive, 2) << "made for a new group, the dead group's record went";
  records.clear();
  EXPECT_EQ(alive, 0);
}

}  // namespace per_group_test
