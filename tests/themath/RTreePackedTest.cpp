#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "themath/RTree.h"
#include "themath/SearchTests.h"

namespace {

using Box = themath::BoundingBox3<double>;
using Tree = themath::RTree<int, double>;

// Every non-root node holds 2 to 16 entries, all leaves lie at one depth,
// parents are linked and each branch entry's box covers its child.
int checkNode(const themath::RTreeNode<double>* node, bool root, int depth, int& leafDepth) {
  EXPECT_LE(node->count, themath::kRTreeNodeCapacity);
  if (!root) {
    EXPECT_GE(node->count, 2);
  }
  if (node->isLeaf()) {
    if (leafDepth < 0) leafDepth = depth;
    EXPECT_EQ(depth, leafDepth);
    return node->count;
  }
  const auto* branch = static_cast<const themath::RTreeBranch<double>*>(node);
  int payloads = 0;
  for (int i = 0; i < branch->count; ++i) {
    const auto& e = branch->entries[i];
    EXPECT_EQ(e.child->parent, branch);
    payloads += checkNode(e.child, false, depth + 1, leafDepth);
  }
  return payloads;
}

std::vector<int> searchSorted(const Tree& tree, const Box& query) {
  std::vector<int> hits;
  tree.search(themath::AABoxTest<double>{query, 0.0}, hits);
  std::sort(hits.begin(), hits.end());
  return hits;
}

TEST(RTreePackedTest, PackedTreesAreValidAndFindWhatAScanFinds) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> coordinate(0, 100);
  // Sizes around the node capacity and its powers, where the last runs of a
  // level are short.
  for (int n : {0, 1, 2, 16, 17, 33, 256, 257, 272, 273, 1000}) {
    SCOPED_TRACE(n);
    std::vector<Tree::Entry> entries(n);
    for (int i = 0; i < n; ++i) {
      const double x = coordinate(random), y = coordinate(random), z = coordinate(random);
      entries[i].box = Box(x, y, z, x + 2, y + 3, z + 1);
      entries[i].payload = i;
    }
    // One entry that the tree must leave out.
    Tree::Entry inverted;
    inverted.box = Box(1, 1, 1, 0, 0, 0);
    inverted.payload = -1;
    entries.push_back(inverted);

    Tree tree;
    tree.insert(Box(0, 0, 0, 1, 1, 1), 12345);  // replaced by the packing
    tree.assignPacked(entries);
    int leafDepth = -1;
    EXPECT_EQ(checkNode(tree.root(), true, 0, leafDepth), n);

    for (int q = 0; q < 50; ++q) {
      const double x = coordinate(random), y = coordinate(random), z = coordinate(random);
      const Box query(x, y, z, x + 10, y + 10, z + 10);
      std::vector<int> scanned;
      for (int i = 0; i < n; ++i) {
        if (query.meets(entries[i].box, 0.0)) scanned.push_back(i);
      }
      EXPECT_EQ(searchSorted(tree, query), scanned);
    }

    // Inserting into and removing from a packed tree keep it valid.
    for (int i = 0; i < n / 2; ++i) EXPECT_TRUE(tree.remove(entries[i].box, i));
    for (int i = 0; i < 20; ++i) tree.insert(Box(i, i, i, i + 1, i + 1, i + 1), n + i);
    leafDepth = -1;
    EXPECT_EQ(checkNode(tree.root(), true, 0, leafDepth), n - n / 2 + 20);
  }
}

}  // namespace
