/*
 * Checks which parts of points, segments, triangles and quads are picked by a ray or by a convex
 * hull. The tests build small primitives, give a Recorder the accepted kinds and the ray or hull,
 * and pass its request to the primitive. Ray picks are judged by the hits that reach the callback,
 * hull picks by the returned bool. Narrowing the accepted kinds isolates one stage: 3 is the face,
 * 4 the corners, 5 the face edges and 2 the segment ends.
 */
#include "primdata/PickFixture.h"
#include "primdata/Primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace primdata;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace pick_cases {

using pickfixture::box;
using pickfixture::Recorder;
using V3 = themath::Scalar3<float>;

// The edge flag belongs to the edge that starts at this vertex and runs to the next one.
Vertex at(float x, float y, float z, bool edge = true) {
  Vertex v;
  v.position = {x, y, z};
  v.edgeFlag = edge;
  return v;
}

// Counterclockwise seen from +z in the plane z = 0, so the front normal is (0, 0, 1) unless the
// flags say clockwise.
TriPrim triangle(uint8_t flags = 0) {
  TriPrim t(at(-1, -1, 0), at(1, -1, 0), at(0, 1, 0));
  PrimAttrParams params;
  params.flags = flags;
  putParamsRef(t.attrSetBuf, PrimAttrSetBuf::ParamsKey, params);
  return t;
}

constexpr uint8_t kCull = PrimAttrParams::CullBackFaces;
constexpr uint8_t kClockwise = PrimAttrParams::ClockwiseFront;

TEST(RayFace, HitsByLengthWindingAndCulling) {
  struct Case {
    const char* name;
    uint8_t flags;
    V3 origin;
    V3 direction;
    float length;
    bool hit;
    float normalZ;
  };
  const Case cases[] = {
      {"straight down", 0, {0, 0, 10}, {0, 0, -1}, 20, true, 1},
      {"clockwise", kClockwise, {0, 0, 10}, {0, 0, -1}, 20, true, -1},
      {"clockwise culled", kClockwise | kCull, {0, 0, 10}, {0, 0, -1}, 20, false, 0},
      {"front face kept", kCull, {0, 0, 10}, {0, 0, -1}, 20, true, 1},
      {"back face culled", kCull, {0, 0, -10}, {0, 0, 1}, 20, false, 0},
      // t - length within 1e-4 still hits.
      {"length just short", 0, {0, 0, 10}, {0, 0, -1}, 9.99995f, true, 1},
      {"length too short", 0, {0, 0, 10}, {0, 0, -1}, 9.9998f, false, 0},
      // So does t within 1e-4 before the origin.
      {"origin just past", 0, {0, 0, -5e-5f}, {0, 0, -1}, 20, true, 1},
      {"origin past", 0, {0, 0, -2e-4f}, {0, 0, -1}, 20, false, 0},
      {"on an edge", 0, {0, -1, 10}, {0, 0, -1}, 20, true, 1},
      {"beside", 0, {0.8f, 0.8f, 10}, {0, 0, -1}, 20, false, 0},
      {"parallel", 0, {0, 0, 0}, {1, 0, 0}, 20, false, 0},
  };
  for (const Case& c : cases) {
    TriPrim t = triangle(c.flags);
    // Only faces are accepted, because edges and corners are reported even for rays that miss and
    // would spoil the count.
    Recorder r({3});
    // From z = 10 straight down, t is 10 at the face. Length 9.99995 falls short by 0.00005 and
    // hits; 9.9998 falls short by 0.0002 and misses.
    t.pickRay(nullptr, r.ray(c.origin, c.direction, c.length).request);
    ASSERT_EQ(r.hits.size(), c.hit ? 1u : 0u) << c.name;
    if (!c.hit) continue;
    const auto& h = r.hits[0];
    EXPECT_EQ(h.kind, render::picking::Triangle) << c.name;
    EXPECT_NEAR(h.point.x, c.origin.x, 1e-6) << c.name;
    EXPECT_NEAR(h.point.z, 0, 1e-6) << c.name;
    EXPECT_EQ(h.normal.z, c.normalZ) << c.name;
  }
}

// The middle corner lies right under the ray, yet the three points span no area and so have no
// face normal.
TEST(RayFace, CollinearCornersNeverGiveAFaceHit) {
  TriPrim t(at(-1, 0, 0), at(0, 0, 0), at(1, 0, 0));
  Recorder r({3});
  t.pickRay(nullptr, r.ray({0, 0, 10}, {0, 0, -1}, 20).request);
  EXPECT_TRUE(r.hits.empty());
}

TEST(RayFace, QuadsHitLikeTriangles) {
  QuadPrim q(at(-1, -1, 2), at(1, -1, 2), at(1, 1, 2), at(-1, 1, 2));
  Recorder r({3});
  q.pickRay(nullptr, r.ray({0.9f, 0.9f, 10}, {0, 0, -1}, 20).request);
  ASSERT_EQ(r.hits.size(), 1u);
  EXPECT_FLOAT_EQ(r.hits[0].point.z, 2);
}

TEST(RayFace, EdgesAndCornersFollowTheEdgeFlags) {
  struct Case {
    bool flags[3];
    int edges;
    int corners;
  };
  const Case cases[] = {
      {{true, true, true}, 3, 3},
      {{false, false, false}, 0, 0},
      // Edge 0 and the two corners it touches.
      {{true, false, false}, 1, 2},
      {{false, true, false}, 1, 2},
  };
  // With all three flags set each corner touches two flagged edges but is still reported once,
  // which gives 3 corners and not 6.
  for (const Case& c : cases) {
    TriPrim t(at(-1, -1, 0, c.flags[0]), at(1, -1, 0, c.flags[1]), at(0, 1, 0, c.flags[2]));
    Recorder r;
    // Far from the triangle: edges and corners are reported anyway.
    t.pickRay(nullptr, r.ray({5, 5, 10}, {0, 0, -1}, 20).request);
    EXPECT_EQ(r.count(primpick::FaceEdgeKind), c.edges);
    EXPECT_EQ(r.count(primpick::CornerKind), c.corners);
    EXPECT_EQ(r.count(render::picking::Triangle), 0);
  }
  // The closest point of edge 0 to a ray through (0, -1.5).
  TriPrim t(at(-1, -1, 0), at(1, -1, 0, false), at(0, 1, 0, false));
  Recorder r({5});
  // Edge 0 runs along y = -1 from x = -1 to x = 1, so its point nearest the ray is (0, -1, 0).
  t.pickRay(nullptr, r.ray({0, -1.5f, 10}, {0, 0, -1}, 20).request);
  ASSERT_EQ(r.hits.size(), 1u);
  EXPECT_FLOAT_EQ(r.hits[0].point.x, 0);
  EXPECT_FLOAT_EQ(r.hits[0].point.y, -1);
  // Beyond the end of edge 0 the point moves to the nearer end.
  Recorder beyond({5});
  t.pickRay(nullptr, beyond.ray({3, -1.5f, 10}, {0, 0, -1}, 20).request);
  ASSERT_EQ(beyond.hits.size(), 1u);
  EXPECT_FLOAT_EQ(beyond.hits[0].point.x, 1);
}

TEST(RayLine, TwoCandidatesAndBothEnds) {
  const LineSegPrim line(at(0, 0, 0), at(2, 0, 0));
  Recorder r;
  // The ray passes 5 units from the segment and is only 0.5 long; neither stops the report. The
  // ray and the nearest segment point share x = 1, while the ends are at 0 and 2, so the index
  // checks also need the segment hits to come before the end hits.
  line.clone()->pickRay(nullptr, r.ray({1, 5, 1}, {0, 0, -1}, 0.5f).request);
  ASSERT_EQ(r.count(primpick::SegmentKind), 2);
  EXPECT_FLOAT_EQ(r.hits[0].point.x, 1);
  EXPECT_FLOAT_EQ(r.hits[1].point.x, 1);
  EXPECT_EQ(r.count(primpick::SegmentEndKind), 2);

  Recorder parallel;
  // A parallel ray has no single closest point on the segment, so only the ends are reported.
  line.clone()->pickRay(nullptr, parallel.ray({0, 1, 0}, {1, 0, 0}, 1).request);
  EXPECT_EQ(parallel.count(primpick::SegmentKind), 0);
  EXPECT_EQ(parallel.count(primpick::SegmentEndKind), 2);

  Recorder point;
  PointPrim(at(3, 4, 5)).pickRay(nullptr, point.ray({0, 0, 0}, {1, 0, 0}, 1).request);
  ASSERT_EQ(point.hits.size(), 1u);
  EXPECT_EQ(point.hits[0].point.z, 5.0f);
}

TEST(Hull, PointsInsideByTheTolerance) {
  struct Case {
    float x;
    bool inside;
  };
  // y and z stay in the middle of the box, so only the two x planes decide. Being 0.00005 outside
  // is accepted, 0.0002 is not.
  for (const Case c : {Case{0.5f, true}, Case{1.0f, true}, Case{1.00005f, true},
                       Case{1.0002f, false}, Case{-0.0002f, false}}) {
    Recorder r;
    EXPECT_EQ(
        PointPrim(at(c.x, 0.5f, 0.5f)).pickHull(nullptr, r.hull(box(0, 1, 0, 1, 0, 1)).request),
        c.inside)
        << c.x;
  }
}

TEST(Hull, EmptyRegionAndWholeSpace) {
  const PointPrim point(at(0, 0, 0));
  const LineSegPrim line(at(-1, 0, 0), at(1, 0, 0));
  const TriPrim face = triangle();
  for (const bool whole : {false, true}) {
    Recorder r;
    r.hull(whole ? themath::ConvexHull3<float>{} : pickfixture::emptyRegion());
    EXPECT_EQ(PointPrim(point).pickHull(nullptr, r.request), whole);
    EXPECT_EQ(LineSegPrim(line).pickHull(nullptr, r.request), whole);
    EXPECT_EQ(TriPrim(face).pickHull(nullptr, r.request), whole);
    // With only corners accepted the face test cannot answer, so the corner test must reach the
    // same result alone.
    Recorder corners({4});
    corners.hull(r.request.pickVolume);
    EXPECT_EQ(TriPrim(face).pickHull(nullptr, corners.request), whole);
  }
}

TEST(Hull, SegmentsThroughTheHull) {
  // Both ends outside, the middle inside.
  LineSegPrim through(at(-5, 0.5f, 0.5f), at(5, 0.5f, 0.5f));
  LineSegPrim past(at(-5, 2, 0.5f), at(5, 2, 0.5f));
  Recorder r;
  r.hull(box(0, 1, 0, 1, 0, 1));
  EXPECT_TRUE(through.pickHull(nullptr, r.request));
  EXPECT_FALSE(past.pickHull(nullptr, r.request));
  // Only end points accepted: the crossing no longer counts.
  Recorder ends({2});
  ends.hull(box(0, 1, 0, 1, 0, 1));
  EXPECT_FALSE(through.pickHull(nullptr, ends.request));
  // One end inside is enough; the other lies far outside at (5, 5, 5).
  EXPECT_TRUE(LineSegPrim(at(0.5f, 0.5f, 0.5f), at(5, 5, 5)).pickHull(nullptr, ends.request));
}

TEST(Hull, FacesByCornerEdgeAndHullEdge) {
  struct Case {
    const char* name;
    themath::ConvexHull3<float> hull;
    // The backing arrays live as long as the cases because the lists are braced directly in the
    // aggregate; a member assigned later from a braced list would dangle.
    std::initializer_list<int> kinds;
    bool selected;
  };
  // The edge box spans x from -0.1 to 0.1 around y = -1, so the bottom edge crosses it while the
  // ends at x = -1 and x = 1 stay outside. The last box holds the whole triangle, so only the
  // refused kinds keep it from being selected.
  const Case cases[] = {
      {"corner inside", box(0.9f, 1.1f, -1.1f, -0.9f, -1, 1), {3}, true},
      {"edge crosses", box(-0.1f, 0.1f, -1.5f, -0.5f, -1, 1), {3}, true},
      // A thin box in the interior: no corner in it, no edge through it;
      // only the hull's own edges pierce the face.
      {"hull inside the face", box(-0.1f, 0.1f, -0.1f, 0.1f, -0.01f, 0.01f), {3}, true},
      {"hull beside the face", box(2, 3, 2, 3, -0.01f, 0.01f), {3}, false},
      // The lines of its four upright edges meet the face, but not inside
      // the hull.
      {"hull above the face", box(-0.1f, 0.1f, -0.1f, 0.1f, 1, 2), {3}, false},
      // Faces refused: the interior box touches no edge or corner.
      {"edges only, interior", box(-0.1f, 0.1f, -0.1f, 0.1f, -0.01f, 0.01f), {5}, false},
      {"edges only, crossing", box(-0.1f, 0.1f, -1.5f, -0.5f, -1, 1), {5, 4}, true},
      {"corners only", box(0.9f, 1.1f, -1.1f, -0.9f, -1, 1), {4}, true},
      {"corners only, edge box", box(-0.1f, 0.1f, -1.5f, -0.5f, -1, 1), {4}, false},
      {"nothing accepted", box(-2, 2, -2, 2, -1, 1), {0, 1, 2}, false},
  };
  for (const Case& c : cases) {
    TriPrim t = triangle();
    Recorder r(c.kinds);
    EXPECT_EQ(t.pickHull(nullptr, r.hull(c.hull).request), c.selected) << c.name;
  }
  // The hull's cached edge lines serve the same stage.
  for (const float z0 : {-0.01f, 1.0f}) {
    auto cached = box(-0.1f, 0.1f, -0.1f, 0.1f, z0, z0 + 0.02f);
    // Must come before the hull is handed over, since hull() takes it by value. The first box
    // spans z from -0.01 to 0.01 and straddles the face; the second starts at 1 and lies above it.
    cached.computeEdges(1e-4f);
    Recorder r({3});
    EXPECT_EQ(triangle().pickHull(nullptr, r.hull(cached).request), z0 < 0) << z0;
  }
}

TEST(Hull, CulledBackFacesAreNeverSelected) {
  for (const bool lookingDown : {true, false}) {
    TriPrim t = triangle(kCull);
    Recorder r({3});
    // The box holds the whole triangle, so only the view direction decides. Looking along -z runs
    // against the front normal and sees the front; looking along +z sees the back, which culling
    // drops.
    r.hull(box(-2, 2, -2, 2, -1, 1), lookingDown ? V3{0, 0, -1} : V3{0, 0, 1});
    EXPECT_EQ(t.pickHull(nullptr, r.request), lookingDown);
  }
}

}  // namespace pick_cases
