// Attribute trees: filing by key values, pruning, rebuilding, the leaf
// cache (also for equal sets that are different buffers), keys added after
// filing; and the packing of the primitive tree's leaves into buffers of at
// most 32768 vertices.

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "primdata/PrimAttrSetBuf.h"
#include "primitives/AttributeTree.h"
#include "primitives/PrimitiveTree.h"

namespace attributetreetest {

using namespace primdata;
using namespace primitives;
using K = PrimAttrSetBuf;

// The tree stores the address of an Item, not a copy, so an Item must stay where it is while
// filed. The set can be swapped for another at any time without the tree hearing of it.
struct Item {
  PrimAttrSetRef set;
};

// A small concrete tree for the tests. The order of the keys given here is the order of the
// levels: the root branches on the first key, its children on the second, and the leaves hang
// below the last.
class ItemTree final : public AttributeTree<Item*> {
 public:
  explicit ItemTree(std::vector<std::uint32_t> keys) {
    for (std::uint32_t key : keys) addKey(key);
  }
  using AttributeTree::getLeaf;

 protected:
  // Reads the item's set at the time of the call, so after an edit the tree sees the new set here,
  // while the item still sits in the leaf of the old one until it is filed again.
  AnyAttrSetRef setOf(Item* item) const override { return AnyAttrSetRef::share(item->set.get()); }
};

// Starts from the default set and writes three keys, so two calls with the same arguments give
// sets with equal values, which must lead to the same leaf.
PrimAttrSetRef setWith(bool highlighted, bool shown, PrimType type) {
  PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  putBoolRef(set, K::HighlightKey, highlighted);
  putBoolRef(set, K::ShownKey, shown);
  PrimAttrSetBuf::setPrimTypeRef(set, int(type));
  return set;
}

// Branches and leaves below a node, by depth.
struct Shape {
  std::size_t branches = 0;
  std::size_t leaves = 0;
  // Counted in steps from the root, which is at 0; in a fully filed tree the leaves lie as deep as
  // there are keys.
  std::size_t maxDepth = 0;
};
// Walks depth first and adds to the caller's shape. A node that is not a branch counts as a leaf,
// even one that holds no items any more, which is how the removal test sees leaves that await
// pruning.
void measure(AttributeNode<Item*>* node, std::size_t depth, Shape& shape) {
  shape.maxDepth = std::max(shape.maxDepth, depth);
  if (AttributeBranch<Item*>* b = node->asBranch()) {
    ++shape.branches;
    for (const auto& child : b->children()) measure(child.node, depth + 1, shape);
  } else {
    ++shape.leaves;
  }
}
// A tree without a root gives a shape of zeros.
Shape shapeOf(const ItemTree& tree) {
  Shape shape;
  if (tree.root()) measure(tree.root(), 0, shape);
  return shape;
}

TEST(AttributeTree, FilesByTheValuesOfItsKeys) {
  struct Case {
    const char* name;
    std::vector<PrimAttrSetRef> sets;
    // With three keys the branches lie at depths 0 to 2. "Three of four combinations" has the
    // root, two highlight values below it and three highlight-shown pairs below those: 1 + 2 + 3 =
    // 6 branches, each pair with one leaf for the single type.
    std::size_t branches;  // the root included
    std::size_t leaves;
  };
  const Case cases[] = {
      {"one set", {setWith(false, true, TriangleType)}, 3, 1},
      {"equal sets share a leaf",
       {setWith(false, true, TriangleType), setWith(false, true, TriangleType)},
       3,
       1},
      {"differ in the last key: one chain, two leaves",
       {setWith(false, true, TriangleType), setWith(false, true, LineType)},
       3,
       2},
      {"differ in the first key: two chains",
       {setWith(false, true, TriangleType), setWith(true, true, TriangleType)},
       5,
       2},
      {"three of four combinations",
       {setWith(false, true, PointType), setWith(true, false, PointType),
        setWith(true, true, PointType)},
       6,
       3},
  };
  for (const Case& c : cases) {
    ItemTree tree({K::HighlightKey, K::ShownKey, K::TypeKey});
    std::vector<Item> items;
    // All items go in before the first address is taken below; a later push_back could move the
    // vector's storage and leave the tree with dangling pointers.
    for (const auto& set : c.sets) items.push_back({set});
    for (Item& item : items) EXPECT_TRUE(tree.add(&item)) << c.name;
    const Shape shape = shapeOf(tree);
    EXPECT_EQ(shape.branches, c.branches) << c.name;
    EXPECT_EQ(shape.leaves, c.leaves) << c.name;
    EXPECT_EQ(shape.maxDepth, 3u) << c.name;
    tree.rebuild();
    EXPECT_EQ(tree.leaves().size(), c.leaves) << c.name;
    std::vector<Item*> all;
    tree.root()->collect(all, nullptr);
    // Items with equal sets share a leaf but are not merged: the case with two equal sets has one
    // leaf and still collects two items.
    EXPECT_EQ(all.size(), items.size()) << c.name;
    for (Item& item : items) EXPECT_NE(tree.leafOf(&item), nullptr) << c.name;
    // Filing again is refused; every item is still in one leaf.
    EXPECT_FALSE(tree.add(&items[0])) << c.name;
    EXPECT_EQ(tree.filedCount(), items.size()) << c.name;
  }
}

TEST(AttributeTree, AMissingValueFilesUnderTheEmptyChildAndBoolLookupsNeedBools) {
  // Key 9 lies beyond the eight slots of a primitive set: its value is
  // empty.
  ItemTree tree({K::HighlightKey, 9, K::TypeKey});
  Item item{setWith(true, true, TriangleType)};
  ASSERT_TRUE(tree.add(&item));
  AttributeBranch<Item*>* root = tree.root();
  ASSERT_NE(root, nullptr);
  AttributeNode<Item*>* highlighted = root->findChild(true);
  ASSERT_NE(highlighted, nullptr);
  EXPECT_EQ(root->findChild(false), nullptr);
  AttributeBranch<Item*>* level1 = highlighted->asBranch();
  ASSERT_NE(level1, nullptr);
  ASSERT_EQ(level1->children().size(), 1u);
  // The missing value gets a child of its own with a null value, so the level is kept and the type
  // level still follows beneath it.
  EXPECT_EQ(level1->children()[0].value, nullptr);
  EXPECT_NE(level1->findChild(AttrPtr{}), nullptr);
  // The type level holds no bools.
  AttributeBranch<Item*>* level2 = level1->children()[0].node->asBranch();
  ASSERT_NE(level2, nullptr);
  EXPECT_EQ(level2->findChild(true), nullptr);
}

// Runs the same steps with both values of the prune flag. Without it the emptied leaf stays in the
// tree until rebuild; with it the leaf goes inside remove. After the rebuild both ways must end
// alike.
TEST(AttributeTree, RemovePrunesAtOnceOrAtTheNextRebuild) {
  struct Case {
    bool prune;
    bool leafStaysUntilRebuild;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    ItemTree tree({K::HighlightKey, K::ShownKey, K::TypeKey});
    Item a{setWith(false, true, TriangleType)};
    Item b{setWith(false, true, LineType)};
    ASSERT_TRUE(tree.add(&a));
    ASSERT_TRUE(tree.add(&b));
    EXPECT_EQ(tree.leafCacheSize(), 2u);

    EXPECT_TRUE(tree.remove(&a, c.prune));
    EXPECT_FALSE(tree.remove(&a, c.prune)) << "removed twice";
    EXPECT_EQ(shapeOf(tree).leaves, c.leafStaysUntilRebuild ? 2u : 1u);
    // The tree is dirty in both modes: pruning at once does not replace the rebuild.
    EXPECT_TRUE(tree.isDirty());
    tree.rebuild();
    EXPECT_EQ(shapeOf(tree).leaves, 1u);
    EXPECT_EQ(tree.leafCacheSize(), 1u) << "the pruned leaf's cache entry goes with it";

    // The last one out takes the root along.
    EXPECT_TRUE(tree.remove(&b, c.prune));
    tree.rebuild();
    EXPECT_EQ(tree.root(), nullptr);
    EXPECT_EQ(tree.leafCacheSize(), 0u);
    EXPECT_TRUE(tree.leaves().empty());

    // Filing again builds from nothing.
    EXPECT_TRUE(tree.add(&a));
    tree.rebuild();
    EXPECT_EQ(tree.leaves().size(), 1u);
  }
}

// clear drops the nodes, the leaf cache and the record of which item is in which leaf. The items
// are untouched, so b can be filed again straight away, while removing a reports that it is not
// filed.
TEST(AttributeTree, ClearThenAddStartsFromNothing) {
  ItemTree tree({K::HighlightKey, K::TypeKey});
  Item a{setWith(false, true, TriangleType)};
  Item b{setWith(true, true, TriangleType)};
  tree.add(&a);
  tree.add(&b);
  tree.clear();
  EXPECT_EQ(tree.root(), nullptr);
  EXPECT_EQ(tree.leafCacheSize(), 0u);
  EXPECT_EQ(tree.leafOf(&a), nullptr);
  EXPECT_FALSE(tree.remove(&a, true));
  EXPECT_TRUE(tree.add(&b));
  EXPECT_EQ(shapeOf(tree).leaves, 1u);
  EXPECT_EQ(tree.leafCacheSize(), 1u);
}

// The cache is keyed by the set's buffer, not by its values, so several entries may point to one
// leaf. When that leaf is pruned all of them must go: clearing just the entry of the last removed
// item's set would leave the other pointing to a freed leaf.
TEST(AttributeTree, LeafCacheForgetsEqualSetsOfAPrunedLeaf) {
  // The default set is not interned; an edit that changes nothing interns
  // an equal copy, another buffer.
  const PrimAttrSetRef plain = PrimAttrSetBuf::defaultRef();
  PrimAttrSetRef copy = PrimAttrSetBuf::defaultRef();
  copy.beginEdit();
  copy.endEdit();
  ASSERT_NE(copy.get(), plain.get());
  ASSERT_TRUE(copy->equals(*plain));

  for (bool prune : {true, false}) {
    ItemTree tree({K::HighlightKey, K::ShownKey});
    Item a{plain};
    Item b{copy};
    ASSERT_TRUE(tree.add(&a));
    ASSERT_TRUE(tree.add(&b));
    // Two cache entries, one leaf.
    EXPECT_EQ(tree.leafCacheSize(), 2u);
    EXPECT_EQ(tree.cachedLeaf(plain.get()), tree.cachedLeaf(copy.get()));
    EXPECT_EQ(tree.leafOf(&a), tree.leafOf(&b));

    tree.remove(&a, prune);
    tree.remove(&b, prune);
    tree.rebuild();
    EXPECT_EQ(tree.leafCacheSize(), 0u);
    EXPECT_EQ(tree.cachedLeaf(copy.get()), nullptr);
    // Filing through the copy again finds a live leaf (the sanitizers
    // would report a freed one).
    ASSERT_TRUE(tree.add(&b));
    EXPECT_EQ(tree.leafOf(&b), tree.cachedLeaf(copy.get()));
    tree.rebuild();
    EXPECT_EQ(tree.leaves().size(), 1u);
  }
}

TEST(AttributeTree, RemoveFindsADrawableWhoseSetChanged) {
  ItemTree tree({K::HighlightKey, K::TypeKey});
  Item a{setWith(false, true, TriangleType)};
  ASSERT_TRUE(tree.add(&a));
  // Kept for comparing addresses; it is not dereferenced after the item moves.
  AttributeLeaf<Item*>* before = tree.leafOf(&a);
  putBoolRef(a.set, K::HighlightKey, true);
  // Filing it again moves it to the leaf of its new set.
  EXPECT_TRUE(tree.add(&a));
  EXPECT_NE(tree.leafOf(&a), before);
  tree.rebuild();
  EXPECT_EQ(tree.leaves().size(), 1u);
  // Now the set says false while a is filed under true. remove has to go by the leaf recorded for
  // the item; a walk by the present set would look under false and not find it.
  putBoolRef(a.set, K::HighlightKey, false);
  EXPECT_TRUE(tree.remove(&a, true));
  EXPECT_EQ(tree.root(), nullptr);
}

// The new key adds a level below the existing one, so items filed earlier must move one level
// down. Here a starts in a leaf at depth 1 and ends at depth 2, beside b, from which it differs by
// type alone.
TEST(AttributeTree, KeysAddedAfterFilingRefileEveryDrawable) {
  ItemTree tree({K::HighlightKey});
  ItemTree none({});
  Item a{setWith(false, true, TriangleType)};
  Item b{setWith(false, true, LineType)};
  // Without keys nothing is filed.
  EXPECT_FALSE(none.add(&a));
  EXPECT_EQ(none.getLeaf(AnyAttrSetRef::share(a.set.get())), nullptr);

  ASSERT_TRUE(tree.add(&a));
  tree.addKey(K::TypeKey);
  // b's walk meets a branch where a's leaf was.
  ASSERT_TRUE(tree.add(&b));
  const Shape shape = shapeOf(tree);
  EXPECT_EQ(shape.maxDepth, 2u);
  EXPECT_EQ(shape.leaves, 2u);
  EXPECT_NE(tree.leafOf(&a), tree.leafOf(&b));
  // A leaf carries the last key of the path that leads to it, which after the refiling is the
  // added one.
  EXPECT_EQ(tree.leafOf(&a)->key(), K::TypeKey);
  EXPECT_TRUE(tree.remove(&a, true));
  EXPECT_TRUE(tree.remove(&b, true));
  EXPECT_EQ(tree.root(), nullptr);
}

// ---------------------------------------------------------------------------
// Packing of the primitive tree's leaves.

class CountSource final : public IPrimitiveSource {
 public:
  CountSource(std::uint64_t count, PrimAttrSetRef set) : count_(count), set_(std::move(set)) {}
  std::shared_ptr<IPrimitiveSource> clone() const override {
    return std::make_shared<CountSource>(*this);
  }
  void transform(const Transform4f&) override {}
  uint64_t primitiveCount() const override { return count_; }
  PrimType primType(uint64_t) const override { return set_->primType(); }
  PrimAttrSetRef attrSet(uint64_t) const override { return set_; }
  void setAttrSet(uint64_t, const PrimAttrSetRef& s) override { set_ = s; }
  // The vertex is made up from its indices: x is the primitive, y the corner. It is written into
  // the caller's scratch, so the returned reference holds the values until scratch is used again.
  // The bounds test relies on this pattern.
  const Vertex& vertexRef(uint64_t i, uint64_t j, Vertex& scratch) const override {
    scratch.position = {float(i), float(j), 0};
    return scratch;
  }

 private:
  std::uint64_t count_;
  PrimAttrSetRef set_;
};

// A drawable with its source, listing primitives 0 to n - 1. The drawable points to the source
// member beside it, so a copied or moved PrimRun would still point into the old one; keep it in
// place.
struct PrimRun {
  explicit PrimRun(std::uint64_t n, PrimType type = TriangleType)
      : source(n, setWith(false, true, type)) {
    drawable.source = &source;
    drawable.primitives.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) drawable.primitives[i] = i;
  }
  CountSource source;
  DrawablePrim drawable;
};

// (buffer index, first primitive, vertices) of each piece.
struct Placed {
  std::size_t buffer;
  std::size_t first;
  std::uint32_t vertices;
  bool operator==(const Placed&) const = default;
};
// Turns buffer pointers into positions in the leaf's buffer list so that cases can state them as
// numbers. A drawable without placements gives an empty list.
std::vector<Placed> placementsOf(const PrimitiveTreeLeaf& leaf, const DrawablePrim& drawable) {
  std::vector<Placed> out;
  const auto* pieces = leaf.placements(&drawable);
  if (pieces == nullptr) return out;
  for (const auto& piece : *pieces) {
    std::size_t index = 0;
    while (index < leaf.buffers().size() && leaf.buffers()[index].get() != piece->buffer) ++index;
    out.push_back({index, piece->firstPrimitive, piece->vertexCount});
  }
  return out;
}

// A buffer takes whole primitives: 32768 / 3 leaves room for 10922 triangles, or 32766 vertices.
// Of 20000 triangles, 9078 go on to the second buffer, as 27234 vertices. With 10000 already
// there, the next drawable puts 922 in the first buffer and starts the second at its own primitive
// 922.
TEST(PrimitiveTreeLeaf, PacksDrawablesIntoBuffersOf32768Vertices) {
  struct Case {
    const char* name;
    PrimType type;
    std::vector<std::uint64_t> sizes;
    // Placements of the last drawable, and the buffers' primitive counts.
    std::vector<Placed> last;
    // These count primitives of all drawables together, whereas the placements count vertices of
    // the last one: for sizes 100 and 50, the 150 in the placement is 50 * 3 and the 150 here is
    // 100 + 50.
    std::vector<std::size_t> counts;
  };
  const Case cases[] = {
      {"20000 triangles in two buffers",
       TriangleType,
       {20000},
       {{0, 0, 32766}, {1, 10922, 27234}},
       {10922, 9078}},
      {"a small one fits the first buffer with room",
       TriangleType,
       {100, 50},
       {{0, 0, 150}},
       {150}},
      {"starts in the room left in the last buffer, continues in a new one",
       TriangleType,
       {10000, 10000},
       {{0, 0, 922 * 3}, {1, 922, 9078 * 3}},
       {10922, 9078}},
      {"an earlier buffer with room takes a whole drawable",
       TriangleType,
       {10000, 10922, 900},
       {{1, 0, 2700}},
       {10922, 10900}},
      {"lines: 16384 to a buffer",
       LineType,
       {40000},
       {{0, 0, 32768}, {1, 16384, 32768}, {2, 32768, 14464}},
       {16384, 16384, 7232}},
      {"points fill 32768", PointType, {32769}, {{0, 0, 32768}, {1, 32768, 1}}, {32768, 1}},
      {"no primitives: no buffer", TriangleType, {0}, {}, {}},
  };
  for (const Case& c : cases) {
    const AnyAttrSetRef set = AnyAttrSetRef::share(setWith(false, true, c.type).get());
    PrimitiveTreeLeaf leaf(K::OpaqueKey, set, true, false);
    // Held by pointer because the leaf keeps the drawables' addresses, which must survive the
    // growth of this vector.
    std::vector<std::unique_ptr<PrimRun>> runs;
    for (std::uint64_t n : c.sizes) {
      runs.push_back(std::make_unique<PrimRun>(n, c.type));
      ASSERT_TRUE(leaf.add(&runs.back()->drawable)) << c.name;
    }
    EXPECT_FALSE(leaf.add(&runs.back()->drawable)) << c.name << ": added twice";
    // Holds for the case of no primitives too: a leaf is empty when it has no drawables, not when
    // it has no buffers.
    EXPECT_FALSE(leaf.isEmpty()) << c.name;
    EXPECT_EQ(placementsOf(leaf, runs.back()->drawable), c.last) << c.name;
    std::vector<std::size_t> counts;
    for (const auto& buffer : leaf.buffers()) {
      counts.push_back(buffer->primitiveCount());
      EXPECT_LE(buffer->vertexTotal(), PrimitiveBuffer::kMaxVertices) << c.name;
    }
    EXPECT_EQ(counts, c.counts) << c.name;

    // Every drawable out: every buffer goes, the leaf is empty.
    for (const auto& run : runs) EXPECT_TRUE(leaf.remove(&run->drawable)) << c.name;
    EXPECT_FALSE(leaf.remove(&runs.front()->drawable)) << c.name;
    EXPECT_TRUE(leaf.buffers().empty()) << c.name;
    EXPECT_TRUE(leaf.isEmpty()) << c.name;
  }
}

TEST(PrimitiveTree, FilesDrawablesUnderLeavesThatPackThem) {
  PrimitiveTree tree;
  tree.initAttributeKeys();
  EXPECT_EQ(tree.keys(), (std::vector<std::uint32_t>{K::HighlightKey, K::ShownKey, K::SurfaceKey,
                                                     K::ParamsKey, K::TypeKey, K::AllocatorsKey,
                                                     K::MaterialKey, K::OpaqueKey}));
  PrimRun big(20000);
  PrimRun small(10);
  PrimRun lines(5, LineType);
  ASSERT_TRUE(tree.add(&big.drawable));
  ASSERT_TRUE(tree.add(&small.drawable));
  ASSERT_TRUE(tree.add(&lines.drawable));
  const std::vector<PrimitiveTreeLeaf*> leaves = tree.primitiveLeaves();
  ASSERT_EQ(leaves.size(), 2u);
  // The order of the leaves is not assumed, so the triangle leaf is picked by its type.
  PrimitiveTreeLeaf* triangles = leaves[0]->type() == TriangleType ? leaves[0] : leaves[1];
  ASSERT_EQ(triangles->buffers().size(), 2u);
  EXPECT_EQ(triangles->buffers()[0]->primitiveCount(), 10922u);
  // The 9078 triangles left over from the big run plus the 10 of the small one.
  EXPECT_EQ(triangles->buffers()[1]->primitiveCount(), 9088u);

  // Bounds of every vertex: i in x, the corner in y.
  themath::BoundingBox3<double> box;
  tree.growBounds(box);
  EXPECT_EQ(box.minX, 0);
  EXPECT_EQ(box.maxX, 19999);
  EXPECT_EQ(box.maxY, 2);

  // Buffer modes follow the tree's switch.
  tree.setUseGpuBuffers(false);
  for (PrimitiveTreeLeaf* leaf : tree.primitiveLeaves()) {
    for (const auto& buffer : leaf->buffers()) {
      EXPECT_EQ(buffer->vertexBuffer().preferredMode(), gl::ClientMode);
    }
  }
  // Neither call prunes, yet the emptied triangle leaf must be missing from the next list of
  // leaves, which leaves the one with the lines.
  tree.remove(&big.drawable, false);
  tree.remove(&small.drawable, false);
  EXPECT_EQ(tree.primitiveLeaves().size(), 1u);
  tree.clear();
  // An empty tree must leave the caller's box as it was, neither resetting it nor growing it
  // towards the origin.
  themath::BoundingBox3<double> unchanged(1, 2, 3, 4, 5, 6);
  tree.growBounds(unchanged);
  EXPECT_EQ(unchanged.minX, 1);
  EXPECT_EQ(unchanged.maxZ, 6);
}

}  // namespace attributetreetest
