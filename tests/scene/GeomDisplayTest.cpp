// The geometry display: its visible and shaded flags written into the
// attribute sets of its primitives, one edit per distinct set, and the
// geometry and bounds of its source.

#include "scene/GeomDisplay.h"

#include "primitives/PrimAttrSetBuf.h"
#include "primitives/PrimitiveCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace geomdisplaytest {

using primitives::PrimAttrSetBuf;
using primitives::PrimAttrSetRef;
using scene::GeomDisplay;

struct Counting : IModifiedListener {
  void modified(Modifiable*, uint32_t flags) override { codes.push_back(flags); }
  std::vector<uint32_t> codes;
};

primitives::Vertex at(float x, float y) {
  primitives::Vertex v;
  v.position = {x, y, 0};
  return v;
}

// 1000 triangles: the first 600 share one set, the other 400 another.
std::shared_ptr<primitives::PrimitiveCollection> twoSetCollection() {
  auto c = std::make_shared<primitives::PrimitiveCollection>();
  PrimAttrSetRef a = PrimAttrSetBuf::defaultRef();
  PrimAttrSetRef b = a;
  primitives::putBoolRef(b, PrimAttrSetBuf::OpaqueKey, false);
  for (int i = 0; i < 1000; ++i) {
    const float x = static_cast<float>(i);
    c->addTriangle(i < 600 ? a : b, at(x, 0), at(x + 1, 0), at(x, 1));
  }
  return c;
}

const bool* boolOf(const PrimAttrSetRef& set, uint32_t key) {
  return primitives::getAttrValue<bool>(*set.get(), key);
}

TEST(GeomDisplay, FlagsReachEveryPrimitiveWithOneEditPerSet) {
  auto source = twoSetCollection();
  auto display = std::make_shared<GeomDisplay>();
  display->setPrimitiveSource(source);
  Counting heard;
  display->addListener(&heard);

  display->setShaded(true);
  display->setShaded(true);
  EXPECT_EQ(heard.codes, (std::vector<uint32_t>{Object3D::kVisibilityChanged}));
  std::set<const PrimAttrSetBuf*> sets;
  for (uint64_t i = 0; i < source->primitiveCount(); ++i) {
    const PrimAttrSetRef set = source->attrSet(i);
    sets.insert(set.get());
    const bool* shaded = boolOf(set, GeomDisplay::kShadedAttr);
    ASSERT_NE(shaded, nullptr) << i;
    EXPECT_TRUE(*shaded) << i;
  }
  // Still two sets: the primitives that shared a set share its edit.
  EXPECT_EQ(sets.size(), 2u);
  EXPECT_NE(source->attrSet(0), source->attrSet(999));
  EXPECT_EQ(source->attrSet(0), source->attrSet(599));

  display->setShaded(false);
  display->setVisible(false);
  for (uint64_t i : {0u, 700u}) {
    EXPECT_FALSE(*boolOf(source->attrSet(i), GeomDisplay::kShadedAttr));
    EXPECT_FALSE(*boolOf(source->attrSet(i), GeomDisplay::kVisibleAttr));
  }
  EXPECT_FALSE(display->isVisible());
  display->removeListener(&heard);

  // A new source takes the display's hidden and shaded flags at once.
  display->setShaded(true);
  auto next = twoSetCollection();
  display->setPrimitiveSource(next);
  EXPECT_TRUE(*boolOf(next->attrSet(10), GeomDisplay::kShadedAttr));
  // Shaded, the display counts as visible: the hidden flag is not written.
  const bool* shown = boolOf(next->attrSet(10), GeomDisplay::kVisibleAttr);
  EXPECT_TRUE(shown == nullptr || *shown);
}

TEST(GeomDisplay, WithoutASourceOnlyTheFlagsChange) {
  GeomDisplay display;
  EXPECT_EQ(display.primitiveSource(), nullptr);
  EXPECT_NE(display.textSource(), nullptr);
  display.setShaded(true);
  EXPECT_TRUE(display.isShaded());
  display.setAttribute(GeomDisplay::kShadedAttr, GeomDisplay::kTextShadedAttr, true, 4, true);
  themath::BoundingBox3<double> box;
  display.growBounds(box);
  EXPECT_FALSE(box.isValid());
}

TEST(GeomDisplay, BoundsAndGeometryOfTheSource) {
  GeomDisplay display;
  display.setPrimitiveSource(twoSetCollection());
  themath::BoundingBox3<double> box;
  display.growBounds(box);
  EXPECT_EQ(box.minX, 0);
  EXPECT_EQ(box.maxX, 1000);
  EXPECT_EQ(box.maxY, 1);
  std::vector<themath::PolyFace3<double>> faces;
  display.collectFaces(faces);
  EXPECT_EQ(faces.size(), 1000u);
}

}  // namespace geomdisplaytest
