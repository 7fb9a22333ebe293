/*
 * Tests the R-tree's insertion, node splitting, removal, iteration and searches, and the box,
 * plane and line predicates that steer a search. Small trees pin down exact splits and orders,
 * while a long random run compares searches with a scan of a plain list. The structural checks
 * walk down from the root, recompute the cover of each child and return the number of entries,
 * which callers compare with the number they expect. A predicate classifies a box as outside,
 * intersecting or inside, and that answer decides whether a subtree is skipped, descended into or
 * taken whole.
 */
#include "themath/RTree.h"

#include "themath/SearchTests.h"
#include "themath/Tolerance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using themath::BoundingBox3;
using themath::RTree;
using themath::SearchEnums;
using Box = BoundingBox3<double>;
using Tree = RTree<int, double>;
using Leaf = themath::RTreeLeaf<int, double>;
using Branch = themath::RTreeBranch<double>;
using Node = themath::RTreeNode<double>;

// A size of 0 gives a point box, which the tree accepts.
Box cube(double x, double y, double z, double size) {
  return Box(x, y, z, x + size, y + size, z + size);
}

// Looks at the node's direct entries only; checkNode reaches deeper levels by calling it for each
// child. The leaf cast fixes the payload type to int, so trees with other payloads cannot be
// checked this way.
template <class T>
BoundingBox3<T> coverOf(const themath::RTreeNode<T>* node) {
  BoundingBox3<T> box;
  if (node->isLeaf()) {
    auto* leaf = static_cast<const themath::RTreeLeaf<int, T>*>(node);
    for (int i = 0; i < leaf->count; ++i) box.expandBox(leaf->entries[i].box);
  } else {
    auto* branch = static_cast<const themath::RTreeBranch<T>*>(node);
    for (int i = 0; i < branch->count; ++i) box.expandBox(branch->entries[i].box);
  }
  return box;
}

// Checks fill, parent links, exact covers and equal leaf depth; returns the
// number of leaf entries.
template <class T>
int checkNode(const themath::RTreeNode<T>* node, int depth, int& leafDepth, bool isRoot) {
  // The caller passes leafDepth as -1; the first leaf reached sets it and later leaves are
  // compared with it.
  EXPECT_LE(node->count, themath::kRTreeNodeCapacity);
  if (!isRoot) {
    EXPECT_GE(node->count, 2);
  }
  if (node->isLeaf()) {
    if (leafDepth < 0) leafDepth = depth;
    EXPECT_EQ(depth, leafDepth);
    return node->count;
  }
  if (isRoot) {
    EXPECT_GE(node->count, 2);  // a single-child root is collapsed
  }
  auto* branch = static_cast<const themath::RTreeBranch<T>*>(node);
  int total = 0;
  for (int i = 0; i < branch->count; ++i) {
    const themath::RTreeNode<T>* child = branch->entries[i].child;
    EXPECT_EQ(child->parent, branch);
    // Compared for equality, so a box that is merely large enough fails too. A removal must
    // therefore shrink the boxes on the path above the entry it took out.
    EXPECT_EQ(branch->entries[i].box, coverOf(child));
    total += checkNode(child, depth + 1, leafDepth, false);
  }
  return total;
}

template <class T>
int checkTree(const RTree<int, T>& tree) {
  EXPECT_EQ(tree.root()->parent, nullptr);
  int leafDepth = -1;
  return checkNode(tree.root(), 0, leafDepth, true);
}

// Hits come back in the order the tree delivers them, so tests that expect several must sort or
// know the slot order.
std::vector<int> searchBox(const Tree& tree, const Box& query, double tol = 0) {
  std::vector<int> hits;
  tree.search(themath::AABoxTest<double>{query, tol}, hits);
  return hits;
}

TEST(RTree, RefusesInvertedBoxesAndFindsPointBoxes) {
  Tree tree;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(tree.insert(Box(1, 0, 0, 0, 1, 1), 1));
  // Comparisons with NaN are false, so this box has no valid range in z.
  EXPECT_FALSE(tree.insert(Box(0, 0, nan, 1, 1, 1), 2));
  EXPECT_FALSE(tree.remove(Box(1, 0, 0, 0, 1, 1), 1));
  EXPECT_EQ(tree.begin(), tree.end());

  EXPECT_TRUE(tree.insert(Box(2, 3, 4, 2, 3, 4), 7));
  EXPECT_EQ(searchBox(tree, Box(1.5, 2.5, 3.5, 2.5, 3.5, 4.5)), std::vector<int>{7});
  EXPECT_EQ(searchBox(tree, Box(0, 0, 0, 1, 1, 1)), std::vector<int>{});
  // The query ends 1e-9 short of the point's x = 2, which the tolerance of 1e-8 bridges.
  EXPECT_EQ(searchBox(tree, Box(0, 0, 0, 2 - 1e-9, 3, 4), 1e-8), std::vector<int>{7});
  const Box around(1, 2, 3, 3, 4, 5);
  std::vector<int> hits;
  // This predicate takes the box by pointer, so around has to stay alive during the search.
  tree.search(::AABoxTest{&around, 0}, hits);
  EXPECT_EQ(hits, std::vector<int>{7});
}

TEST(RTree, SeventeenthInsertSplitsTheRootLeaf) {
  Tree tree;
  for (int i = 0; i < 16; ++i) tree.insert(cube(i, 0, 0, 0.5), i);
  ASSERT_TRUE(tree.root()->isLeaf());
  EXPECT_EQ(tree.root()->count, 16);

  tree.insert(cube(16, 0, 0, 0.5), 16);
  ASSERT_FALSE(tree.root()->isLeaf());
  auto* root = static_cast<const Branch*>(tree.root());
  ASSERT_EQ(root->count, 2);
  // With 17 entries and at least 2 on each side, neither leaf can hold more than 15.
  for (int i = 0; i < 2; ++i) {
    const Node* leaf = root->entries[i].child;
    EXPECT_TRUE(leaf->isLeaf());
    EXPECT_GE(leaf->count, 2);
    EXPECT_LE(leaf->count, 15);
    EXPECT_EQ(root->entries[i].box, coverOf(leaf));
  }
  EXPECT_EQ(root->entries[0].child->count + root->entries[1].child->count, 17);
  // The last cube starts at x = 16 and is 0.5 wide, hence 16.5.
  EXPECT_EQ(tree.coverBox(), Box(0, 0, 0, 16.5, 0.5, 0.5));
  EXPECT_FALSE(Tree().coverBox().isValid());
  EXPECT_EQ(checkTree(tree), 17);
  // The seeds are the two farthest boxes, 0 and 16; the others are picked by
  // how much more one seed grows than the other (1, 15, 2, 14, ...), each
  // joins the seed it enlarges less, and 8 (a tie) joins group B.
  std::vector<int> order;
  for (const auto& entry : tree) order.push_back(entry.payload);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 16, 15, 14, 13, 12, 11, 10, 9, 8}));
}

TEST(RTree, IdenticalBoxesLeaveExactlyTwoInGroupA) {
  Tree tree;
  for (int i = 0; i < 17; ++i) tree.insert(cube(1, 1, 1, 1), i);
  auto* root = static_cast<const Branch*>(tree.root());
  ASSERT_EQ(root->count, 2);
  // Seeds 0 and 1; ties send every other candidate to B until A needs the
  // last one to reach two entries.
  auto* groupA = static_cast<const Leaf*>(root->entries[0].child);
  auto* groupB = static_cast<const Leaf*>(root->entries[1].child);
  ASSERT_EQ(groupA->count, 2);
  EXPECT_EQ(groupA->entries[0].payload, 0);
  EXPECT_EQ(groupA->entries[1].payload, 16);
  ASSERT_EQ(groupB->count, 15);
  // B is seeded with 1 and takes the tied candidates in index order, so slot i holds payload i +
  // 1.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(groupB->entries[i].payload, i + 1);
}

TEST(RTree, InsideCollectsWholeSubtreesWithOneTestPerRootEntry) {
  Tree tree;
  for (int i = 0; i < 40; ++i) tree.insert(cube(i % 7, i / 7, 0, 0.5), i);
  int calls = 0;
  std::vector<int> hits;
  // Answers Inside for whatever box it is given, so the search may collect everything below an
  // entry without asking again.
  auto everything = [&calls](const Box&) {
    ++calls;
    return SearchEnums::Inside;
  };
  tree.search(everything, hits);
  // Forty entries do not fit in one leaf, so the root is a branch and the count is that of its
  // children, not 40.
  EXPECT_EQ(calls, tree.root()->count);

  std::vector<int> order;
  for (const auto& entry : tree) order.push_back(entry.payload);
  // Taking whole subtrees must deliver payloads in the same order as iteration. Sorting afterwards
  // shows that each of 0 to 39 occurs once.
  EXPECT_EQ(hits, order);
  std::sort(order.begin(), order.end());
  ASSERT_EQ(order.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(order[i], i);
}

TEST(RTree, CallbacksAndSearchHalt) {
  Tree tree;
  for (int i = 0; i < 30; ++i) tree.insert(cube(i, 0, 0, 1), i);
  int received = 0;
  int first = -1;
  auto stopAtFirst = [&](int payload) {
    ++received;
    first = payload;
    throw themath::SearchHalt();
  };
  // The exception thrown by the callback passes through search to the caller, which is how a
  // callback ends a search early. The query covers all 30 cubes, so without the halt more payloads
  // would arrive.
  EXPECT_THROW(tree.search(themath::AABoxTest<double>{cube(-1, -1, -1, 100), 0}, stopAtFirst),
               themath::SearchHalt);
  EXPECT_EQ(received, 1);
  EXPECT_EQ(first, tree.begin()->payload);

  // Calling an empty std::function throws. The tree must hold entries here, so that the search has
  // a box to pass to the predicate.
  std::function<SearchEnums::Containment(const Box&)> empty;
  std::vector<int> hits;
  EXPECT_THROW(tree.search(empty, hits), std::bad_function_call);
}

TEST(RTree, RemoveNeedsAnOverlappingBox) {
  Tree tree;
  for (int i = 0; i < 20; ++i) tree.insert(cube(i, 0, 0, 1), i);
  // Payload 5 is stored, but the box given is nowhere near it; the next line has the right box and
  // an unknown payload. Both parts must match.
  EXPECT_FALSE(tree.remove(cube(100, 100, 100, 1), 5));
  EXPECT_FALSE(tree.remove(cube(5, 0, 0, 1), 99));
  // A point inside cube 5, which spans x from 5 to 6: the box only has to overlap the stored one,
  // not equal it. The repeated call below fails because the entry is gone.
  EXPECT_TRUE(tree.remove(cube(5.5, 0.5, 0.5, 0), 5));
  EXPECT_FALSE(tree.remove(cube(5, 0, 0, 1), 5));
  EXPECT_EQ(checkTree(tree), 19);
}

TEST(RTree, DissolvingALeafReinsertsItsEntriesAndCollapsesTheRoot) {
  Tree tree;
  for (int i = 0; i < 17; ++i) tree.insert(cube(1, 1, 1, 1), i);
  // Group A holds 0 and 16; removing 0 dissolves that leaf, 16 goes back in
  // and the root, left with one child, is replaced by it.
  ASSERT_TRUE(tree.remove(cube(1, 1, 1, 1), 0));
  ASSERT_TRUE(tree.root()->isLeaf());
  // The 15 entries of group B plus the reinserted 16, which lands in the last slot.
  EXPECT_EQ(tree.root()->count, 16);
  EXPECT_EQ(checkTree(tree), 16);
  std::vector<int> order;
  for (const auto& entry : tree) order.push_back(entry.payload);
  EXPECT_EQ(order.back(), 16);
}

TEST(RTree, IteratesInSlotOrder) {
  Tree tree;
  EXPECT_EQ(tree.begin(), tree.end());
  tree.insert(cube(0, 0, 0, 1), 3);
  tree.insert(cube(5, 0, 0, 1), 1);
  tree.insert(cube(2, 0, 0, 1), 2);
  std::vector<int> order;
  for (auto it = tree.begin(); it != tree.end(); ++it) order.push_back(it->payload);
  // Insertion order is kept within a leaf; neither payload nor position sorts it.
  EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
  auto past = tree.end();
  ++past;  // stays at the end
  EXPECT_EQ(past, tree.end());
}

TEST(RTree, PayloadsWithDestructorsAreReleased) {
  auto shared = std::make_shared<int>(1);
  {
    RTree<std::shared_ptr<int>, float> tree;
    for (int i = 0; i < 50; ++i) tree.insert(BoundingBox3<float>(i, 0, 0, i + 1.f, 1, 1), shared);
    // The local pointer plus 50 stored copies. Each removal must release one copy, giving 51 - 20
    // = 31, and destroying the tree releases the rest.
    EXPECT_EQ(shared.use_count(), 51);
    for (int i = 0; i < 20; ++i) {
      EXPECT_TRUE(tree.remove(BoundingBox3<float>(i, 0, 0, i + 1.f, 1, 1), shared));
    }
    EXPECT_EQ(shared.use_count(), 31);
  }
  EXPECT_EQ(shared.use_count(), 1);
}

// Inserts and removes at random; after each step the node invariants hold and
// every search agrees with a scan of the live boxes.
template <class T>
void randomAgainstBruteForce(unsigned seed) {
  using TreeT = RTree<int, T>;
  using BoxT = BoundingBox3<T>;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<T> coord(0, 100);
  std::uniform_real_distribution<T> extent(0, 4);
  auto randomBox = [&] {
    T x = coord(rng), y = coord(rng), z = coord(rng);
    return BoxT(x, y, z, x + extent(rng), y + extent(rng), z + extent(rng));
  };

  TreeT tree;
  std::vector<std::pair<BoxT, int>> live;
  int nextId = 0;
  for (int step = 0; step < 10000; ++step) {
    // Inserts are picked about 65 times in 100 up to step 6000 and 35 times after that, so the
    // tree first grows and then shrinks, passing through both splits and dissolved nodes. Below 50
    // live boxes it always inserts, which also keeps live from being empty when a removal picks an
    // index.
    bool doInsert = live.size() < 50 || rng() % 100 < (step < 6000 ? 65u : 35u);
    if (doInsert) {
      BoxT box = randomBox();
      ASSERT_TRUE(tree.insert(box, nextId));
      live.push_back({box, nextId++});
    } else {
      size_t k = rng() % live.size();
      ASSERT_TRUE(tree.remove(live[k].first, live[k].second)) << "step " << step;
      // Fills the gap with the last element, as the order of live does not matter.
      live[k] = live.back();
      live.pop_back();
    }

    BoxT query = randomBox();
    // Widens the query to between 10 and 14 in x and y, so that more searches have hits.
    query.maxX += 10;
    query.maxY += 10;
    std::vector<int> hits;
    tree.search(themath::AABoxTest<T>{query, 0}, hits);
    std::vector<int> expected;
    for (const auto& [box, id] : live) {
      // Touching counts as a hit, so the scan accepts whatever is not Outside, as the search does.
      if (query.classify(box, 0) != SearchEnums::Outside) expected.push_back(id);
    }
    std::sort(hits.begin(), hits.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(hits, expected) << "step " << step;

    ASSERT_EQ(checkTree(tree), static_cast<int>(live.size())) << "step " << step;
    // The checks inside checkTree are non-fatal and would let the loop go on; stopping here keeps
    // one broken step from flooding the output with later failures.
    if (::testing::Test::HasFailure()) return;
  }
  // Empty it completely.
  for (const auto& [box, id] : live) ASSERT_TRUE(tree.remove(box, id));
  // Removing the last entries must bring the tree back to a single empty leaf, not leave a branch
  // without children.
  EXPECT_TRUE(tree.root()->isLeaf());
  EXPECT_EQ(tree.root()->count, 0);
}

TEST(RTree, RandomInsertsAndRemovalsMatchBruteForce) {
  randomAgainstBruteForce<double>(12345);
  randomAgainstBruteForce<float>(777);
}

// Boxes with infinite sides are accepted by insert; the plane and line
// searches must find them and must not skip the subtrees that hold them.
TEST(RTree, PlaneAndLineSearchesFindBoxesWithInfiniteSides) {
  const double inf = std::numeric_limits<double>::infinity();
  Tree tree;
  // The cubes start at even x, so they cover 0 to 1, 2 to 3 and so on up to 78 to 79, with gaps
  // between them.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(tree.insert(cube(2 * i, 0, 0, 1), i));
  ASSERT_TRUE(tree.insert(Box(-inf, 0, 0, inf, 1, 1), 40));
  ASSERT_TRUE(tree.insert(Box(0, 5, 0, 1, inf, 1), 41));

  std::vector<int> hits;
  tree.search(PlaneTest{0, 0, 1, -0.5}, hits);  // z = 0.5 crosses every box
  EXPECT_EQ(hits.size(), 42u);
  hits.clear();
  tree.search(PlaneTest{0, 1, 0, -1e9}, hits);  // y = 1e9 only meets box 41
  EXPECT_EQ(hits, std::vector<int>{41});

  // The line y = z = 0.5 along x passes through the 40 cubes and box 40.
  struct Vec {
    double x, y, z;
  };
  hits.clear();
  const Vec origin{0, 0.5, 0.5};
  const Vec alongX{1, 0, 0};
  tree.search(themath::LineRTreeTest<double>(origin, alongX, -inf, inf, 1e-8), hits);
  // Box 41 is missed because it starts at y = 5.
  EXPECT_EQ(hits.size(), 41u);
  // Far beyond the cubes only box 40 is left.
  hits.clear();
  // The ray starts at x = 1e6 and the cubes end at 79, so they lie behind it.
  tree.search(themath::LineRTreeTest<double>(Vec{1e6, 0.5, 0.5}, alongX, 0, inf, 1e-8), hits);
  EXPECT_EQ(hits, std::vector<int>{40});
  // Along y, up through box 41.
  hits.clear();
  // The ray starts at y = 3, above cube 0 and box 40, which both end at y = 1, and meets box 41 at
  // y = 5.
  tree.search(themath::LineRTreeTest<double>(Vec{0.5, 3, 0.5}, Vec{0, 1, 0}, 0, inf, 1e-8), hits);
  EXPECT_EQ(hits, std::vector<int>{41});
}

TEST(PlaneTest, BoxesAgainstThePlaneZ0) {
  const PlaneTest z0{0, 0, 1, 0};
  EXPECT_EQ(z0(Box(0, 0, -1, 1, 1, 1)), SearchEnums::Intersects);
  EXPECT_EQ(z0(Box(0, 0, 0.5e-8, 1, 1, 1)), SearchEnums::Intersects);
  EXPECT_EQ(z0(Box(0, 0, 1, 1, 1, 2)), SearchEnums::Outside);
  EXPECT_EQ(z0(Box(0, 0, -2, 1, 1, -1)), SearchEnums::Outside);
  {
    // The same const predicate changes its answer inside this block, so it reads the point
    // tolerance when called, not when built. A gap of 0.5e-3 is within 1e-3, and the check after
    // the block shows that the former tolerance is back.
    PointToleranceScope wide(1e-3);
    EXPECT_EQ(z0(Box(0, 0, 0.5e-3, 1, 1, 1)), SearchEnums::Intersects);
  }
  EXPECT_EQ(z0(Box(0, 0, 0.5e-3, 1, 1, 1)), SearchEnums::Outside);
}

TEST(LineRTreeTest, SegmentsRaysAndLines) {
  // The line test takes any struct with x, y and z, so a local one is enough.
  struct Vec {
    double x, y, z;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Box unit(0, 0, 0, 1, 1, 1);
  struct Case {
    const char* name;
    Vec origin, direction;
    double t0, t1;
    SearchEnums::Containment expected;
  };
  // Points on the line are origin + t * direction for t from t0 to t1. The first segment ends at x
  // = -1 + 1.5 = 0.5, inside the unit box, and the one stopping short at x = -0.5, before it. The
  // diagonal direction has unit length and enters the box at t of about 1.732. The last line runs
  // 0.5e-8 above the top face in y, half the tolerance of 1e-8.
  const Case cases[] = {
      {"segment ending inside", {-1, 0.5, 0.5}, {1, 0, 0}, 0, 1.5, SearchEnums::Intersects},
      {"segment crossing", {-1, 0.5, 0.5}, {1, 0, 0}, 0, 5, SearchEnums::Intersects},
      {"segment stopping short", {-1, 0.5, 0.5}, {1, 0, 0}, 0, 0.5, SearchEnums::Outside},
      {"segment passing beside", {-1, 2, 0.5}, {1, 0, 0}, 0, 5, SearchEnums::Outside},
      {"infinite line through", {-5, 0.5, 0.5}, {1, 0, 0}, -inf, inf, SearchEnums::Intersects},
      {"infinite line beside", {-5, 0.5, 1.5}, {1, 0, 0}, -inf, inf, SearchEnums::Outside},
      {"ray pointing away", {2, 0.5, 0.5}, {1, 0, 0}, 0, inf, SearchEnums::Outside},
      {"diagonal ray",
       {-1, -1, -1},
       {0.5773502691896258, 0.5773502691896258, 0.5773502691896258},
       0,
       inf,
       SearchEnums::Intersects},
      {"touching within tolerance",
       {-5, 1 + 0.5e-8, 0.5},
       {1, 0, 0},
       -inf,
       inf,
       SearchEnums::Intersects},
  };
  for (const Case& c : cases) {
    themath::LineRTreeTest<double> test(c.origin, c.direction, c.t0, c.t1, 1e-8);
    EXPECT_EQ(test(unit), c.expected) << c.name;
  }
}

}  // namespace
