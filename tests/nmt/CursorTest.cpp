#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <type_traits>
#include <vector>

#include "nmt/TopCursors.h"
#include "support/TopologyBuilder.h"
#include "support/TopologyChecker.h"

using namespace nmt;
using topotest::ModelPtr;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace cursor_cases {

TEST(TopListCursor, AnEmptyListEndsAtOnceAndResetStartsAgain) {
  TopModel empty;
  auto none = overVertices(empty);
  EXPECT_FALSE(none.more());

  ModelPtr model(topotest::newModel());
  TopRegion& outer = *model->outerRegion;
  std::vector<TopVertex*> made;
  for (int i = 0; i < 3; ++i)
    made.push_back(topotest::addIsolatedVertex(*model, outer, {1.0 * i, 0, 0}));
  auto cursor = overVertices(*model);
  std::vector<TopVertex*> walked;
  for (; cursor.more(); cursor.next()) walked.push_back(cursor.item());
  EXPECT_EQ(walked, made);
  cursor.reset();
  ASSERT_TRUE(cursor.more());
  EXPECT_EQ(cursor.item(), made[0]);
  const TopListCursor<TopVertex> copy = cursor;  // a value: copies walk on their own
  cursor.next();
  EXPECT_EQ(copy.item(), made[0]);
  EXPECT_EQ(cursor.item(), made[1]);
}

// Long lists remove through an index of first nodes: against a plain vector,
// random appends (items held twice or more among them) and removals of
// present and absent items, from empty to well past the length where the
// index is built, twice (a clear drops the index).
TEST(TopList, RemovesTheFirstNodeOfAnItemAsAPlainListWould) {
  std::vector<int> pool(60);
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    TopList<int> list;
    std::vector<int*> twin;
    const size_t distinct = round % 2 == 0 ? pool.size() : 8;
    std::uniform_int_distribution<size_t> pick(0, distinct - 1);
    for (int step = 0; step < 400; ++step) {
      int* item = &pool[pick(rng)];
      if (step == 200) {
        list.clear();
        twin.clear();
      } else if (rng() % 3 != 0) {
        list.append(item);
        twin.push_back(item);
      } else {
        auto at = std::find(twin.begin(), twin.end(), item);
        ASSERT_EQ(list.removeFirst(item), at != twin.end());
        if (at != twin.end()) twin.erase(at);
      }
      ASSERT_EQ(list.contains(item), std::find(twin.begin(), twin.end(), item) != twin.end());
      ASSERT_EQ(list.count(), static_cast<int64_t>(twin.size()));
      std::vector<int*> walked(list.begin(), list.end());
      ASSERT_EQ(walked, twin) << "round " << round << ", step " << step;
    }
  }
}

// An item that is its own node, as the model's vertices and a face use's
// loops are.
struct ListedItem : TopListed<ListedItem> {};

}  // namespace cursor_cases

template <>
struct nmt::ListedInRecord<cursor_cases::ListedItem> : std::true_type {};

namespace cursor_cases {

// Lists whose items are their own nodes, against plain vectors: random
// appends of free items, removals of items held here, by the other list or
// by none, moves of one list's items to the end of the other, and clears,
// across the length up to which a removal makes sure of the holder. Walks
// by iterator and by cursor agree with the twins at every step.
TEST(TopList, ItemsThatAreTheirOwnNodesListAsPlainListsWould) {
  std::vector<ListedItem> pool(120);
  std::mt19937 rng(5);
  std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
  TopList<ListedItem> lists[2];
  std::vector<ListedItem*> twins[2];
  auto holder = [&](ListedItem* item) {
    for (int k = 0; k < 2; ++k) {
      if (std::find(twins[k].begin(), twins[k].end(), item) != twins[k].end()) return k;
    }
    return -1;
  };
  for (int step = 0; step < 6000; ++step) {
    SCOPED_TRACE(step);
    ListedItem* item = &pool[pick(rng)];
    const int k = static_cast<int>(rng() % 2);
    const unsigned action = rng() % 50;
    if (action == 0) {
      lists[k].clear();
      twins[k].clear();
    } else if (action == 1) {
      lists[k].takeAll(lists[1 - k]);
      twins[k].insert(twins[k].end(), twins[1 - k].begin(), twins[1 - k].end());
      twins[1 - k].clear();
    } else if (action < 30) {
      if (holder(item) >= 0) continue;
      ASSERT_FALSE(TopList<ListedItem>::listed(item));
      lists[k].append(item);
      twins[k].push_back(item);
    } else {
      // A removal through a list that does not hold the item is only asked
      // of short lists, where the list makes sure.
      const int held = holder(item);
      if (held != k && lists[k].count() > 32) continue;
      ASSERT_EQ(lists[k].removeFirst(item), held == k);
      if (held == k) twins[k].erase(std::find(twins[k].begin(), twins[k].end(), item));
    }
    for (int t = 0; t < 2; ++t) {
      ASSERT_EQ(lists[t].count(), static_cast<int64_t>(twins[t].size()));
      ASSERT_EQ(std::vector<ListedItem*>(lists[t].begin(), lists[t].end()), twins[t]);
      std::vector<ListedItem*> walked;
      for (TopListCursor<ListedItem> c(lists[t]); c.more(); c.next()) walked.push_back(c.item());
      ASSERT_EQ(walked, twins[t]);
      ASSERT_EQ(lists[t].front(), twins[t].empty() ? nullptr : twins[t].front());
    }
    ASSERT_EQ(lists[k].contains(item), holder(item) == k);
    ASSERT_EQ(TopList<ListedItem>::listed(item), holder(item) >= 0);
  }
}

// A walk may take out the item it stands on, the first among them, and goes
// on to the rest exactly once.
TEST(TopList, AWalkThatTakesOutEachItemItStandsOnMeetsEveryItemOnce) {
  for (const size_t n : {size_t{1}, size_t{2}, size_t{5}, size_t{40}}) {
    SCOPED_TRACE(n);
    std::vector<ListedItem> pool(n);
    TopList<ListedItem> list;
    for (ListedItem& item : pool) list.append(&item);
    std::vector<ListedItem*> met;
    for (auto at = list.begin(); at != list.end();) {
      ListedItem* item = *at;
      ++at;
      met.push_back(item);
      // Every other one stays.
      if (met.size() % 2 == 1) {
        ASSERT_TRUE(list.removeFirst(item));
      }
    }
    ASSERT_EQ(met.size(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(met[i], &pool[i]);
    EXPECT_EQ(list.count(), static_cast<int64_t>(n / 2));
  }
}

TEST(TopRingCursor, RingsEndAfterExactlyOneTurn) {
  ModelPtr model(topotest::newModel());
  TopRegion& outer = *model->outerRegion;
  TopFace* face =
      topotest::addPolygonFace(*model, outer, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  ASSERT_TRUE(topotest::topologyHolds(*model));

  Loop& loop = *face->front->loops.front();
  std::vector<Link*> corners;
  auto along = TopRingCursor::alongLoop(loop);
  for (; along.valid(); along.nextAlongLoop()) corners.push_back(along.link());
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_EQ(corners[0], loop.firstLink);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(corners[i]->loopNext, corners[(i + 1) % 4]);
  along.restart();
  EXPECT_EQ(along.link(), loop.firstLink);

  Disk& disk = *model->vertices.front()->uses.front()->disks.front();
  int around = 0;
  for (auto c = TopRingCursor::aroundDisk(disk); c.valid(); c.nextAroundDisk()) ++around;
  EXPECT_EQ(around, 2);

  // An edge bounding a single face yields its one use.
  TopEdge& side = *model->edges.front();
  auto edgeWalk = TopRingCursor::aroundEdge(side);
  ASSERT_TRUE(edgeWalk.valid());
  EXPECT_EQ(edgeWalk.current(), side.firstUse);
  edgeWalk.nextAroundEdge();
  EXPECT_FALSE(edgeWalk.valid());
  edgeWalk.restartAroundEdge();
  EXPECT_EQ(edgeWalk.current(), side.firstUse);
}

TEST(TopRingCursor, AroundAnEdgeOfTwoFacesEachUseComesOnceInOneTurn) {
  ModelPtr model(topotest::newModel());
  TopRegion& outer = *model->outerRegion;
  TopEdge* shared = topotest::addBook(*model, outer, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0});
  ASSERT_TRUE(topotest::topologyHolds(*model));
  EXPECT_EQ(topotest::countTopology(*model), (topotest::TopologyCounts{.regions = 1,
                                                                       .shells = 1,
                                                                       .faces = 2,
                                                                       .loops = 4,
                                                                       .edges = 5,
                                                                       .vertices = 4,
                                                                       .vertexUses = 4,
                                                                       .edgeUses = 6,
                                                                       .faceUses = 4,
                                                                       .disks = 4,
                                                                       .links = 12}));
  std::vector<EdgeUse*> around;
  auto c = TopRingCursor::aroundEdge(*shared);
  for (; c.valid(); c.nextAroundEdge()) around.push_back(c.current());
  ASSERT_EQ(around.size(), 2u);
  EXPECT_EQ(around[0], shared->firstUse);
  EXPECT_NE(around[1], around[0]);
  EXPECT_EQ(around[1]->edge, shared);
  c.restartAroundEdge();
  EXPECT_EQ(c.current(), around[0]);
  std::vector<EdgeUse*> inRegion;
  shared->usesInRegion(&outer, inRegion);
  EXPECT_EQ(inRegion, around);
  EXPECT_FALSE(shared->isWire());
}

TEST(TopRingCursor, SingleLinkRingsWireEdgesAndMissingStartsBehave) {
  ModelPtr model(topotest::newModel());
  TopRegion& outer = *model->outerRegion;
  TopFace* face = topotest::addPolygonFace(*model, outer, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  TopVertex* inner = topotest::addVertexOnFace(*model, *face, {0.2, 0.2, 0});
  TopVertex* a = topotest::addIsolatedVertex(*model, outer, {5, 0, 0});
  TopVertex* b = topotest::addIsolatedVertex(*model, outer, {6, 0, 0});
  TopEdge* wire = topotest::addWireEdge(*model, *a, *b);
  ASSERT_TRUE(topotest::topologyHolds(*model));

  // A vertex-only loop: valid once, then done.
  Loop& vertexLoop = *inner->uses.front()->disks.front()->firstLink->loop;
  auto one = TopRingCursor::alongLoop(vertexLoop);
  EXPECT_TRUE(one.valid());
  one.nextAlongLoop();
  EXPECT_FALSE(one.valid());

  // A wire edge (its first link has no mate): exactly one use.
  int uses = 0;
  for (auto c = TopRingCursor::aroundEdge(*wire); c.valid(); c.nextAroundEdge()) ++uses;
  EXPECT_EQ(uses, 1);
  // The lone end of a wire is a disk of one link.
  int ends = 0;
  for (auto c = TopRingCursor::aroundDisk(*b->uses.front()->disks.front()); c.valid();
       c.nextAroundDisk())
    ++ends;
  EXPECT_EQ(ends, 1);

  // Owners without a first link start invalid.
  Loop bareLoop;
  Disk bareDisk;
  TopEdge bareEdge;
  EXPECT_FALSE(TopRingCursor::alongLoop(bareLoop).valid());
  EXPECT_FALSE(TopRingCursor::aroundDisk(bareDisk).valid());
  EXPECT_FALSE(TopRingCursor::aroundEdge(bareEdge).valid());
}

}  // namespace cursor_cases
