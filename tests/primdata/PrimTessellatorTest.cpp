#include "primdata/PrimTessellator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace primdata;

namespace tessellator_cases {

using V3 = themath::Scalar3<float>;
using Contour = std::vector<Vertex>;

Vertex corner(float x, float y, uint8_t red = 0, bool edge = true) {
  Vertex v;
  v.position = {x, y, 0};
  v.r = red;
  v.a = 255;
  v.edgeFlag = edge;
  v.normal = {0, 0, 1};
  return v;
}

struct Result {
  bool ok = true;
  std::vector<TriPrim> triangles;

  // Twice the summed triangle areas. With integer corners every term is an
  // integer well inside double's exact range, so the sum is exact.
  double twiceArea() const {
    double sum = 0;
    for (const TriPrim& t : triangles) {
      const V3& a = t.vertices[0].position;
      const V3& b = t.vertices[1].position;
      const V3& c = t.vertices[2].position;
      sum += std::fabs(double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x));
    }
    return sum;
  }
  int edges(bool flag) const {
    int n = 0;
    for (const TriPrim& t : triangles) {
      for (const Vertex& v : t.vertices) n += v.edgeFlag == flag ? 1 : 0;
    }
    return n;
  }
};

Result tessellate(const std::vector<Contour>& contours, bool noEdgeFlags, V3 reference = {0, 0, 1},
                  bool ccw = true) {
  Result r;
  PrimTessellator tess([&](const TriPrim& t) { r.triangles.push_back(t); }, reference, ccw,
                       noEdgeFlags);
  r.ok = tess.beginPolygon(PrimAttrSetBuf::defaultRef()) && r.ok;
  for (const Contour& c : contours) {
    r.ok = tess.beginContour() && r.ok;
    for (const Vertex& v : c) r.ok = tess.addVertex(v) && r.ok;
    r.ok = tess.endContour() && r.ok;
  }
  r.ok = tess.endPolygon() && r.ok;
  return r;
}

V3 normalOf(const TriPrim& t) {
  return triangleNormal(t.vertices[0].position, t.vertices[1].position, t.vertices[2].position,
                        true);
}

TEST(PrimTessellator, PolygonsBecomeTrianglesOfTheirArea) {
  struct Case {
    const char* name;
    std::vector<Contour> contours;
    double twiceArea;
    int triangles;
  };
  const Case cases[] = {
      {"convex square", {{corner(0, 0), corner(2, 0), corner(2, 2), corner(0, 2)}}, 8, 2},
      {"concave L",
       {{corner(0, 0), corner(3, 0), corner(3, 1), corner(1, 1), corner(1, 3), corner(0, 3)}},
       10,
       4},
      {"square with a square hole",
       {{corner(0, 0), corner(4, 0), corner(4, 4), corner(0, 4)},
        {corner(1, 1), corner(3, 1), corner(3, 3), corner(1, 3)}},
       24,
       8},
  };
  for (const Case& c : cases) {
    const Result r = tessellate(c.contours, true);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.triangles.size(), std::size_t(c.triangles)) << c.name;
    EXPECT_EQ(r.twiceArea(), c.twiceArea) << c.name;
    for (const TriPrim& t : r.triangles) EXPECT_GE(normalOf(t).z, 0) << c.name;
  }
}

TEST(PrimTessellator, EdgeFlagsMarkTheBoundary) {
  const Contour square{corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)};
  // Without flags of its own: four outer edges, the diagonal twice inside.
  const Result plain = tessellate({square}, true);
  ASSERT_EQ(plain.triangles.size(), 2u);
  EXPECT_EQ(plain.edges(true), 4);
  EXPECT_EQ(plain.edges(false), 2);

  // With flags: an outer edge given false stays false; inner edges are
  // false whatever the vertex says.
  Contour flagged = square;
  flagged[0].edgeFlag = false;  // the edge (0, 0) - (1, 0)
  const Result r = tessellate({flagged}, false);
  EXPECT_EQ(r.edges(true), 3);
  for (const TriPrim& t : r.triangles) {
    for (unsigned k = 0; k < 3; ++k) {
      const V3& a = t.vertices[k].position;
      const V3& b = t.vertices[(k + 1) % 3].position;
      if (a.y == 0 && b.y == 0) {
        EXPECT_FALSE(t.vertices[k].edgeFlag);
      }
    }
  }
}

TEST(PrimTessellator, TrianglesTurnToTheReferenceNormalWithTheirFlags) {
  // Clockwise seen from +z, with one outer edge not a boundary.
  Contour cw{corner(0, 0), corner(0, 1), corner(1, 1), corner(1, 0)};
  cw[0].edgeFlag = false;  // the edge (0, 0) - (0, 1)
  for (V3 reference : {V3{0, 0, 1}, V3{0, 0, -1}}) {
    const Result r = tessellate({cw}, false, reference);
    ASSERT_EQ(r.triangles.size(), 2u);
    int falseOuter = 0;
    for (const TriPrim& t : r.triangles) {
      const V3 n = normalOf(t);
      EXPECT_GE(n.x * reference.x + n.y * reference.y + n.z * reference.z, 0);
      for (unsigned k = 0; k < 3; ++k) {
        const V3& a = t.vertices[k].position;
        const V3& b = t.vertices[(k + 1) % 3].position;
        // The flag stays with the edge it belongs to.
        if (a.x == 0 && b.x == 0) {
          falseOuter += t.vertices[k].edgeFlag ? 0 : 1;
          EXPECT_FALSE(t.vertices[k].edgeFlag);
        }
      }
    }
    EXPECT_EQ(falseOuter, 1);
  }
}

TEST(PrimTessellator, CrossingContoursCombineWeightedAttributes) {
  // Two overlapping squares, red 255 and red 0: the odd winding rule keeps
  // what only one covers; GLU makes a vertex where the edges cross, from two
  // vertices of each edge with weight 0.25 each.
  const Contour a{corner(0, 0, 255), corner(2, 0, 255), corner(2, 2, 255), corner(0, 2, 255)};
  const Contour b{corner(1, 1, 0), corner(3, 1, 0), corner(3, 3, 0), corner(1, 3, 0)};
  Contour bTilted = b;
  for (Vertex& v : bTilted) v.normal = {1, 0, 0};
  const Result r = tessellate({a, bTilted}, true);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.twiceArea(), 12);  // 4 + 4 - 2 * 1
  int combined = 0;
  for (const TriPrim& t : r.triangles) {
    for (const Vertex& v : t.vertices) {
      const bool crossing =
          (v.position.x == 2 && v.position.y == 1) || (v.position.x == 1 && v.position.y == 2);
      if (!crossing) continue;
      ++combined;
      EXPECT_EQ(v.r, 127);
      EXPECT_EQ(v.a, 255);
      // A weighted sum, not a unit vector.
      EXPECT_FLOAT_EQ(v.normal.x, 0.5f);
      EXPECT_FLOAT_EQ(v.normal.z, 0.5f);
    }
  }
  EXPECT_GT(combined, 0);
}

TEST(PrimTessellator, ReportsRefusedAndEmptyPolygons) {
  // No contour: nothing, and no failure.
  const Result empty = tessellate({}, true);
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.triangles.empty());

  // A point that is not finite never reaches GLU, and the polygon says so.
  Contour bad{corner(0, 0), corner(1, 0), corner(1, 1)};
  bad[1].position.x = std::nanf("");
  const Result refused = tessellate({bad}, true);
  EXPECT_FALSE(refused.ok);

  // Out of order: a contour outside a polygon.
  PrimTessellator tess([](const TriPrim&) {}, {0, 0, 1}, true, true);
  EXPECT_FALSE(tess.beginContour());
  EXPECT_FALSE(tess.addVertex(corner(0, 0)));
  EXPECT_FALSE(tess.endPolygon());

  // An empty callback throws from endPolygon, after GLU has returned.
  PrimTessellator none(nullptr, {0, 0, 1}, true, true);
  none.beginPolygon(PrimAttrSetBuf::defaultRef());
  none.beginContour();
  for (const Vertex& v : {corner(0, 0), corner(1, 0), corner(1, 1)}) none.addVertex(v);
  none.endContour();
  EXPECT_THROW(none.endPolygon(), std::bad_function_call);
}

}  // namespace tessellator_cases
