/*
 * Puts a keyed spatial index through inserts, moves, removals, clears and bulk loads, and compares
 * its answers with simpler models of the same data. The tests edit the index, then use indexHolds
 * to walk its nodes from the root and overlapping to ask what a box query finds. In the random
 * tests a std::map from key to box takes the same edit before the two are compared, so a mismatch
 * belongs to the step just made. sameShape goes further and compares the tree node by node with a
 * plain R-tree given equivalent edits. The last test turns to handle and pointer keys, where
 * equality and hash decide what counts as one key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "nmt/KeyedRTree.h"
#include "nmt/TopId.h"
#include "themath/RTree.h"

using namespace nmt;
using Box = themath::BoundingBox3<double>;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace keyedrtree_cases {

Box cube(double x, double y, double z, double size = 1) {
  return Box(x, y, z, x + size, y + size, z + size);
}

// Every key overlapping the query, by the tree's own search.
template <class Index>
auto overlapping(const Index& index, const Box& query) {
  // Serves only to name the payload type: decltype of the member yields the key type, and the
  // vector stays empty.
  std::vector<typename Index::Leaf::Entry> unused;
  using Key = decltype(unused.front().payload);
  std::vector<Key> found;
  // The lambda classifies each box it is given against the query; the keys arrive in the tree's
  // own order, so callers expecting several must sort them.
  index.search([&](const Box& b) { return query.classify(b, 0); }, found);
  return found;
}

// The index's invariants: the tree's leaf entries are exactly the map's keys
// under the map's boxes; each node lies within its capacity, is covered by
// its parent's entry and points back at it; leaves are all at one depth.
template <class P>
::testing::AssertionResult indexHolds(const KeyedRTree<P>& index) {
  using Node = themath::RTreeNode<double>;
  using Branch = themath::RTreeBranch<double>;
  using Leaf = themath::RTreeLeaf<P, double>;
  size_t entries = 0;
  // Stays -1 until the first leaf is reached; that leaf's depth then becomes the one the others
  // must match.
  int leafDepth = -1;
  // An explicit stack of nodes with their depths, the root at 0, replaces recursion.
  std::vector<std::pair<const Node*, int>> stack{{index.root(), 0}};
  if (index.root()->parent != nullptr) return ::testing::AssertionFailure() << "root has a parent";
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (node->count > themath::kRTreeNodeCapacity)
      return ::testing::AssertionFailure() << "a node holds " << node->count << " entries";
    // The root is exempt because an empty index has a root leaf with no entries, and a small one
    // may hold a single entry.
    if (node != index.root() && node->count < 2)
      return ::testing::AssertionFailure() << "a non-root node holds " << node->count;
    if (node->isLeaf()) {
      if (leafDepth >= 0 && depth != leafDepth)
        return ::testing::AssertionFailure()
               << "leaves at depths " << leafDepth << " and " << depth;
      leafDepth = depth;
      const Leaf* leaf = static_cast<const Leaf*>(node);
      for (int i = 0; i < leaf->count; ++i) {
        const Box* stored = index.boxOf(leaf->entries[i].payload);
        if (stored == nullptr || !(*stored == leaf->entries[i].box))
          return ::testing::AssertionFailure() << "a leaf entry is not in the map under its box";
        ++entries;
      }
      continue;
    }
    const Branch* branch = static_cast<const Branch*>(node);
    for (int i = 0; i < branch->count; ++i) {
      const Node* child = branch->entries[i].child;
      if (child->parent != branch)
        return ::testing::AssertionFailure() << "a child's parent is wrong";
      // Rebuilt from the child's own entries rather than read from a stored box, so a box left
      // stale by an edit below shows up here.
      Box cover;
      if (child->isLeaf()) {
        const Leaf* l = static_cast<const Leaf*>(child);
        for (int j = 0; j < l->count; ++j) cover.expandBox(l->entries[j].box);
      } else {
        const Branch* b = static_cast<const Branch*>(child);
        for (int j = 0; j < b->count; ++j) cover.expandBox(b->entries[j].box);
      }
      // Uniting with the cover must leave the entry's box unchanged. An entry spanning 0 to 10
      // passes for a child spanning 2 to 8, even though it is not tight, but fails for a child
      // reaching 11, since the union grows.
      if (!(Box::unite(branch->entries[i].box, cover) == branch->entries[i].box))
        return ::testing::AssertionFailure() << "a branch entry does not cover its child";
      stack.push_back({child, depth + 1});
    }
  }
  // The walk only goes from leaf entries to the map; a key in the map that has no leaf entry shows
  // up as a count that is too small.
  if (entries != index.size())
    return ::testing::AssertionFailure()
           << entries << " leaf entries for " << index.size() << " keys";
  return ::testing::AssertionSuccess();
}

TEST(KeyedRTree, AKeyIsStoredOnceAndMovesWithItsBox) {
  KeyedRTree<int> index;
  EXPECT_TRUE(index.insertOrUpdate(cube(0, 0, 0), 7));
  // Repeating a key with the same box still reports success and must not add a second entry.
  EXPECT_TRUE(index.insertOrUpdate(cube(0, 0, 0), 7));
  EXPECT_EQ(index.size(), 1u);
  EXPECT_EQ(overlapping(index, cube(0, 0, 0)), std::vector<int>{7});

  EXPECT_TRUE(index.insertOrUpdate(cube(10, 10, 10), 7));
  EXPECT_TRUE(indexHolds(index));
  // The smaller query lies wholly inside the key's former box, so a hit here would mean the old
  // leaf entry outlived the move.
  EXPECT_TRUE(overlapping(index, cube(0, 0, 0, 0.5)).empty());
  EXPECT_EQ(overlapping(index, cube(10, 10, 10)), std::vector<int>{7});
  EXPECT_EQ(*index.boxOf(7), cube(10, 10, 10));
  EXPECT_TRUE(index.remove(7));
  EXPECT_FALSE(index.remove(7));
  EXPECT_EQ(index.size(), 0u);
  Box cover;
  index.coverBox(cover);
  EXPECT_EQ(cover, Box()) << "an empty index leaves the box as it was";
}

TEST(KeyedRTree, AnInvalidBoxIsRefusedAndTheKeyLeavesTheIndex) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  KeyedRTree<int> index;
  ASSERT_TRUE(index.insertOrUpdate(cube(0, 0, 0), 1));
  ASSERT_TRUE(index.insertOrUpdate(cube(3, 0, 0), 2));
  // Key 1 is already stored, so the refusal must also drop its old box: boxOf(1) is null below.
  // Keys 3 and 4 were never stored, so for them a refusal just adds nothing.
  EXPECT_FALSE(index.insertOrUpdate(Box(0, 0, nan, 1, 1, 1), 1));
  EXPECT_FALSE(index.insertOrUpdate(Box(2, 0, 0, 1, 1, 1), 3)) << "inverted";
  EXPECT_FALSE(index.insertOrUpdate(Box(0, 0, nan, 1, 1, nan), 4));
  EXPECT_EQ(index.boxOf(1), nullptr);
  EXPECT_EQ(index.boxOf(3), nullptr);
  EXPECT_EQ(overlapping(index, cube(-10, -10, -10, 30)), std::vector<int>{2});
  // Key 2 is stored, but a box with a NaN must not match its entry; the tree and the map have to
  // agree afterwards.
  EXPECT_FALSE(index.removeEntry(Box(0, 0, nan, 1, 1, 1), 2));
  EXPECT_TRUE(indexHolds(index));
}

// An index makes its tree on the first insertion; until then, and again
// after clear(), it answers as an empty tree and takes keys as usual.
TEST(KeyedRTree, AnIndexWithoutATreeAnswersAsAnEmptyOne) {
  KeyedRTree<int> index;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "new" : "cleared");
    EXPECT_TRUE(index.root()->isLeaf());
    EXPECT_EQ(index.root()->count, 0);
    EXPECT_TRUE(overlapping(index, cube(-10, -10, -10, 30)).empty());
    // A box that already has an extent shows that an empty index neither grows nor resets what it
    // is handed.
    Box box = cube(0, 0, 0);
    index.coverBox(box);
    EXPECT_EQ(box, cube(0, 0, 0));
    EXPECT_FALSE(index.remove(1));
    EXPECT_FALSE(index.removeEntry(cube(0, 0, 0), 1));
    EXPECT_TRUE(indexHolds(index));
    // The cubes are 0.5 wide and start 1 apart, from x = 0 to x = 39, so the query from -10 to 90
    // below takes in all 40.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(index.insertOrUpdate(cube(i, 0, 0, 0.5), i));
    EXPECT_EQ(overlapping(index, cube(-10, -10, -10, 100)).size(), 40u);
    EXPECT_TRUE(indexHolds(index));
    index.clear();
  }
}

TEST(KeyedRTree, RemovalsThatShrinkTheTreeKeepEveryOtherKeyFindable) {
  KeyedRTree<int> index;
  const int n = 600;
  // Lays the keys out in 25 columns and 24 rows; key 30 goes to (5, 1). Cubes of 0.5 on a grid of
  // step 1 never touch, which is why a query with a key's own box must find exactly one key.
  for (int i = 0; i < n; ++i) ASSERT_TRUE(index.insertOrUpdate(cube(i % 25, i / 25, 0, 0.5), i));
  // With a single leaf there would be no levels to lose, and the removals below would not test
  // shrinking.
  ASSERT_FALSE(index.root()->isLeaf());
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(index.remove(i));
    ASSERT_TRUE(indexHolds(index)) << "after removing " << i;
    // Searching for every remaining key after every removal would be quadratic, so it is done at
    // each 37th removal and at the last 19 (581 to 599), when the tree is smallest.
    if (i % 37 == 0 || i > n - 20) {
      for (int j = i + 1; j < n; ++j)
        ASSERT_EQ(overlapping(index, *index.boxOf(j)).size(), 1u) << "key " << j;
    }
  }
  EXPECT_TRUE(index.root()->isLeaf()) << "the emptied tree is one leaf again";
  EXPECT_EQ(index.root()->count, 0);
}

// Random inserts, moves and removals against a brute-force map of boxes,
// with every invariant and a random box query checked after each step.
TEST(KeyedRTree, RandomEditsAgreeWithABruteForceMap) {
  // The fixed seed repeats the same steps on each run of one build, so the step number in a
  // failure is enough to find it again.
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> coord(0, 100), size(0, 6);
  std::uniform_int_distribution<int> keyOf(0, 2999), op(0, 9);
  auto randomBox = [&] { return Box(coord(rng), coord(rng), coord(rng), 0, 0, 0); };
  // Sets the max corner from the min corner and ignores the old max, so the zeros left by
  // randomBox never reach the index.
  auto grown = [&](Box b) {
    b.maxX = b.minX + size(rng);
    b.maxY = b.minY + size(rng);
    b.maxZ = b.minZ + size(rng);
    return b;
  };
  KeyedRTree<int> index;
  std::map<int, Box> brute;
  for (int step = 0; step < 10000; ++step) {
    const int key = keyOf(rng);
    const int what = op(rng);
    // Of the ten equally likely values, 0 to 5 insert or move, 6 to 8 remove, and 9 offers an
    // invalid box.
    if (what < 6) {
      // Value 5 puts a stored key back under its unchanged box. The count test comes first because
      // brute[key] would create an entry for an absent key.
      const Box box = (what == 5 && brute.count(key)) ? brute[key] : grown(randomBox());
      ASSERT_TRUE(index.insertOrUpdate(box, key));
      brute[key] = box;
    } else if (what < 9) {
      ASSERT_EQ(index.remove(key), brute.erase(key) == 1) << "step " << step;
    } else {
      Box bad = grown(randomBox());
      bad.maxY = std::nan("");
      ASSERT_FALSE(index.insertOrUpdate(bad, key));
      // The refused box takes the key out of the index, so the model must forget it too.
      brute.erase(key);
    }
    ASSERT_TRUE(indexHolds(index)) << "step " << step;
    ASSERT_EQ(index.size(), brute.size());
    const Box query = grown(grown(randomBox()));
    std::vector<int> found = overlapping(index, query);
    // The map is walked in key order while the search follows the tree, so the results are sorted
    // before they are compared.
    std::sort(found.begin(), found.end());
    std::vector<int> expected;
    for (const auto& [k, b] : brute) {
      if (query.classify(b, 0) != themath::SearchEnums::Outside) expected.push_back(k);
    }
    ASSERT_EQ(found, expected) << "step " << step;
  }
}

// A bulk-loaded index of many sizes (empty, one leaf, just past one leaf,
// several levels), given an invalid box and a key twice, then edited at
// random side by side with an index that got the same keys by insertions:
// both keep their invariants and find the same keys as a brute-force map.
TEST(KeyedRTree, ABulkLoadedIndexTakesEditsAsOneBuiltByInsertions) {
  for (const int count : {0, 1, 16, 17, 40, 300, 3000}) {
    SCOPED_TRACE(count);
    std::mt19937 rng(static_cast<unsigned>(20261215 + count));
    std::uniform_real_distribution<double> coord(0, 100), size(0, 6);
    // The range reaches past the loaded keys, so edits hit both stored and new ones: with 16 items
    // the keys run from 0 to 52, and with none from 0 to 20.
    std::uniform_int_distribution<int> keyOf(0, 2 * count + 20), op(0, 9);
    auto randomBox = [&] {
      const double x = coord(rng), y = coord(rng), z = coord(rng);
      return Box(x, y, z, x + size(rng), y + size(rng), z + size(rng));
    };
    std::vector<std::pair<Box, int>> items;
    std::map<int, Box> brute;
    for (int key = 0; key < count; ++key) {
      items.emplace_back(randomBox(), key);
      brute[key] = items.back().first;
    }
    Box bad = randomBox();
    bad.minZ = std::nan("");
    // This key is left out of brute, so the size check after the load fails if the invalid item is
    // kept.
    items.emplace_back(bad, count);
    if (count > 0) items.emplace_back(randomBox(), 0);  // kept under its first box

    KeyedRTree<int> loaded;
    // Key -1 lies outside the range of keyOf, so no later edit could hide it if the load failed to
    // discard it.
    loaded.insertOrUpdate(randomBox(), -1);  // replaced by the load
    loaded.bulkLoad(items);
    KeyedRTree<int> inserted;
    for (const auto& [key, box] : brute) inserted.insertOrUpdate(box, key);
    ASSERT_TRUE(indexHolds(loaded));
    ASSERT_EQ(loaded.size(), brute.size());
    // For an empty load boxOf(0) has nothing to point at, and brute[0] would add a key to the
    // model.
    if (count > 0) {
      ASSERT_TRUE(*loaded.boxOf(0) == brute[0]);
    }

    for (int step = 0; step < 3000; ++step) {
      const int key = keyOf(rng);
      if (op(rng) < 6) {
        const Box box = randomBox();
        ASSERT_TRUE(loaded.insertOrUpdate(box, key));
        ASSERT_TRUE(inserted.insertOrUpdate(box, key));
        brute[key] = box;
      } else {
        // Erasing from the model first tells whether the key was stored, which is the result both
        // indexes must return.
        const bool stored = brute.erase(key) == 1;
        ASSERT_EQ(loaded.remove(key), stored) << "step " << step;
        ASSERT_EQ(inserted.remove(key), stored) << "step " << step;
      }
      // The check visits the whole tree, so it runs at every tenth step; the one after the loop
      // covers the steps since 2990.
      if (step % 10 == 0) {
        ASSERT_TRUE(indexHolds(loaded)) << "step " << step;
      }
      const Box query = randomBox();
      std::vector<int> expected;
      for (const auto& [k, b] : brute) {
        if (query.classify(b, 0) != themath::SearchEnums::Outside) expected.push_back(k);
      }
      for (const KeyedRTree<int>* index : {&loaded, &inserted}) {
        std::vector<int> found = overlapping(*index, query);
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found, expected) << "step " << step << (index == &loaded ? " loaded" : "");
      }
    }
    ASSERT_TRUE(indexHolds(loaded));
  }
}

// Same edits, same tree: the keyed tree makes the choices of themath::RTree.
bool sameShape(const themath::RTreeNode<double>* a, const themath::RTreeNode<double>* b) {
  using Branch = themath::RTreeBranch<double>;
  using Leaf = themath::RTreeLeaf<int, double>;
  if (a->isLeaf() != b->isLeaf() || a->count != b->count) return false;
  // Entries are compared slot by slot, so two trees holding the same entries in a different order
  // count as different.
  for (int i = 0; i < a->count; ++i) {
    if (a->isLeaf()) {
      const auto& x = static_cast<const Leaf*>(a)->entries[i];
      const auto& y = static_cast<const Leaf*>(b)->entries[i];
      if (!(x.box == y.box) || x.payload != y.payload) return false;
    } else {
      const auto& x = static_cast<const Branch*>(a)->entries[i];
      const auto& y = static_cast<const Branch*>(b)->entries[i];
      if (!(x.box == y.box) || !sameShape(x.child, y.child)) return false;
    }
  }
  return true;
}

TEST(KeyedRTree, BuildsTheTreeThePlainRTreeBuilds) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(0, 50), size(0, 3);
  KeyedRTree<int> keyed;
  themath::RTree<int, double> plain;
  std::map<int, Box> stored;
  for (int step = 0; step < 4000; ++step) {
    const int key = static_cast<int>(rng() % 800);
    auto found = stored.find(key);
    if (found != stored.end() && rng() % 3 == 0) {
      ASSERT_TRUE(keyed.remove(key));
      // The plain tree is given the box along with the key, so stored must still hold the old box
      // here; it is erased only afterwards.
      ASSERT_TRUE(plain.remove(found->second, key));
      stored.erase(found);
    } else {
      const double x = coord(rng), y = coord(rng), z = coord(rng);
      const Box box(x, y, z, x + size(rng), y + size(rng), z + size(rng));
      ASSERT_TRUE(keyed.insertOrUpdate(box, key));
      // In the plain tree a move is a removal under the old box followed by an insertion. The
      // order matters, since the shapes are compared slot by slot, and stored[key] may be
      // overwritten only after found->second has been used.
      if (found != stored.end()) {
        ASSERT_TRUE(plain.remove(found->second, key));
      }
      ASSERT_TRUE(plain.insert(box, key));
      stored[key] = box;
    }
    ASSERT_TRUE(sameShape(keyed.root(), plain.root())) << "step " << step;
  }
}

TEST(TopId, HandlesCompareAndHashByIdentifier) {
  TopVertex a, b;
  b.id = a.id;  // another record under the same identifier
  TopEdge e;
  EXPECT_EQ(VertexId(&a), VertexId(&b));
  EXPECT_FALSE(VertexId(&a) == VertexId());
  EXPECT_EQ(VertexId(), VertexId());
  // The expected hash is the identifier plus an offset that differs for vertices, edges and faces,
  // so a change to any of the three fails here.
  EXPECT_EQ(std::hash<VertexId>()(&a), static_cast<size_t>(a.id + 3314682));
  EXPECT_EQ(std::hash<EdgeId>()(&e), static_cast<size_t>(e.id + 10464574));
  TopFace f;
  EXPECT_EQ(std::hash<FaceId>()(&f), static_cast<size_t>(f.id + 2314155));

  // An index keyed by handles finds the entry through either record.
  KeyedRTree<VertexId> index;
  ASSERT_TRUE(index.insertOrUpdate(cube(0, 0, 0), VertexId(&a)));
  // Records a and b share an identifier, so this moves the one entry instead of adding another,
  // and removal through a then finds it.
  ASSERT_TRUE(index.insertOrUpdate(cube(5, 5, 5), VertexId(&b)));
  EXPECT_EQ(index.size(), 1u);
  EXPECT_TRUE(index.remove(VertexId(&a)));
  EXPECT_TRUE(indexHolds(index));

  // Edge pointers as keys: identity and the standard pointer hash.
  KeyedRTree<TopEdge*> byPointer;
  TopEdge twin;
  // Sharing the identifier changes nothing for raw pointers: the two addresses differ, so the
  // index holds two keys, even under equal boxes.
  twin.id = e.id;
  ASSERT_TRUE(byPointer.insertOrUpdate(cube(0, 0, 0), &e));
  ASSERT_TRUE(byPointer.insertOrUpdate(cube(0, 0, 0), &twin));
  EXPECT_EQ(byPointer.size(), 2u);
}

}  // namespace keyedrtree_cases
