// The render string tree without drawing: groups filed by highlight, shown
// flag and font; one text renderer per font through a cache that keeps none
// alive; region lists that lose a removed group's labels at once; the
// context moved to every live renderer; bounds.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/notify/Modifiable.h"
#include "primitives/RenderStringTree.h"
#include "primitives/StringRenderer.h"
#include "primitives/TextRenderer.h"

namespace renderstringtreetest {

using namespace primdata;
using namespace primitives;
using T = TextAttrSetBuf;
using render::irenderable::Region;

TextAttrSetRef textSet(const std::u16string& font, bool highlighted, bool shown) {
  TextAttrSetRef set = TextAttrSetBuf::defaultRef();
  set.put(makeAttr(T::FontKey, RenderFont{font, 12, 1, 0}));
  putBoolRef(set, T::Flag1Key, highlighted);
  putBoolRef(set, T::Flag2Key, shown);
  return set;
}

// Labels at points along x, all of one set.
class Labels final : public ITextSrc {
 public:
  Labels(std::vector<double> xs, TextAttrSetRef set) : set_(std::move(set)) {
    for (double x : xs) {
      RenderString s;
      s.text = u"label";
      s.anchorTransform[3] = float(x);
      texts_.push_back(s);
    }
  }
  std::shared_ptr<ITextSrc> clone() const override { return std::make_shared<Labels>(*this); }
  void transform(const Transform4f&) override {}
  uint64_t textCount() const override { return texts_.size(); }
  const RenderString& text(uint64_t i) const override { return texts_[i]; }
  TextAttrSetRef attrSet(uint64_t) const override { return set_; }
  void setAttrSet(uint64_t, const TextAttrSetRef& set) override { set_ = set; }

 private:
  std::vector<RenderString> texts_;
  TextAttrSetRef set_;
};

struct Group {
  Group(std::vector<double> xs, TextAttrSetRef set) : source(std::move(xs), std::move(set)) {
    for (uint64_t i = 0; i < source.textCount(); ++i) group.indices.push_back(i);
    group.source = &source;
  }
  Labels source;
  DrawableRenderString group;
};

struct Notices : IModifiedListener {
  int count = 0;
  void modified(Modifiable*, uint32_t) override { ++count; }
};

TEST(RenderStringTree, FilesGroupsAndSharesOneRendererPerFont) {
  struct Case {
    const char* name;
    std::vector<TextAttrSetRef> sets;
    std::size_t leaves;
    std::size_t renderers;
  };
  const Case cases[] = {
      {"fonts differing in name: two leaves, two renderers",
       {textSet(u"A", false, true), textSet(u"B", false, true)},
       2,
       2},
      {"equal fonts, other highlight: two leaves, one renderer",
       {textSet(u"A", false, true), textSet(u"A", true, true)},
       2,
       1},
      {"one set: one leaf", {textSet(u"A", false, true), textSet(u"A", false, true)}, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<Group>> groups;
    RenderStringTree tree;
    tree.initAttributeKeys();
    for (const auto& set : c.sets) {
      groups.push_back(std::make_unique<Group>(std::vector<double>{0, 1}, set));
      ASSERT_TRUE(tree.add(&groups.back()->group)) << c.name;
      EXPECT_NE(groups.back()->group.leaf, nullptr) << c.name;
    }
    const std::vector<RenderStringTreeLeaf*> leaves = tree.stringLeaves();
    EXPECT_EQ(leaves.size(), c.leaves) << c.name;
    EXPECT_EQ(tree.fontCacheSize(), c.renderers) << c.name;
    std::size_t labels = 0;
    for (RenderStringTreeLeaf* leaf : leaves) labels += leaf->labelCount();
    EXPECT_EQ(labels, 2 * c.sets.size()) << c.name;
    // Every label of a leaf draws through the leaf's renderer.
    for (const auto& g : groups) {
      const auto* own = g->group.leaf->labels(&g->group);
      ASSERT_NE(own, nullptr);
      for (const auto& label : *own) {
        EXPECT_EQ(label->textRenderer(), g->group.leaf->textRenderer()) << c.name;
        EXPECT_FALSE(label->useRendererColor()) << c.name;
      }
    }
    for (const auto& g : groups) EXPECT_TRUE(tree.remove(&g->group, true)) << c.name;
    for (const auto& g : groups) EXPECT_EQ(g->group.leaf, nullptr) << c.name;
  }
}

TEST(RenderStringTree, TheFontCacheKeepsNoRendererAlive) {
  Group a({0}, textSet(u"A", false, true));
  Group b({0}, textSet(u"A", true, true));
  RenderStringTree tree;
  tree.initAttributeKeys();
  ASSERT_TRUE(tree.add(&a.group));
  std::shared_ptr<TextRenderer> first = a.group.leaf->textRenderer();
  const std::weak_ptr<TextRenderer> watch = first;
  const RenderFont font{u"A", 12, 1, 0};
  EXPECT_EQ(tree.cachedRenderer(font), first);

  // The last group of the font out: the renderer dies with its leaf, the
  // entry at the next rebuild.
  tree.remove(&a.group, true);
  EXPECT_EQ(tree.fontCacheSize(), 1u);
  EXPECT_FALSE(watch.expired()) << "the test still holds it";
  first.reset();
  EXPECT_TRUE(watch.expired());
  tree.rebuild();
  EXPECT_EQ(tree.fontCacheSize(), 0u);

  // Filing the font again makes a new renderer.
  ASSERT_TRUE(tree.add(&b.group));
  EXPECT_EQ(tree.fontCacheSize(), 1u);
  EXPECT_NE(tree.cachedRenderer(font), nullptr);

  tree.clear();
  EXPECT_EQ(tree.fontCacheSize(), 0u);
  EXPECT_EQ(b.group.leaf, nullptr);
}

TEST(RenderStringTree, RegionListsLoseARemovedGroupAtOnce) {
  Group left({-5, -4}, textSet(u"A", false, true));
  Group right({5}, textSet(u"A", false, true));
  RenderStringTree tree;
  tree.initAttributeKeys();
  ASSERT_TRUE(tree.add(&left.group));
  ASSERT_TRUE(tree.add(&right.group));

  // Regions: the whole space (no planes), x <= 0, and the empty region of
  // the marker plane.
  render::PrepareInfo prepare;
  prepare.cullRegions->push_back(std::make_shared<Region>());
  auto halfSpace = std::make_shared<Region>();
  halfSpace->planes.push_back({1, 0, 0, 0});
  prepare.cullRegions->push_back(halfSpace);
  auto empty = std::make_shared<Region>();
  empty->planes.push_back(Region::kEmptyMarker);
  prepare.cullRegions->push_back(empty);
  tree.prepare(prepare);

  RenderStringTreeLeaf* leaf = left.group.leaf;
  ASSERT_EQ(leaf, right.group.leaf);
  ASSERT_EQ(leaf->regionCount(), 3u);
  EXPECT_EQ(leaf->regionList(0).size(), 3u);
  EXPECT_EQ(leaf->regionList(1).size(), 2u);
  EXPECT_EQ(leaf->regionList(2).size(), 0u) << "the marker plane is the empty region";

  // Removing without pruning keeps the leaf (the other group is there) and
  // takes the destroyed labels out of every list before the next bind.
  ASSERT_TRUE(tree.remove(&left.group, false));
  EXPECT_EQ(leaf->regionList(0).size(), 1u);
  EXPECT_EQ(leaf->regionList(1).size(), 0u);
  const auto* remaining = leaf->labels(&right.group);
  ASSERT_NE(remaining, nullptr);
  EXPECT_EQ(leaf->regionList(0)[0], (*remaining)[0].get());
  // A draw between the remove and the next bind touches only live labels
  // (outside the translucent pass it draws nothing, and needs no context).
  render::irenderable::RInfo info;
  info.pass = render::irenderable::OpaquePass;
  leaf->draw(info, nullptr);
  info.regionIndex = 7;  // no list for it: nothing
  leaf->draw(info, nullptr);
}

TEST(RenderStringTree, SetContextWithTheSurfaceHeldDoesNothing) {
  Group a({0}, textSet(u"A", false, true));
  RenderStringTree tree;
  tree.initAttributeKeys();
  ASSERT_TRUE(tree.add(&a.group));
  Notices notices;
  tree.addListener(&notices);
  tree.setContext(nullptr);  // the surface held: nothing
  EXPECT_EQ(notices.count, 0);
  EXPECT_EQ(a.group.leaf->textRenderer()->context(), nullptr);
  tree.removeListener(&notices);
}

TEST(RenderStringTree, BoundsOfEveryLabelAndNoneWhenEmpty) {
  RenderStringTree tree;
  tree.initAttributeKeys();
  themath::BoundingBox3<double> box(1, 2, 3, 4, 5, 6);
  tree.growBounds(box);
  EXPECT_EQ(box, themath::BoundingBox3<double>(1, 2, 3, 4, 5, 6));

  Group a({-3, 7}, textSet(u"A", false, true));
  ASSERT_TRUE(tree.add(&a.group));
  themath::BoundingBox3<double> grown;
  tree.growBounds(grown);
  EXPECT_EQ(grown.minX, -3);
  EXPECT_EQ(grown.maxX, 7);
}

}  // namespace renderstringtreetest
