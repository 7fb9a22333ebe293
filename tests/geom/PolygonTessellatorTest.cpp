#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <vector>

#include "geom/PolygonTessellator.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace polygontessellator_cases {

using Indices = std::vector<std::size_t>;

// Area of the triangles in the xy plane, each counted positive.
double coveredArea(const PolygonTessellator& t) {
  double area = 0;
  const auto& v = t.vertices();
  const auto& tri = t.triangles();
  for (std::size_t k = 0; k + 2 < tri.size(); k += 3) {
    const auto& a = v[tri[k]];
    const auto& b = v[tri[k + 1]];
    const auto& c = v[tri[k + 2]];
    area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
  }
  return area;
}

bool contour(PolygonTessellator& t, const std::vector<std::array<double, 3>>& points) {
  bool ok = t.beginContour();
  for (const auto& p : points) ok = t.addVertex(p.data()) && ok;
  return t.endContour() && ok;
}

TEST(PolygonTessellatorTest, ConvexQuadBecomesTwoTrianglesOfItsOwnCorners) {
  PolygonTessellator t;
  ASSERT_TRUE(t.beginPolygon());
  ASSERT_TRUE(contour(t, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}));
  ASSERT_TRUE(t.endPolygon());
  EXPECT_EQ(t.vertices().size(), 4u);
  ASSERT_EQ(t.triangles().size(), 6u);
  for (std::size_t i : t.triangles()) EXPECT_LT(i, 4u);
  EXPECT_DOUBLE_EQ(coveredArea(t), 2.0);
}

TEST(PolygonTessellatorTest, AHoleOfTheSameOrientationStaysUncovered) {
  PolygonTessellator t;
  ASSERT_TRUE(t.beginPolygon());
  ASSERT_TRUE(contour(t, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}));
  ASSERT_TRUE(contour(t, {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}}));
  ASSERT_TRUE(t.endPolygon());
  EXPECT_EQ(t.vertices().size(), 8u);
  EXPECT_DOUBLE_EQ(coveredArea(t), 16.0 - 4.0);
}

TEST(PolygonTessellatorTest, ABowTieGetsACombinedVertexAtItsCrossing) {
  PolygonTessellator t;
  ASSERT_TRUE(t.beginPolygon());
  ASSERT_TRUE(contour(t, {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}));
  ASSERT_TRUE(t.endPolygon());
  ASSERT_EQ(t.vertices().size(), 5u);
  EXPECT_DOUBLE_EQ(t.vertices()[4][0], 1.0);
  EXPECT_DOUBLE_EQ(t.vertices()[4][1], 1.0);
  EXPECT_EQ(t.triangles().size(), 6u);
  EXPECT_NE(std::find(t.triangles().begin(), t.triangles().end(), 4u), t.triangles().end());
  EXPECT_DOUBLE_EQ(coveredArea(t), 2.0);
}

// GLU mixes the ends of two crossing edges with weights rounded to single
// precision: a crossing of a side of a 200 m triangle with a loop side came
// out 6e-9 of the cell's size off both; so did a bow tie's in a tilted plane. The
// crossing lies on both sides within rounding.
TEST(PolygonTessellatorTest, ACrossingLiesOnBothEdgesWithinRounding) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> first, second;
  };
  const Case cases[] = {
      {"a triangle of 200 m and a thin loop across its side",
       {{0, 0, 0}, {200, 0, 0}, {0, 200, 0}},
       {{130.3, 69.1, 0}, {130.37, 69.1, 0}, {130.37, 69.8, 0}}},
      {"a bow tie in the plane z = 0.3 x + 0.2 y",
       {{0, 0, 0}, {2.3, 1.9, 1.07}, {2.1, 0.1, 0.65}, {0.1, 2.2, 0.47}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonTessellator t;
    ASSERT_TRUE(t.beginPolygon());
    ASSERT_TRUE(contour(t, c.first));
    if (!c.second.empty()) {
      ASSERT_TRUE(contour(t, c.second));
    }
    ASSERT_TRUE(t.endPolygon());
    const std::size_t given = c.first.size() + c.second.size();
    ASSERT_GT(t.vertices().size(), given);
    // Every made point's distance from the nearest side of either contour.
    std::vector<std::pair<PolygonTessellator::Point, PolygonTessellator::Point>> sides;
    for (const auto* loop : {&c.first, &c.second}) {
      for (std::size_t k = 0; k < loop->size(); ++k)
        sides.emplace_back((*loop)[k], (*loop)[(k + 1) % loop->size()]);
    }
    for (std::size_t i = given; i < t.vertices().size(); ++i) {
      const auto& p = t.vertices()[i];
      int on = 0;
      for (const auto& [a, b] : sides) {
        double ab[3], ap[3], n[3];
        for (int k = 0; k < 3; ++k) {
          ab[k] = b[k] - a[k];
          ap[k] = p[k] - a[k];
        }
        n[0] = ab[1] * ap[2] - ab[2] * ap[1];
        n[1] = ab[2] * ap[0] - ab[0] * ap[2];
        n[2] = ab[0] * ap[1] - ab[1] * ap[0];
        const double distance = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) /
                                std::sqrt(ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
        if (distance < 1e-13) ++on;
      }
      EXPECT_EQ(on, 2) << "made point " << i;
    }
  }
}

TEST(PolygonTessellatorTest, StripsAndFansTurnIntoTrianglesInAFixedOrder) {
  const Indices s = {10, 11, 12, 13, 14};
  struct Case {
    int type;
    Indices primitive;
    Indices expected;
  } cases[] = {
      {5, s, {10, 11, 12, 12, 13, 14, 12, 11, 13}},  // strip: even ones, then odd ones turned
      {6, s, {10, 11, 12, 10, 12, 13, 10, 13, 14}},  // fan
      {4, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},   // separate triangles
      {4, {1, 2, 3, 4}, {1, 2, 3}},                  // a stray index is ignored
      {5, {1, 2}, {}},
      {6, {1, 2}, {}},
      {2, s, {}},  // a line loop makes no triangle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Indices out = {99};
    PolygonTessellator::appendPrimitive(c.type, c.primitive, out);
    Indices expected = {99};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(out, expected);
  }
}

TEST(PolygonTessellatorTest, ErrorsAreReportedAndTheNextCallStartsClean) {
  PolygonTessellator t;
  // Calls out of order are refused.
  EXPECT_FALSE(t.beginContour());
  EXPECT_FALSE(t.endPolygon());
  const double stray[3] = {5, 5, 5};
  EXPECT_FALSE(t.addVertex(stray));
  EXPECT_TRUE(t.beginPolygon());
  EXPECT_FALSE(t.beginPolygon());
  EXPECT_FALSE(t.endContour());
  EXPECT_TRUE(contour(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_TRUE(t.endPolygon());
  ASSERT_EQ(t.triangles().size(), 3u);
  for (std::size_t i : t.triangles()) EXPECT_GE(i, 1u);  // the stray point is not used

  // A coordinate GLU cannot take is reported, and so is one that is not a
  // number, which never reaches GLU.
  PolygonTessellator big;
  ASSERT_TRUE(big.beginPolygon());
  ASSERT_TRUE(big.beginContour());
  const double huge[3] = {1e200, 0, 0};
  EXPECT_FALSE(big.addVertex(huge));
  const double nan[3] = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
  EXPECT_FALSE(big.addVertex(nan));
  const double ok[3] = {0, 1, 0};
  EXPECT_TRUE(big.addVertex(ok));
  EXPECT_TRUE(big.endContour());
  EXPECT_FALSE(big.endPolygon());
  EXPECT_EQ(big.vertices().size(), 3u);
}

TEST(PolygonTessellatorTest, DegeneratePolygonsGiveNoTriangleAndNoFault) {
  PolygonTessellator t;
  // Collinear corners, a repeated corner, a contour of two points and an
  // empty contour, one polygon each.
  const std::vector<std::vector<std::array<double, 3>>> polygons = {
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{0, 0, 0}, {1, 1, 1}},
      {},
  };
  for (const auto& points : polygons) {
    SCOPED_TRACE(points.size());
    const std::size_t before = t.triangles().size();
    EXPECT_TRUE(t.beginPolygon());
    EXPECT_TRUE(contour(t, points));
    EXPECT_TRUE(t.endPolygon());
    EXPECT_DOUBLE_EQ(coveredArea(t), 0.0);
    for (std::size_t k = before; k < t.triangles().size(); ++k) {
      EXPECT_LT(t.triangles()[k], t.vertices().size());
    }
  }
  // Many crossings: every combined vertex is kept and referenced in range.
  PolygonTessellator star;
  ASSERT_TRUE(star.beginPolygon());
  std::vector<std::array<double, 3>> points;
  for (int k = 0; k < 7; ++k) {
    const double a = k * 3 * 2 * M_PI / 7;
    points.push_back({std::cos(a), std::sin(a), 0});
  }
  ASSERT_TRUE(contour(star, points));
  ASSERT_TRUE(star.endPolygon());
  EXPECT_GT(star.vertices().size(), 7u);
  for (std::size_t i : star.triangles()) EXPECT_LT(i, star.vertices().size());
}

}  // namespace polygontessellator_cases
