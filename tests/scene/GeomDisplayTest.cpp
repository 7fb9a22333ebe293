// The geometry display: its visible and shaded flags written into the
// attribute sets of its primitives, one edit per distinct set, and the
// geometry and bounds of its source.

#include "scene/GeomDisplay.h"

#include "primdata/PrimAttrSetBuf.h"
#include "primdata/PrimitiveCollection.h"
#include "primdata/TextSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace geomdisplaytest {

using primdata::PrimAttrSetBuf;
using primdata::PrimAttrSetRef;
using scene::GeomDisplay;

struct Counting : IModifiedListener {
  void modified(Modifiable*, uint32_t flags) override { codes.push_back(flags); }
  std::vector<uint32_t> codes;
};

primdata::Vertex at(float x, float y) {
  primdata::Vertex v;
  v.position = {x, y, 0};
  return v;
}

// 1000 triangles: the first 600 share one set, the other 400 another.
std::shared_ptr<primdata::PrimitiveCollection> twoSetCollection() {
  auto c = std::make_shared<primdata::PrimitiveCollection>();
  PrimAttrSetRef a = PrimAttrSetBuf::defaultRef();
  PrimAttrSetRef b = a;
  primdata::putBoolRef(b, PrimAttrSetBuf::OpaqueKey, false);
  for (int i = 0; i < 1000; ++i) {
    const float x = static_cast<float>(i);
    c->addTriangle(i < 600 ? a : b, at(x, 0), at(x + 1, 0), at(x, 1));
  }
  return c;
}

const bool* boolOf(const PrimAttrSetRef& set, uint32_t key) {
  return primdata::getAttrValue<bool>(*set.get(), key);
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

// Labels whose sets are their own: six labels, the first four sharing one
// set, the fifth a highlighted one, the sixth none at all.
class Labels final : public primdata::ITextSrc {
 public:
  Labels() : sets_(6, primdata::TextAttrSetBuf::defaultRef()) {
    primdata::putBoolRef(sets_[4], primdata::TextAttrSetBuf::Flag1Key, true);
    sets_[5] = {};
  }
  std::shared_ptr<ITextSrc> clone() const override { return std::make_shared<Labels>(*this); }
  void transform(const primdata::Transform4f&) override {}
  uint64_t textCount() const override { return sets_.size(); }
  const primdata::RenderString& text(uint64_t) const override { return text_; }
  primdata::TextAttrSetRef attrSet(uint64_t i) const override { return sets_[i]; }
  void setAttrSet(uint64_t i, const primdata::TextAttrSetRef& set) override { sets_[i] = set; }

 private:
  std::vector<primdata::TextAttrSetRef> sets_;
  primdata::RenderString text_;
};

// The labels take the display's flags as its primitives do, also when the
// display has no primitives: hidden, its labels are not drawn; highlighted,
// they are drawn highlighted. Labels that shared a set share its edit, and
// labels of different sets keep them apart.
TEST(GeomDisplay, LabelsTakeTheDisplaysFlags) {
  // A label without a set is drawn as with the default set.
  auto flag = [](primdata::TextAttrSetRef set, uint32_t key) {
    if (!set) set = primdata::TextAttrSetBuf::defaultRef();
    const bool* value = primdata::getAttrValue<bool>(*set.get(), key);
    return value != nullptr && *value;
  };
  auto every = [&](const primdata::ITextSrc& labels, uint32_t key, bool value) {
    for (uint64_t j = 0; j < labels.textCount(); ++j) {
      EXPECT_EQ(flag(labels.attrSet(j), key), value) << "label " << j << ", key " << key;
    }
  };
  for (bool withPrimitives : {false, true}) {
    SCOPED_TRACE(withPrimitives ? "with primitives" : "labels alone");
    auto labels = std::make_shared<Labels>();
    GeomDisplay display;
    if (withPrimitives) display.setPrimitiveSource(twoSetCollection());
    display.setTextSource(labels);
    every(*labels, GeomDisplay::kTextVisibleAttr, true);
    display.setVisible(false);
    every(*labels, GeomDisplay::kTextVisibleAttr, false);
    EXPECT_EQ(labels->attrSet(0), labels->attrSet(3));
    EXPECT_NE(labels->attrSet(0), labels->attrSet(4));
    EXPECT_TRUE(flag(labels->attrSet(4), GeomDisplay::kTextShadedAttr));
    // A new text source of a hidden display is hidden at once.
    auto more = std::make_shared<Labels>();
    display.setTextSource(more);
    every(*more, GeomDisplay::kTextVisibleAttr, false);
    display.setShaded(true);
    every(*more, GeomDisplay::kTextShadedAttr, true);
    display.setVisible(true);
    display.setShaded(false);
    every(*more, GeomDisplay::kTextVisibleAttr, true);
    every(*more, GeomDisplay::kTextShadedAttr, false);
  }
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
