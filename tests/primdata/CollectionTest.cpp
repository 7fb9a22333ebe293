/*
 * Builds small primitive collections through the add calls and compares them with expectations
 * worked out by hand. An add call may file its primitive under another kind than the one asked
 * for: a quad with coinciding corners becomes a triangle or a line, and a triangle or line that
 * collapses goes to side lists (faceLines, linePoints) which the primitive index does not count.
 * The later tests follow that split through bounds, collecting, picking and finish(), which may
 * hand back the collection, a lone primitive or nothing. Attribute sets are compared by pointer,
 * which works because equal sets are interned.
 */
#include "primdata/PickFixture.h"
#include "primdata/PrimitiveCollection.h"
#include "primdata/Transform4f.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace primdata;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace collection_cases {

using pickfixture::Recorder;

// Clearing the edge flag on a single corner is enough to make addTriangle choose a set with the
// hidden-edges flag, so the attribute tests vary just this argument.
Vertex at(float x, float y, float z, bool edge = true) {
  Vertex v;
  v.position = {x, y, z};
  v.edgeFlag = edge;
  return v;
}

// A collection returns a null list for a kind it does not hold, and that has to count as 0 for the
// comparison with the tables below.
template <class P>
std::size_t sizeOf(const std::vector<P>* v) {
  return v != nullptr ? v->size() : 0;
}

// The case table fills this struct by position, so the order of the fields is part of every
// expected value: {0, 0, 1, 0, 0, 0} means one face line. Reordering them changes the meaning of
// the table without a compile error.
struct Counts {
  std::size_t quads, triangles, faceLines, lines, points, linePoints;
  bool operator==(const Counts&) const = default;
};

// Gathers all six lists, so a case also fails when a primitive turns up in a second list besides
// the expected one.
Counts countsOf(const PrimitiveCollection& c) {
  return {sizeOf(c.quads()), sizeOf(c.triangles()), sizeOf(c.faceLines()),
          sizeOf(c.lines()), sizeOf(c.points()),    sizeOf(c.linePoints())};
}

// The float machine epsilon, 2^-23. Corners that differ by exactly this much still coincide, so
// the limit is inclusive. It also applies to each coordinate by itself: (kEps, -kEps, kEps) is
// about 2.06e-7 from the origin and is merged, while (2e-7, 0, 0) is nearer and stays apart, which
// no limit on the distance could give.
constexpr float kEps = 1.1920929e-7f;

// Each row gives the corners for one add call and the full set of counts afterwards. A quad loses
// one kind per coinciding pair: one pair leaves a triangle, two pairs leave a face line. A
// collapsed line or triangle ends in linePoints, whereas a point that was added as a point goes to
// points.
TEST(CollectionAdd, DegenerateInputIsDemoted) {
  struct Case {
    const char* name;
    std::vector<Vertex> corners;
    Counts counts;
  };
  const Case cases[] = {
      {"triangle", {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, {0, 1, 0, 0, 0, 0}},
      {"a = b within epsilon",
       {at(0, 0, 0), at(kEps, -kEps, kEps), at(0, 1, 0)},
       {0, 0, 1, 0, 0, 0}},
      {"b = c", {at(0, 0, 0), at(1, 0, 0), at(1, 0, 0)}, {0, 0, 1, 0, 0, 0}},
      {"c = a", {at(0, 0, 0), at(1, 0, 0), at(0, 0, 0)}, {0, 0, 1, 0, 0, 0}},
      {"apart by 2e-7", {at(0, 0, 0), at(2e-7f, 0, 0), at(0, 1, 0)}, {0, 1, 0, 0, 0, 0}},
      {"all three coincide", {at(5, 5, 5), at(5, 5, 5), at(5, 5, 5)}, {0, 0, 0, 0, 0, 1}},
      {"quad", {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0)}, {1, 0, 0, 0, 0, 0}},
      {"quad a = b", {at(0, 0, 0), at(0, 0, 0), at(1, 1, 0), at(0, 1, 0)}, {0, 1, 0, 0, 0, 0}},
      {"quad d = a", {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 0, 0)}, {0, 1, 0, 0, 0, 0}},
      {"quad to a line", {at(0, 0, 0), at(0, 0, 0), at(1, 1, 0), at(1, 1, 0)}, {0, 0, 1, 0, 0, 0}},
      {"line", {at(0, 0, 0), at(0, 0, 1)}, {0, 0, 0, 1, 0, 0}},
      {"line of one point", {at(3, 3, 3), at(3, 3, 3)}, {0, 0, 0, 0, 0, 1}},
      {"point", {at(3, 3, 3)}, {0, 0, 0, 0, 1, 0}},
  };
  const PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  for (const Case& c : cases) {
    // A new collection for each case keeps the counts from adding up across rows.
    PrimitiveCollection col;
    const auto& v = c.corners;
    // The number of corners picks the add call. The table has rows of one to four corners, so the
    // default branch is reached with exactly four; a row of any other length would read past the
    // vector.
    switch (v.size()) {
      case 1:
        col.addPoint(set, v[0]);
        break;
      case 2:
        col.addLine(set, v[0], v[1]);
        break;
      case 3:
        col.addTriangle(set, v[0], v[1], v[2]);
        break;
      default:
        col.addQuad(set, v[0], v[1], v[2], v[3]);
        break;
    }
    EXPECT_EQ(countsOf(col), c.counts) << c.name;
  }
}

// The first two corners coincide, so the triangle becomes the face line from (0, 0, 0) to (2, 3,
// 4), keeping the order in which the corners were given.
TEST(CollectionAdd, DemotedPrimitivesKeepTheirOrderAndKind) {
  PrimitiveCollection col;
  col.addTriangle(PrimAttrSetBuf::defaultRef(), at(0, 0, 0), at(0, 0, 0), at(2, 3, 4));
  ASSERT_EQ(sizeOf(col.faceLines()), 1u);
  const LineSegPrim& line = col.faceLines()->front();
  EXPECT_EQ(line.vertices[0].position.x, 0.0f);
  EXPECT_EQ(line.vertices[1].position.z, 4.0f);
  EXPECT_EQ(line.attrSetBuf->primType(), LineType);
  // The true passed in is the opposite of the expected answer, so the surface flag must really be
  // stored as off in the set of the demoted line.
  EXPECT_FALSE(line.attrSetBuf->flag(PrimAttrSetBuf::SurfaceKey, true));
  // Demoted primitives have no index, so a collection that holds nothing else counts 0 primitives
  // without being empty.
  EXPECT_EQ(col.primitiveCount(), 0u);

  // addLineSeg keeps the line as it is, ends and set alike.
  LineSegPrim same(at(1, 1, 1), at(1, 1, 1));
  col.addLineSeg(same);
  EXPECT_EQ(sizeOf(col.lines()), 1u);
  EXPECT_EQ(col.lines()->front().attrSetBuf.get(), same.attrSetBuf.get());
}

TEST(CollectionAdd, TheAttributeRule) {
  PrimAttrSetRef triangleSet = PrimAttrSetBuf::defaultRef();
  PrimAttrSetBuf::setPrimTypeRef(triangleSet, TriangleType);
  // Kept as a raw pointer to tell the caller's own set from a copy. It also shows below that
  // deriving a new set leaves the caller's reference pointing where it did.
  const PrimAttrSetBuf* callers = triangleSet.get();
  PrimitiveCollection col;
  // Type and hidden flag already match: the caller's set itself.
  const TriPrim* shared = col.addTriangle(triangleSet, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
  EXPECT_EQ(shared->attrSetBuf.get(), callers);
  // One edge flag off: a copy with the hidden-edges flag.
  const TriPrim* hidden =
      col.addTriangle(triangleSet, at(0, 0, 0), at(1, 0, 0, false), at(0, 1, 0));
  EXPECT_NE(hidden->attrSetBuf.get(), callers);
  EXPECT_TRUE(hidden->attrSetBuf->params().flags & PrimAttrParams::HiddenEdges);
  EXPECT_EQ(hidden->attrSetBuf->primType(), TriangleType);
  EXPECT_EQ(triangleSet.get(), callers);
  EXPECT_FALSE(triangleSet->params().flags & PrimAttrParams::HiddenEdges);
  // A line through the same set: type 1, surface off; equal results are one
  // interned set however often they are made.
  const LineSegPrim* line = col.addLine(triangleSet, at(0, 0, 0), at(1, 0, 0));
  EXPECT_EQ(line->attrSetBuf->primType(), LineType);
  EXPECT_FALSE(line->attrSetBuf->flag(PrimAttrSetBuf::SurfaceKey, true));
  // A second collection has no remembered answer from the first, so the equal pointers can come
  // only from the interning of equal sets.
  PrimitiveCollection other;
  const LineSegPrim* again = other.addLine(triangleSet, at(0, 0, 0), at(1, 0, 0));
  EXPECT_EQ(again->attrSetBuf.get(), line->attrSetBuf.get());
}

// The collection remembers the rule's last answer per kind and hidden flag:
// runs and switches of caller sets (empty, the default, sets already of the
// kind or not) must each get what a fresh collection gives them.
TEST(CollectionAdd, TheAttributeRuleInRunsAndSwitchesOfSets) {
  PrimAttrSetRef triangleSet = PrimAttrSetBuf::defaultRef();
  PrimAttrSetBuf::setPrimTypeRef(triangleSet, TriangleType);
  PrimAttrSetRef pointSet = PrimAttrSetBuf::defaultRef();
  PrimAttrSetBuf::setPrimTypeRef(pointSet, PointType);
  const PrimAttrSetRef sets[] = {PrimAttrSetRef(), PrimAttrSetBuf::defaultRef(), triangleSet,
                                 pointSet};
  PrimitiveCollection col;
  for (int k = 0; k < 24; ++k) {
    SCOPED_TRACE(k);
    // The index runs 0, 1, 3, 1, 3, 0, 3, 0, 2 and so on, so neighbouring steps always switch
    // sets. Runs arise per hidden flag instead: k = 4 and k = 6 both use set 3 with the edge
    // shown, and k = 0 and k = 5 both use set 0 with it hidden.
    const PrimAttrSetRef& set = sets[(k / 2 + k % 3) % 4];
    const bool edge = k % 5 != 0;
    // Having seen no other set, this collection works the rule out anew, which makes its answer
    // the reference for the long-lived one.
    PrimitiveCollection fresh;
    const TriPrim* t = col.addTriangle(set, at(0, 0, 0), at(1, 0, 0, edge), at(0, 1, 0));
    const TriPrim* f = fresh.addTriangle(set, at(0, 0, 0), at(1, 0, 0, edge), at(0, 1, 0));
    EXPECT_EQ(t->attrSetBuf.get(), f->attrSetBuf.get());
    const PointPrim* p = col.addPoint(set, at(2, 0, 0, edge));
    const PointPrim* q = fresh.addPoint(set, at(2, 0, 0, edge));
    EXPECT_EQ(p->attrSetBuf.get(), q->attrSetBuf.get());
    EXPECT_EQ(p->attrSetBuf->primType(), PointType);
    EXPECT_EQ(t->attrSetBuf->primType(), TriangleType);
    EXPECT_EQ((t->attrSetBuf->params().flags & PrimAttrParams::HiddenEdges) != 0, !edge);
  }
}

TEST(Collection, IndexOrderIsPointsLinesTrianglesQuads) {
  PrimitiveCollection col;
  const PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  col.addQuad(set, at(0, 0, 6), at(1, 0, 6), at(1, 1, 6), at(0, 1, 6));
  for (int k = 0; k < 3; ++k) col.addTriangle(set, at(0, 0, 3 + k), at(1, 0, 0), at(0, 1, 0));
  col.addLine(set, at(0, 0, 2), at(1, 0, 0));
  col.addPoint(set, at(0, 0, 0));
  col.addPoint(set, at(0, 0, 1));
  ASSERT_EQ(col.primitiveCount(), 7u);
  const PrimType types[] = {PointType,    PointType,    LineType, TriangleType,
                            TriangleType, TriangleType, QuadType};
  for (uint64_t i = 0; i < 7; ++i) {
    EXPECT_EQ(col.primType(i), types[i]) << i;
    EXPECT_EQ(col.vertexCount(i), verticesPerPrim(types[i])) << i;
    // The first vertex's z is the index.
    EXPECT_EQ(col.vertex(i, 0).position.z, static_cast<float>(i)) << i;
    EXPECT_EQ(col.attrSet(i)->primType(), types[i]) << i;
  }
  // Index 4 is the second triangle, since two points and one line come before the triangles; hence
  // at(1) below.
  PrimAttrSetRef highlighted = col.attrSet(4);
  putBoolRef(highlighted, PrimAttrSetBuf::HighlightKey, true);
  col.setAttrSet(4, highlighted);
  EXPECT_EQ(col.triangles()->at(1).attrSetBuf.get(), highlighted.get());
  EXPECT_THROW(col.vertex(7, 0), std::out_of_range);
  // The index one past the end must also throw when the lists that would come last do not exist.
  PrimitiveCollection noQuads;
  noQuads.addPoint(set, at(0, 0, 0));
  EXPECT_THROW(noQuads.attrSet(1), std::out_of_range);
}

TEST(CollectionFinish, ThresholdsAndResults) {
  const PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  auto make = [] { return std::make_shared<PrimitiveCollection>(); };

  // An empty collection finishes as null, so callers have to check the result.
  EXPECT_EQ(PrimitiveCollection::finish(make()), nullptr);

  auto one = make();
  one->addTriangle(set, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
  const auto single = PrimitiveCollection::finish(one);
  EXPECT_NE(single, one);
  EXPECT_NE(dynamic_cast<TriPrim*>(single.get()), nullptr);

  auto withDemoted = make();
  // One regular triangle and one demoted line: the primitive count is 1, as in the case before,
  // but returning the triangle alone would lose the line, so the collection itself comes back.
  withDemoted->addTriangle(set, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
  withDemoted->addTriangle(set, at(0, 0, 0), at(0, 0, 0), at(0, 1, 0));
  EXPECT_EQ(PrimitiveCollection::finish(withDemoted), withDemoted);

  // 100 vertices: 25 quads; 101: and one point more.
  for (const int extraPoints : {0, 1}) {
    auto col = make();
    for (int k = 0; k < 25; ++k) {
      // The third corner's z runs from 0 to 24, which gives the largest z expected of the box.
      col->addQuad(set, at(0, 0, 0), at(1, 0, 0), at(1, 1, float(k)), at(0, 1, 0));
    }
    if (extraPoints != 0) col->addPoint(set, at(-3, 0, 0));
    PrimitiveCollection::finish(col);
    // Bounds are cached above 100 vertices, not at 100. The box has to come out the same either
    // way, so both sides of the limit are checked.
    EXPECT_EQ(col->hasCachedBounds(), extraPoints != 0);
    themath::BoundingBox3<float> box;
    col->expandBounds(box);
    EXPECT_EQ(box.maxZ, 24.0f);
    EXPECT_EQ(box.minX, extraPoints != 0 ? -3.0f : 0.0f);
    // Exactly the number of quads: finish() trims the spare room that growing the list leaves
    // behind.
    EXPECT_EQ(col->quads()->capacity(), 25u);
  }
}

TEST(CollectionBounds, CoverTheDemotedPrimitives) {
  auto col = std::make_shared<PrimitiveCollection>();
  const PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  col->addTriangle(set, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
  // These two calls leave a demoted line from (9, 9, 9) to (8, 8, 8) and a demoted point at (-4,
  // 0, 0), both far outside the triangle, so a box that skips either one is visibly too small.
  col->addTriangle(set, at(9, 9, 9), at(9, 9, 9), at(8, 8, 8));
  col->addLine(set, at(-4, 0, 0), at(-4, 0, 0));
  // The indexed walk sees the triangle only; expandBounds sees all.
  EXPECT_EQ(col->getBounds(), themath::BoundingBox3<float>(0, 0, 0, 1, 1, 0));
  themath::BoundingBox3<float> box;
  col->expandBounds(box);
  EXPECT_EQ(box, themath::BoundingBox3<float>(-4, 0, 0, 9, 9, 9));

  std::vector<LineSeg<double>> segments;
  col->addLine(set, at(0, 0, 0), at(0, 0, 7));
  col->collectSegments(segments);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].end.z, 7.0);  // lines first, then the demoted ones
  EXPECT_EQ(segments[1].start.x, 9.0);
  std::vector<themath::Scalar3<double>> points;
  col->collectPoints(points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].x, -4.0);

  Recorder r({1, 0});
  // The ray goes down through (8.5, 8.5, 8.5), the middle of the demoted line, and passes well
  // clear of the triangle.
  col->pickRay(nullptr, r.ray({8.5f, 8.5f, 20}, {0, 0, -1}, 40).request);
  // Two candidates of the demoted line; the added line is parallel to the
  // ray and gives none.
  EXPECT_EQ(r.count(primpick::SegmentKind), 2);
  EXPECT_EQ(r.count(primpick::PointKind), 1);
}

TEST(Collection, ReserveEmptiesFirstAndTransformDropsTheCache) {
  auto col = std::make_shared<PrimitiveCollection>();
  const PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  // 40 triangles have 120 vertices, enough for finish() to cache the bounds.
  for (int k = 0; k < 40; ++k) col->addTriangle(set, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
  PrimitiveCollection::finish(col);
  ASSERT_TRUE(col->hasCachedBounds());
  // Cloned before the transform, so the copy must still start at x = 0 afterwards; shared vertices
  // would show the shift of 5.
  const auto copy = col->clone();
  const Transform4f shift({1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  col->transform(shift);
  EXPECT_FALSE(col->hasCachedBounds());
  themath::BoundingBox3<float> box;
  col->expandBounds(box);
  EXPECT_EQ(box.minX, 5.0f);
  EXPECT_EQ(copy->getBounds().minX, 0.0f);

  col->reserve(0, 10, 0, 3);
  EXPECT_TRUE(col->isEmpty());
  EXPECT_FALSE(col->hasCachedBounds());
  // A kind reserved with 0 has no list at all, while a reserved kind has a list that is present
  // but empty. isEmpty() is true with both.
  EXPECT_EQ(col->quads(), nullptr);
  EXPECT_GE(col->triangles()->capacity(), 10u);
  EXPECT_GE(col->points()->capacity(), 3u);
}

TEST(Collection, HullPickStopsAtTheFirstHit) {
  PrimitiveCollection col;
  const PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  col.addPoint(set, at(0.5f, 0.5f, 0.5f));
  // This point lies in the box as well, so a pick that went on after the first hit would report
  // two objects.
  col.addPoint(set, at(0.6f, 0.5f, 0.5f));
  col.addTriangle(set, at(5, 5, 5), at(6, 5, 5), at(5, 6, 5));
  Recorder r({0, 3});
  r.hull(pickfixture::box(0, 1, 0, 1, 0, 1));
  col.pick(nullptr, r.request);
  EXPECT_EQ(r.objects, 1);
  // The triangle (asked first), then the first point.
  EXPECT_EQ(r.filterCalls, 2);
}

}  // namespace collection_cases
