#include "primdata/PrimAttrSetBuf.h"
#include "render/Material.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <thread>
#include <vector>

using namespace primdata;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

AttrInternTable& table() {
  return PrimAttrSetBuf::internTableOfClass();
}

PrimAttrParams paramsWith(float lineWidth, float pointSize = 1.0f) {
  PrimAttrParams p;
  p.lineWidth = lineWidth;
  p.pointSize = pointSize;
  return p;
}

TEST(AttrHash, FollowsTheKeyAndValueRules) {
  // Worked out independently: FNV-1a 64 of the key's little-endian bytes
  // XOR the value part.
  EXPECT_EQ(makeAttr(1, true)->hash(), 0x0249763bc199e148ull);
  EXPECT_EQ(makeAttr(5, TriangleType)->hash(), 0xa05ad4c5a4f8e837ull);
  EXPECT_EQ(makeAttr(0, PrimAttrParams{})->hash(), 0xeb65bd201351b410ull);
  // -0.0 hashes as 0.0, as it compares equal.
  EXPECT_EQ(makeAttr(0, paramsWith(0.0f))->hash(), makeAttr(0, paramsWith(-0.0f))->hash());
}

TEST(AttrEquality, NeedsTheSameTypeKeyAndValue) {
  EXPECT_TRUE(makeAttr(1, true)->equals(*makeAttr(1, true)));
  EXPECT_FALSE(makeAttr(1, true)->equals(*makeAttr(2, true)));
  EXPECT_FALSE(makeAttr(1, true)->equals(*makeAttr(1, false)));
  // Same key, same number, different attribute types.
  EXPECT_FALSE(makeAttr(5, true)->equals(*makeAttr(5, LineType)));
  EXPECT_TRUE(makeAttr(5, true)->notEquals(*makeAttr(5, LineType)));
}

TEST(AttrEntry, NaNSizesAreTakenAsTheDefaults) {
  const auto params = makeAttr(0, paramsWith(kNaN, kNaN));
  EXPECT_EQ(*attrValue<PrimAttrParams>(params), PrimAttrParams{});
  EXPECT_TRUE(params->equals(*params));
  RenderFont font;
  font.size = kNaN;
  EXPECT_EQ(attrValue<RenderFont>(makeAttr(0, font))->size, 12.0f);
}

TEST(PrimAttrSet, DefaultSetContents) {
  PrimAttrSetRef def = PrimAttrSetBuf::defaultRef();
  EXPECT_EQ(def->params(), PrimAttrParams{});
  EXPECT_TRUE(def->flag(PrimAttrSetBuf::OpaqueKey, false));
  EXPECT_TRUE(def->flag(PrimAttrSetBuf::SurfaceKey, false));
  EXPECT_EQ(*getAttrValue<std::shared_ptr<render::Material>>(*def, PrimAttrSetBuf::MaterialKey),
            PrimAttrSetBuf::defaultMaterial());
  EXPECT_EQ(def->primType(), PointType);
  EXPECT_FALSE(def->flag(PrimAttrSetBuf::HighlightKey, true));
  EXPECT_TRUE(def->flag(PrimAttrSetBuf::ShownKey, false));
  // Key 9 has no slot.
  EXPECT_FALSE(def->get(9));
  PrimAttrSetRef edited = def;
  edited.beginEdit();
  EXPECT_FALSE(edited.set(makeAttr(9, true)));
  edited.endEdit();
  EXPECT_TRUE(edited->equals(*def));
}

TEST(PrimAttrSet, IndependentEditsToEqualValuesShareOneBuffer) {
  const uint64_t before = table().size();
  PrimAttrSetRef a = PrimAttrSetBuf::defaultRef();
  PrimAttrSetRef b = PrimAttrSetBuf::defaultRef();
  putBoolRef(a, PrimAttrSetBuf::HighlightKey, true);
  putParamsRef(a, PrimAttrSetBuf::ParamsKey, paramsWith(2.5f));
  // The other way round, through nested edits.
  b.beginEdit();
  b.set(makeAttr(PrimAttrSetBuf::ParamsKey, paramsWith(2.5f)));
  b.beginEdit();
  b.set(makeAttr(PrimAttrSetBuf::HighlightKey, true));
  b.endEdit();
  EXPECT_EQ(b->editCount(), 1u);
  b.endEdit();

  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->refCount(), 2u);
  // The intermediate set of a (highlight only) went when a moved on; b's
  // private copy was freed when it met a's buffer (the leak check of the
  // sanitizer build would see either).
  EXPECT_EQ(table().size(), before + 1);
  a.reset();
  b.reset();
  EXPECT_EQ(table().size(), before);
}

TEST(PrimAttrSet, TheDefaultSetIsNotInterned) {
  PrimAttrSetRef def = PrimAttrSetBuf::defaultRef();
  PrimAttrSetRef edited = def;
  putBoolRef(edited, PrimAttrSetBuf::HighlightKey, true);
  putBoolRef(edited, PrimAttrSetBuf::HighlightKey, false);
  EXPECT_TRUE(edited->equals(*def));
  EXPECT_NE(edited.get(), def.get());
  EXPECT_TRUE(table().contains(edited.get()));
  EXPECT_FALSE(table().contains(def.get()));
}

TEST(PrimAttrSet, ReleasingTheLastHandleUnlinksTheBuffer) {
  PrimAttrSetRef a = PrimAttrSetBuf::defaultRef();
  putBoolRef(a, PrimAttrSetBuf::OpaqueKey, false);
  const PrimAttrSetBuf* first = a.get();
  EXPECT_TRUE(table().contains(first));
  a.reset();
  EXPECT_FALSE(table().contains(first));
  PrimAttrSetRef b = PrimAttrSetBuf::defaultRef();
  putBoolRef(b, PrimAttrSetBuf::OpaqueKey, false);
  EXPECT_TRUE(table().contains(b.get()));
  EXPECT_EQ(b->refCount(), 1u);
}

TEST(PrimAttrSet, ReleasingAPrivateCopyLeavesTheEqualInternedBuffer) {
  PrimAttrSetRef interned = PrimAttrSetBuf::defaultRef();
  putBoolRef(interned, PrimAttrSetBuf::HighlightKey, true);
  // A private copy with the same contents, dropped before its edit ends.
  PrimAttrSetRef copy = interned;
  copy.beginEdit();
  ASSERT_NE(copy.get(), interned.get());
  ASSERT_TRUE(copy->equals(*interned));
  copy.reset();
  EXPECT_TRUE(table().contains(interned.get()));
  PrimAttrSetRef again = PrimAttrSetBuf::defaultRef();
  putBoolRef(again, PrimAttrSetBuf::HighlightKey, true);
  EXPECT_EQ(again.get(), interned.get());
}

TEST(PrimAttrSet, NaNParametersInternAndReleaseSafely) {
  const uint64_t before = table().size();
  {
    PrimAttrSetRef a = PrimAttrSetBuf::defaultRef();
    PrimAttrSetRef b = PrimAttrSetBuf::defaultRef();
    putParamsRef(a, PrimAttrSetBuf::ParamsKey, paramsWith(kNaN, 3.0f));
    putParamsRef(b, PrimAttrSetBuf::ParamsKey, paramsWith(kNaN, 3.0f));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_TRUE(a->equals(*a));
  }
  EXPECT_EQ(table().size(), before);
  // Lookups after the release walk the same bucket again.
  PrimAttrSetRef c = PrimAttrSetBuf::defaultRef();
  putParamsRef(c, PrimAttrSetBuf::ParamsKey, paramsWith(kNaN, 3.0f));
  EXPECT_EQ(c->params().lineWidth, 1.0f);
  EXPECT_EQ(table().size(), before + 1);
}

TEST(PrimAttrSet, PrimTypeKeepsTheSurfaceKeyInStep) {
  struct Case {
    int type;
    bool surface;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}}) {
    PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
    PrimAttrSetBuf::setPrimTypeRef(set, c.type);
    EXPECT_EQ(set->primType(), static_cast<PrimType>(c.type)) << c.type;
    EXPECT_EQ(set->flag(PrimAttrSetBuf::SurfaceKey, !c.surface), c.surface) << c.type;
  }
  // When the surface key already matches, only the type changes (the
  // surface attribute object stays the same).
  PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  const AttrPtr surface = set->get(PrimAttrSetBuf::SurfaceKey);
  PrimAttrSetBuf::setPrimTypeRef(set, 3);
  EXPECT_EQ(set->get(PrimAttrSetBuf::SurfaceKey), surface);
}

TEST(PrimAttrSet, AnEmptyMaterialMeansTheDefaultMaterial) {
  static const auto pair =
      MatPgmAllocatorPair{std::make_shared<MatPgmAllocator>(), std::make_shared<MatPgmAllocator>()};
  setMaterialAllocatorLookup([](const std::shared_ptr<render::Material>& m) {
    return m == PrimAttrSetBuf::defaultMaterial() ? pair : MatPgmAllocatorPair{};
  });
  PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  PrimAttrSetBuf::setMaterialRef(set, std::make_shared<render::Material>());
  EXPECT_EQ(*getAttrValue<MatPgmAllocatorPair>(*set, PrimAttrSetBuf::AllocatorsKey),
            MatPgmAllocatorPair{});
  PrimAttrSetBuf::setMaterialRef(set, nullptr);
  EXPECT_EQ(*getAttrValue<std::shared_ptr<render::Material>>(*set, PrimAttrSetBuf::MaterialKey),
            PrimAttrSetBuf::defaultMaterial());
  EXPECT_EQ(*getAttrValue<MatPgmAllocatorPair>(*set, PrimAttrSetBuf::AllocatorsKey), pair);
  setMaterialAllocatorLookup(nullptr);
}

TEST(TextAttrSet, DefaultsAndInterning) {
  TextAttrSetRef def = TextAttrSetBuf::defaultRef();
  EXPECT_EQ(*getAttrValue<RenderFont>(*def, TextAttrSetBuf::FontKey), RenderFont{});
  EXPECT_FALSE(*getAttrValue<bool>(*def, TextAttrSetBuf::Flag1Key));
  EXPECT_TRUE(*getAttrValue<bool>(*def, TextAttrSetBuf::Flag2Key));
  RenderFont font;
  font.name = u"fonts/sans.ttf";
  font.size = kNaN;
  TextAttrSetRef a = def;
  TextAttrSetRef b = def;
  a.put(makeAttr(TextAttrSetBuf::FontKey, font));
  b.put(makeAttr(TextAttrSetBuf::FontKey, font));
  EXPECT_EQ(a.get(), b.get());
  EXPECT_TRUE(TextAttrSetBuf::internTableOfClass().contains(a.get()));
  // A primitive set never equals a text set.
  EXPECT_FALSE(PrimAttrSetBuf::defaultRef()->equals(*def));
}

}  // namespace

// Scenes are built on several threads at once: edits on two threads that end
// in equal contents meet in one interned buffer, whose count is then the
// number of handles of both threads, and dropping them all empties the
// table again. Plain counts lose steps here (the thread sanitizer build
// reports the race itself).
TEST(AttrSetThreads, TwoThreadsInternIntoTheSameBuffers) {
  constexpr int kHandles = 20000;
  const uint64_t before = table().size();
  std::vector<PrimAttrSetRef> mine[2];
  std::atomic<int> waiting{2};
  auto build = [&waiting](std::vector<PrimAttrSetRef>& out) {
    out.reserve(2 * kHandles);
    // Both start together, so that their edits overlap.
    --waiting;
    while (waiting.load() != 0) std::this_thread::yield();
    for (int i = 0; i < kHandles; ++i) {
      PrimAttrSetRef ref = PrimAttrSetBuf::defaultRef();
      ref.beginEdit();
      ref.set(makeAttr(PrimAttrSetBuf::HighlightKey, i % 2 == 0));
      ref.set(makeAttr(PrimAttrSetBuf::ParamsKey, paramsWith(float(1 + i % 3))));
      ref.endEdit();
      out.push_back(ref);
      out.push_back(out.back());  // a copy: one more count
      if (i % 5 == 0) out.pop_back();
    }
  };
  std::thread other(build, std::ref(mine[1]));
  build(mine[0]);
  other.join();

  std::map<const PrimAttrSetBuf*, uint64_t> handles;
  for (const auto& side : mine) {
    for (const PrimAttrSetRef& ref : side) ++handles[ref.get()];
  }
  EXPECT_EQ(handles.size(), 6u);  // 2 highlights x 3 widths, both threads alike
  for (const auto& [buf, count] : handles) {
    EXPECT_EQ(buf->refCount(), count);
    EXPECT_TRUE(table().contains(buf));
  }
  mine[0].clear();
  std::thread([&] { mine[1].clear(); }).join();
  EXPECT_EQ(table().size(), before);
}
