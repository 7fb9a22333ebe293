/*
 * Joins several primitive sources into one composite and checks that its indices, bounds and picks
 * agree with those of its parts. Most parts are point collections whose x values encode the part
 * and the position in it, so a wrong lookup shows up as a wrong coordinate. The composite keeps
 * the sources it is given rather than copying them: a transform reaches the originals, and only
 * clone() separates them.
 */
#include "primdata/CompPrimSrc.h"
#include "primdata/PickFixture.h"
#include "primdata/PrimitiveCollection.h"
#include "primdata/Transform4f.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace primdata;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace compprimsrc_cases {

using pickfixture::Recorder;
using Sources = RefArray<std::shared_ptr<IPrimitiveSource>>;

Vertex at(float x, float y, float z) {
  Vertex v;
  v.position = {x, y, z};
  return v;
}

// n points whose x is base + their index.
std::shared_ptr<PrimitiveCollection> points(int n, float base) {
  // Consecutive x values let a test work out from a vertex which point of which part was returned.
  auto c = std::make_shared<PrimitiveCollection>();
  for (int k = 0; k < n; ++k) c->addPoint(PrimAttrSetBuf::defaultRef(), at(base + k, 0, 0));
  return c;
}

// The array is sized first and then filled through data(), so the parts keep the order of the
// list, which decides their index ranges.
Sources sources(std::vector<std::shared_ptr<IPrimitiveSource>> list) {
  Sources s(list.size());
  for (std::size_t k = 0; k < list.size(); ++k) s.data()[k] = list[k];
  return s;
}

TEST(CompPrimSrc, EmptyPartsAreDroppedWithoutShiftingTheNumbers) {
  const CompPrimSrc comp(sources({points(3, 0), points(0, 0), points(2, 10)}));
  ASSERT_EQ(comp.primitiveCount(), 5u);
  // The empty middle source gets no part. The second remaining part starts at index 3, straight
  // after the three points of the first, so indices 3 and 4 read x = 10 and 11.
  ASSERT_EQ(comp.parts().size(), 2u);
  EXPECT_EQ(comp.parts().data()[1].first, 3u);
  const float x[] = {0, 1, 2, 10, 11};
  for (uint64_t i = 0; i < 5; ++i) EXPECT_EQ(comp.vertex(i, 0).position.x, x[i]) << i;
}

TEST(CompPrimSrc, LocatesPartsByTheirFirstIndex) {
  // Parts of 1, 2, 3, 4 and 5 primitives: firsts 0, 1, 3, 6, 10.
  std::vector<std::shared_ptr<IPrimitiveSource>> list;
  for (int n = 1; n <= 5; ++n) list.push_back(points(n, 100.0f * n));
  const CompPrimSrc comp(sources(list));
  ASSERT_EQ(comp.primitiveCount(), 15u);
  uint64_t i = 0;
  // Walks every index, so the first and last one of each part are covered. Index 5, for example,
  // is the last point of the third part: n = 3 and k = 2, hence x = 302.
  for (int n = 1; n <= 5; ++n) {
    for (int k = 0; k < n; ++k, ++i) {
      EXPECT_EQ(comp.partOf(i).src, list[static_cast<std::size_t>(n - 1)]) << i;
      EXPECT_EQ(comp.vertex(i, 0).position.x, 100.0f * n + k) << i;
    }
  }
}

TEST(CompPrimSrc, WithoutPartsNothingHappens) {
  CompPrimSrc comp(sources({points(0, 0), points(0, 0)}));
  EXPECT_EQ(comp.primitiveCount(), 0u);
  EXPECT_TRUE(comp.parts().empty());
  // A box with six different values reveals any change, including a reset to an empty box.
  themath::BoundingBox3<float> box(1, 2, 3, 4, 5, 6);
  comp.growBounds(box);
  EXPECT_EQ(box, themath::BoundingBox3<float>(1, 2, 3, 4, 5, 6));
  std::vector<themath::Scalar3<double>> collected;
  comp.collectPoints(collected);
  EXPECT_TRUE(collected.empty());
  Recorder r;
  comp.pickRay(nullptr, r.ray({0, 0, 0}, {1, 0, 0}, 1).request);
  EXPECT_TRUE(r.hits.empty());
  EXPECT_FALSE(comp.pickHull(nullptr, r.hull(themath::ConvexHull3<float>{}).request));
}

TEST(CompPrimSrc, CloneIsDeepAndTransformIsShared) {
  const auto first = points(2, 0);
  const auto second = points(1, 5);
  CompPrimSrc comp(sources({first, second}));
  const auto copy = comp.clone();
  const Transform4f shift({1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  copy->transform(shift);
  // The copy was moved by 1, and the original still has its second point at x = 1.
  EXPECT_EQ(first->vertex(1, 0).position.x, 1.0f);
  EXPECT_EQ(copy->vertex(1, 0).position.x, 2.0f);
  // Transforming the composite moves the sources that the test still holds, from 1 to 2 and from 5
  // to 6.
  comp.transform(shift);
  EXPECT_EQ(first->vertex(1, 0).position.x, 2.0f);
  EXPECT_EQ(second->vertex(0, 0).position.x, 6.0f);
  EXPECT_EQ(comp.getBounds(), themath::BoundingBox3<float>(1, 0, 0, 6, 0, 0));
}

TEST(CompPrimSrc, HullPickStopsAtTheFirstPart) {
  // The first two points lie inside the hull and the third is far outside. One hit and one filter
  // call show that the second part was not even asked.
  CompPrimSrc comp(sources({points(1, 0.5f), points(1, 0.6f), points(1, 50)}));
  Recorder r({0});
  r.hull(pickfixture::box(0, 1, -1, 1, -1, 1));
  comp.pick(nullptr, r.request);
  EXPECT_EQ(r.objects, 1);
  EXPECT_EQ(r.filterCalls, 1);
  Recorder ray({0});
  comp.pick(nullptr, ray.ray({0, 0, 0}, {1, 0, 0}, 1).request);
  // A ray pick, in contrast, visits all three parts, because a nearer hit may be in a later one.
  EXPECT_EQ(ray.hits.size(), 3u);
}

}  // namespace compprimsrc_cases
