#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geom/MeshFixtures.h"
#include "geom/TriangulatedSurface.h"
#include "geom/detail/TriTrim.h"
#include "support/LogCapture.h"
#include "support/LoopTrim.h"

namespace {

using Tri = TriangulatedSurface::Tri;
using Box = TriangulatedSurface::Box;
using Polygon = std::vector<Point2d>;

double cross(const Point2d& a, const Point2d& b, const Point2d& c) {
  return (b - a).cross(c - a);
}

double polygonArea(const Polygon& p) {
  double area = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point2d& a = p[i];
    const Point2d& b = p[(i + 1) % p.size()];
    area += a.x * b.y - b.x * a.y;
  }
  return area / 2;
}

// The area of a trimmed surface's triangles in the parameter plane.
double parameterArea(const TriangulatedSurface& surface) {
  double area = 0;
  for (const Tri& t : surface.triangles())
    area += cross(t.v[0]->param, t.v[1]->param, t.v[2]->param) / 2;
  return area;
}

double distanceToSegment(const Point2d& p, const Point2d& a, const Point2d& b) {
  const Vector2d d = b - a;
  const double t = std::clamp((p - a).dot(d) / d.dot(d), 0.0, 1.0);
  return p.distance(a + d * t);
}

double distanceToBoundary(const Point2d& p, const Polygon& poly) {
  double best = INFINITY;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    best = std::min(best, distanceToSegment(p, poly[i], poly[(i + 1) % poly.size()]));
  }
  return best;
}

bool insidePolygon(const Point2d& p, const Polygon& poly) {
  bool inside = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Point2d& a = poly[i];
    const Point2d& b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

std::unique_ptr<TriangulatedSurface> trim(const TriangulatedSurface& s, LoopTrim& loops) {
  std::unique_ptr<Surface> result(s.trimmed(loops));
  EXPECT_NE(result, nullptr);
  return std::unique_ptr<TriangulatedSurface>(dynamic_cast<TriangulatedSurface*>(result.release()));
}

// Simple polygons that do not meet: counter-clockwise outer loops and
// clockwise holes.
using Loops = std::vector<Polygon>;

// Inside by the even-odd rule.
bool insideLoops(const Point2d& p, const Loops& loops) {
  bool inside = false;
  for (const Polygon& poly : loops) inside = inside != insidePolygon(p, poly);
  return inside;
}

// What every trim of a mesh by such loops must give: their area,
// counter-clockwise triangles, one vertex per point, and no edge without a
// neighbour except on the loops (no cracks).
void expectCleanTrim(const TriangulatedSurface& r, const Loops& loops) {
  double loopArea = 0;
  for (const Polygon& poly : loops) loopArea += polygonArea(poly);
  double area = 0;
  for (const Tri& t : r.triangles()) {
    const double a = cross(t.v[0]->param, t.v[1]->param, t.v[2]->param) / 2;
    EXPECT_GE(a, -1e-12) << "a clockwise triangle";
    area += a;
  }
  EXPECT_NEAR(area, loopArea, 1e-9 * std::max(1.0, loopArea));
  std::vector<Point2d> params;
  for (const auto& v : r.vertices()) params.push_back(v.param);
  std::sort(params.begin(), params.end(),
            [](const Point2d& a, const Point2d& b) { return a.x < b.x; });
  for (std::size_t i = 0; i < params.size(); ++i) {
    for (std::size_t j = i + 1; j < params.size() && params[j].x - params[i].x < 1e-8; ++j) {
      EXPECT_FALSE(params[i].equals(params[j]))
          << "two vertices at (" << params[i].x << ", " << params[i].y << ")";
    }
  }
  int cracks = 0;
  for (const Tri& t : r.triangles()) {
    for (int e = 0; e < 3; ++e) {
      if (t.adj[e] != nullptr) continue;
      const Point2d& a = t.v[e]->param;
      const Point2d& b = t.v[(e + 1) % 3]->param;
      const Point2d mid = a + (b - a) * 0.5;
      double distance = INFINITY;
      for (const Polygon& poly : loops)
        distance = std::min(distance, distanceToBoundary(mid, poly));
      if (distance > 1e-7) ++cracks;
    }
  }
  EXPECT_EQ(cracks, 0) << "unlinked edges inside the loop";
}

// The exact bounds of a trim are the box of the mesh vertices inside its
// loops, not on them; answers that box.
Box expectExactBounds(const TriangulatedSurface& s, LoopTrim& trim, const Loops& loops) {
  Box expected;
  for (const auto& v : s.vertices()) {
    bool on = false;
    for (const Polygon& poly : loops) on = on || distanceToBoundary(v.param, poly) < 1e-9;
    if (!on && insideLoops(v.param, loops)) expected.expand(v.position);
  }
  Box exact;
  s.getBounds(exact, &trim, true);
  EXPECT_EQ(exact, expected);
  return expected;
}

// Trims and takes the exact bounds; answers what both printed.
std::string trimAndBound(const TriangulatedSurface& s, LoopTrim& loops,
                         std::unique_ptr<TriangulatedSurface>& result) {
  LogCapture capture;
  result = trim(s, loops);
  Box box;
  s.getBounds(box, &loops, true);
  return capture.messages();
}

// Six triangles around (0, 0), corners on the unit circle.
std::unique_ptr<TriangulatedSurface> fanOfSix() {
  std::vector<Point3d> positions{Point3d(0, 0, 1)};
  std::vector<Point2d> params{Point2d(0, 0)};
  for (int i = 0; i < 6; ++i) {
    const double a = i * M_PI / 3;
    positions.emplace_back(std::cos(a), std::sin(a), 0);
    params.emplace_back(std::cos(a), std::sin(a));
  }
  std::vector<std::uint64_t> indices;
  for (std::uint64_t i = 0; i < 6; ++i) indices.insert(indices.end(), {0, 1 + i, 1 + (i + 1) % 6});
  return std::make_unique<TriangulatedSurface>(positions.data(), params.data(), positions.size(),
                                               indices.data(), indices.size());
}

struct Traced {
  tritrim::TrimGraph graph;
  tritrim::TrimMesher mesher;
  Traced(const TriangulatedSurface& s, LoopTrim& loops) : graph(s), mesher(s) {
    graph.buildTrimGraph(loops);
    mesher.tessellateCrossed(graph);
  }
};

std::size_t crossingCount(const tritrim::TrimGraph& g) {
  std::size_t n = 0;
  for (const auto& edge : g.edgeCrossings()) n += edge.value.size();
  return n;
}

TEST(TriTrimTest, ALoopInsideOneTriangleGivesOnlyItsOwnTessellation) {
  auto s = meshfix::flatGrid(2);
  const Polygon square{{0.6, 0.1}, {0.8, 0.1}, {0.8, 0.3}, {0.6, 0.3}};
  LoopTrim loops;
  loops.addPolygon(square);
  Traced traced(*s, loops);
  ASSERT_EQ(traced.mesher.crossed().size(), 1u);
  EXPECT_EQ(traced.mesher.crossed()[0], &s->triangles()[0]);
  EXPECT_TRUE(traced.mesher.innerSeeds().empty());
  EXPECT_EQ(crossingCount(traced.graph), 0u);

  auto r = trim(*s, loops);
  ASSERT_EQ(r->triangleCount(), 2u);
  ASSERT_EQ(r->vertexCount(), 4u);
  // The loop's own points in loop order: nothing of the mesh is kept.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(r->vertices()[i].param.equals(square[i]));
  expectCleanTrim(*r, {square});
}

TEST(TriTrimTest, ASquareAroundAFanVertexCrossesAllSixTriangles) {
  auto s = fanOfSix();
  const Polygon square{{-0.3, -0.3}, {0.3, -0.3}, {0.3, 0.3}, {-0.3, 0.3}};
  LoopTrim loops;
  loops.addPolygon(square);
  Traced traced(*s, loops);
  EXPECT_EQ(traced.mesher.crossed().size(), 6u);
  EXPECT_EQ(crossingCount(traced.graph), 6u);
  EXPECT_TRUE(traced.mesher.innerSeeds().empty());

  auto r = trim(*s, loops);
  // No whole triangles: only the tessellations of the six crossed ones.
  EXPECT_EQ(3 * r->triangleCount(), traced.mesher.indices().size());
  // Four square corners, six crossing points each shared by two triangles,
  // and the fan's centre, each once.
  EXPECT_EQ(r->vertexCount(), 11u);
  expectCleanTrim(*r, {square});
  // Model space follows the mesh: the centre keeps its height.
  bool centre = false;
  for (const auto& v : r->vertices()) {
    if (v.param.equals(Point2d(0, 0))) {
      centre = true;
      EXPECT_EQ(v.position.z, 1.0);
    }
  }
  EXPECT_TRUE(centre);
}

TEST(TriTrimTest, ALoopAroundManyTrianglesCopiesTheInnerOnesUnchanged) {
  auto s = meshfix::grid(6, [](double x, double y) { return x * x - y; });
  const Polygon square{{0.3, 0.4}, {5.6, 0.4}, {5.6, 5.7}, {0.3, 5.7}};
  LoopTrim loops;
  loops.addPolygon(square);
  auto r = trim(*s, loops);
  expectCleanTrim(*r, {square});

  // The numbering follows the loop, not where the triangles happen to lie
  // in memory: a second copy of the mesh gives the same result.
  auto copy = meshfix::grid(6, [](double x, double y) { return x * x - y; });
  auto again = trim(*copy, loops);
  ASSERT_EQ(again->vertexCount(), r->vertexCount());
  ASSERT_EQ(again->triangleCount(), r->triangleCount());
  for (std::size_t i = 0; i < r->vertexCount(); ++i) {
    EXPECT_EQ(again->vertices()[i].param, r->vertices()[i].param);
  }
  for (std::size_t k = 0; k < r->triangleCount(); ++k) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(again->indexOf(again->triangles()[k].v[j]), r->indexOf(r->triangles()[k].v[j]));
    }
  }

  // The triangles of the cells from 1 to 5 lie wholly inside: they come
  // last, each with its corners in their own order.
  const std::size_t whole = 2 * 4 * 4;
  ASSERT_GT(r->triangleCount(), whole);
  std::vector<const Tri*> originals;
  for (const Tri& t : s->triangles()) {
    bool inside = true;
    for (const auto* v : t.v)
      inside = inside && v->param.x >= 1 && v->param.x <= 5 && v->param.y >= 1 && v->param.y <= 5;
    if (inside) originals.push_back(&t);
  }
  ASSERT_EQ(originals.size(), whole);
  const std::size_t firstWhole = r->triangleCount() - whole;
  for (std::size_t k = firstWhole; k < r->triangleCount(); ++k) {
    const Tri& t = r->triangles()[k];
    const bool matched = std::any_of(originals.begin(), originals.end(), [&](const Tri* o) {
      for (int j = 0; j < 3; ++j) {
        if (!(o->v[j]->param == t.v[j]->param) ||
            o->v[j]->position.distance(t.v[j]->position) != 0.0) {
          return false;
        }
      }
      return true;
    });
    EXPECT_TRUE(matched) << "triangle " << k << " is not a copy";
  }
  // Vertices: the crossed triangles' points first, then the corners met
  // only by whole triangles: the nine grid points from 2 to 4.
  const std::size_t nv = r->vertexCount();
  ASSERT_GT(nv, 9u);
  for (std::size_t i = 0; i < nv; ++i) {
    const Point2d& p = r->vertices()[i].param;
    const bool innermost = p.x > 1.5 && p.x < 4.5 && p.y > 1.5 && p.y < 4.5;
    EXPECT_EQ(innermost, i >= nv - 9) << "vertex " << i;
  }
  // The crossed triangles come first and hold every loop point.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < nv - 9; ++i) {
    for (const Point2d& c : square) seen += r->vertices()[i].param.equals(c) ? 1 : 0;
  }
  EXPECT_EQ(seen, 4u);
}

TEST(TriTrimTest, HolesAreLeftOutWhetherTheyCrossTrianglesOrLieInsideOne) {
  auto s = meshfix::grid(6, [](double x, double y) { return std::cos(x) * y; });
  const Polygon outer{{0.3, 0.4}, {5.6, 0.4}, {5.6, 5.7}, {0.3, 5.7}};
  // Clockwise: inside the lower triangle of the cell at (2, 2).
  const Polygon small{{2.5, 2.1}, {2.9, 2.5}, {2.9, 2.1}};
  // Clockwise around the mesh vertex (4, 4).
  const Polygon large{{3.5, 3.5}, {3.5, 4.6}, {4.6, 4.6}, {4.6, 3.5}};
  const Loops cases[] = {{outer, small}, {outer, large}, {outer, small, large}, {small, outer}};
  for (const Loops& loops : cases) {
    SCOPED_TRACE("case " + std::to_string(&loops - cases));
    LoopTrim trim;
    for (const Polygon& poly : loops) trim.addPolygon(poly);
    auto r = ::trim(*s, trim);
    expectCleanTrim(*r, loops);
    expectExactBounds(*s, trim, loops);
  }
}

TEST(TriTrimTest, LoopsAlongTheMeshOutlineKeepWhatTheyEnclose) {
  auto s = meshfix::grid(3, [](double x, double y) { return x - y * y; });
  const Polygon cases[] = {
      {{0, 0}, {3, 0}, {3, 3}, {0, 3}},
      {{3, 3}, {0, 3}, {0, 0}, {3, 0}},
      {{1.5, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}},
      // Along the outline, then the diagonals of the cells.
      {{0, 0}, {3, 0}, {3, 3}},
      {{0, 1}, {3, 0}, {1, 3}},
  };
  for (const Polygon& loop : cases) {
    SCOPED_TRACE("case " + std::to_string(&loop - cases));
    LoopTrim trim;
    trim.addPolygon(loop);
    auto r = ::trim(*s, trim);
    expectCleanTrim(*r, {loop});
    expectExactBounds(*s, trim, {loop});
  }
}

TEST(TriTrimTest, TwoCrossingsOnOneEdgeCloserThanTheToleranceAreOne) {
  auto s = meshfix::square();
  tritrim::TrimGraph g(*s);
  const Tri* lower = &s->triangles()[0];
  const Tri* upper = &s->triangles()[1];
  // Edge 2 of the lower triangle is the diagonal, edge 0 of the upper one.
  tritrim::EdgeEnterTNode first(lower, 2, 0.25);
  tritrim::EdgeEnterTNode close(lower, 2, 0.25 + 0.5e-8);
  tritrim::EdgeEnterTNode apart(lower, 2, 0.5);
  tritrim::EdgeExitTNode* kept = g.registerCrossing(first);
  tritrim::EdgeExitTNode* dropped = g.registerCrossing(close);
  g.registerCrossing(apart);
  EXPECT_NE(dropped, nullptr);
  EXPECT_NE(dropped, kept);
  ASSERT_EQ(crossingCount(g), 2u);
  // Measured along the upper triangle's edge, which runs the other way.
  EXPECT_EQ(g.nextCrossing(upper, 0, 0.6), kept);
  EXPECT_EQ(g.nextCrossing(upper, 0, 0.75 - 0.5e-8), nullptr);
  EXPECT_EQ(g.nextCrossing(upper, 0, 0.0), g.nextCrossing(upper, 0, 0.4));
  EXPECT_NE(g.nextCrossing(upper, 0, 0.0), kept);
}

TEST(TriTrimTest, ACurveEndingExactlyOnAnEdgeCrossesItOnce) {
  auto s = meshfix::square();
  // The second corner lies on the diagonal: the first curve ends there.
  const Polygon loop{{0.6, 0.2}, {0.5, 0.5}, {0.2, 0.6}, {0.3, 0.1}};
  LoopTrim loops;
  loops.addPolygon(loop);
  Traced traced(*s, loops);
  EXPECT_EQ(traced.mesher.crossed().size(), 2u);
  // Out of the lower triangle at the corner, back in across the third side.
  EXPECT_EQ(crossingCount(traced.graph), 2u);
  auto r = trim(*s, loops);
  expectCleanTrim(*r, {loop});
  EXPECT_EQ(r->vertexCount(), 5u);
}

TEST(TriTrimTest, ExactBoundsCoverOnlyTheMeshVerticesInside) {
  auto s = meshfix::grid(6, [](double x, double y) { return std::sin(3 * x + y) + 0.1 * x * y; });
  // A triangle: its parameter box holds many vertices outside it.
  const Polygon loop{{0.5, 0.5}, {5.5, 0.7}, {0.8, 5.4}};
  LoopTrim loops;
  loops.addPolygon(loop);
  const Box expected = expectExactBounds(*s, loops, {loop});
  Box viaTrim;
  s->boundsOfTrim(viaTrim, loops);
  EXPECT_EQ(viaTrim, expected);
  Box loose;
  s->getBounds(loose, &loops, false);
  EXPECT_NE(loose, expected);
  Box both = loose;
  both.expandBox(expected);
  EXPECT_EQ(both, loose);
}

TEST(TriTrimTest, ALoopStartingOffTheMeshIsReportedAndLeftOut) {
  auto s = meshfix::flatGrid(4);
  const Polygon inside{{1.2, 1.1}, {2.7, 1.3}, {2.1, 2.9}};
  LoopTrim loops;
  loops.addPolygon({{-1, -1}, {5, -1}, {5, 5}, {-1, 5}});
  // Start on the mesh's rim, on an edge and at a vertex, and leave it at
  // once: no triangle to start in.
  loops.addPolygon({{2.5, 0}, {2.7, -1}, {2.9, -0.5}});
  loops.addPolygon({{2, 0}, {2.2, -1}, {2.4, -0.5}});
  loops.addPolygon(inside);
  std::unique_ptr<TriangulatedSurface> r;
  const std::string err = trimAndBound(*s, loops, r);
  const std::string once = "3349a0 Trim loop does not start on the triangulated surface.\n";
  EXPECT_EQ(err, once + once + once + once + once + once);
  expectCleanTrim(*r, {inside});
}

TEST(TriTrimTest, NoLoopsGiveNoTriangles) {
  auto s = meshfix::flatGrid(3);
  LoopTrim loops;
  auto r = trim(*s, loops);
  EXPECT_EQ(r->triangleCount(), 0u);
  Box box;
  s->getBounds(box, &loops, true);
  EXPECT_FALSE(box.isValid());
}

// A grid over [0, n]² whose inner parameter points are moved at random (not
// so far that a triangle turns over) and whose heights are noise.
std::unique_ptr<TriangulatedSurface> noisyGrid(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  std::uniform_real_distribution<double> height(-1, 1);
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const bool edge = i == 0 || j == 0 || i == n || j == n;
      const Point2d p(i + (edge ? 0 : jitter(rng)), j + (edge ? 0 : jitter(rng)));
      params.push_back(p);
      positions.emplace_back(p.x, p.y, height(rng));
    }
  }
  const std::vector<std::uint64_t> indices = meshfix::gridIndices(n);
  for (std::size_t k = 0; k < indices.size(); k += 3) {
    if (cross(params[indices[k]], params[indices[k + 1]], params[indices[k + 2]]) < 0.05) {
      return noisyGrid(n, rng);
    }
  }
  return std::make_unique<TriangulatedSurface>(positions.data(), params.data(), positions.size(),
                                               indices.data(), indices.size());
}

// Counter-clockwise simple polygon around centre: corners at increasing
// angles; a constant radius makes it convex, a random one star-shaped.
Polygon randomPolygon(std::mt19937& rng, const Point2d& centre, double radius, bool convex) {
  std::uniform_int_distribution<int> count(3, 40);
  std::uniform_real_distribution<double> unit(0, 1);
  // One corner in each of n equal sectors: no gap of half a turn, which
  // would let the closing side cross the others.
  const int n = count(rng);
  Polygon p;
  for (int i = 0; i < n; ++i) {
    const double angle = (i + 0.05 + 0.9 * unit(rng)) * 2 * M_PI / n;
    const double r = convex ? radius : radius * (0.3 + 0.7 * unit(rng));
    p.emplace_back(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle));
  }
  return p;
}

TEST(TriTrimTest, RandomLoopsOverANoisyMeshKeepTheirAreaWithoutCracks) {
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto s = noisyGrid(10, rng);
    const Point2d centre(4 + 2 * unit(rng), 4 + 2 * unit(rng));
    Loops loops{randomPolygon(rng, centre, 0.2 + 3.5 * unit(rng), round % 2 == 0)};
    if (polygonArea(loops[0]) < 1e-3) continue;
    // Every third loop gets a hole of the same kind, well clear of it.
    if (round % 3 == 0 && insidePolygon(centre, loops[0])) {
      Polygon hole =
          randomPolygon(rng, centre, 0.8 * distanceToBoundary(centre, loops[0]), round % 2 == 0);
      std::reverse(hole.begin(), hole.end());
      loops.push_back(hole);
    }
    LoopTrim trim;
    for (const Polygon& poly : loops) trim.addPolygon(poly);
    auto r = ::trim(*s, trim);
    expectCleanTrim(*r, loops);
    expectExactBounds(*s, trim, loops);
    if (HasFailure()) break;
  }
}

// Whether the sides ab and cd cross at a point inside both.
bool properCross(const Point2d& a, const Point2d& b, const Point2d& c, const Point2d& d) {
  const double d1 = cross(a, b, c);
  const double d2 = cross(a, b, d);
  const double d3 = cross(c, d, a);
  const double d4 = cross(c, d, b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// No side crosses another and no corner lies on a side it does not end.
bool isSimple(const Polygon& p) {
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i || (j + 1) % n == i) continue;
      if (distanceToSegment(p[i], p[j], p[(j + 1) % n]) < 1e-9) return false;
      if (j > i && properCross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return false;
    }
  }
  return true;
}

// Corners on the half-unit lattice of a regular grid: the loops run through
// mesh vertices, along triangle edges and end on edges.
TEST(TriTrimTest, LoopsThroughMeshVerticesAndAlongEdgesKeepTheirAreaWithoutCracks) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  auto s = meshfix::flatGrid(10);
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Point2d centre(4 + 2 * unit(rng), 4 + 2 * unit(rng));
    Polygon poly = randomPolygon(rng, centre, 0.5 + 3.5 * unit(rng), round % 2 == 0);
    const double step = round % 3 == 0 ? 1.0 : 0.5;
    for (auto& q : poly) q = Point2d(std::round(q.x / step) * step, std::round(q.y / step) * step);
    if (!isSimple(poly) || polygonArea(poly) < 0.1) continue;
    LoopTrim loops;
    loops.addPolygon(poly);
    auto r = trim(*s, loops);
    expectCleanTrim(*r, {poly});
    if (HasFailure()) break;
  }
}

TEST(TriTrimTest, AWalkThatCirclesAVertexIsReportedAndItsLoopLeftOut) {
  auto s = meshfix::flatGrid(4);
  // A spike whose tip lies just off the vertex (2, 2): without a bound the
  // walk would step to and fro between two triangles of its fan for ever.
  LoopTrim loops;
  loops.addPolygon({{1.6727253294624844, 2.8904444376964005},
                    {1.9847700766358902, 2.4997680041078296},
                    {2.000000014221472, 2.0000000089329291},
                    {1.9695401390503082, 2.9995359992827297}});
  const Polygon other{{0.2, 0.1}, {3.7, 0.3}, {3.1, 1.4}};
  loops.addPolygon(other);
  std::unique_ptr<TriangulatedSurface> r;
  const std::string err = trimAndBound(*s, loops, r);
  EXPECT_EQ(err,
            "3349a1 Trim loop circles a vertex without going on.\n"
            "3349a1 Trim loop circles a vertex without going on.\n");
  expectCleanTrim(*r, {other});
}

// A height that folds a grid at its triangle edges, for the corner (i, j).
double foldHeight(int i, int j) {
  return 0.5 * ((i * 5 + j * 3) % 4) - 0.25 * (i % 2);
}

// A grid of n x n unit cells over [0, n]^2 folded at its triangle edges.
std::unique_ptr<TriangulatedSurface> foldedGrid(int n) {
  return meshfix::grid(
      n, [](double x, double y) { return foldHeight(static_cast<int>(x), static_cast<int>(y)); });
}

// How deep p lies in t: its least signed distance to t's edges.
double depthInTriangle(const Tri& t, const Point2d& p) {
  double least = INFINITY;
  for (int i = 0; i < 3; ++i) {
    const Point2d& a = t.v[i]->param;
    const Vector2d e = t.v[(i + 1) % 3]->param - a;
    least = std::min(least, e.cross(p - a) / e.length());
  }
  return least;
}

// How far the vertices of a surface trimmed from mesh lie off it: each is
// compared with the mesh's point at its parameter point, on the plane of the
// triangle that holds that point most deeply. A vertex that no triangle uses
// fails the test.
double farthestOffMesh(const TriangulatedSurface& mesh, const TriangulatedSurface& r) {
  double farthest = 0;
  for (const auto& v : r.vertices()) {
    EXPECT_FALSE(v.fan.empty()) << "no triangle uses the vertex at (" << v.param.x << ", "
                                << v.param.y << ")";
    const Tri* holder = nullptr;
    double deepest = -INFINITY;
    for (const Tri& t : mesh.triangles()) {
      const double depth = depthInTriangle(t, v.param);
      if (depth > deepest) {
        deepest = depth;
        holder = &t;
      }
    }
    farthest =
        std::max(farthest, TriangulatedSurface::baryMap(*holder, v.param).distance(v.position));
  }
  return farthest;
}

// The trim of mesh by loops that clipping alone makes; null when it fails.
std::unique_ptr<TriangulatedSurface> clipOnly(const TriangulatedSurface& mesh, const Loops& loops) {
  tritrim::TrimMesher clipper(mesh);
  if (!clipper.clip(loops)) return nullptr;
  return std::unique_ptr<TriangulatedSurface>(clipper.result());
}

}  // namespace

// Loops a few micrometres wide across a side or the diagonal of cells 200 m
// wide: their two crossings of the edge lie closer in its parameter than
// the vector tolerance, which had made them one crossing, so that the walk
// round the triangle found no way back into the loop and the whole mesh was
// kept. Crossings are one only within the point tolerance of each other.
TEST(TriTrimTest, TinyLoopsAcrossALongEdgeKeepOnlyTheirOwnArea) {
  constexpr double kCell = 200;
  for (const Point2d& at : {Point2d(0, 0), Point2d(5e5, 6e6)}) {
    std::vector<Point3d> positions;
    std::vector<Point2d> params;
    for (int j = 0; j <= 2; ++j) {
      for (int i = 0; i <= 2; ++i) {
        positions.emplace_back(at.x + i * kCell, at.y + j * kCell, 0);
        params.emplace_back(at.x + i * kCell, at.y + j * kCell);
      }
    }
    const std::vector<std::uint64_t> indices = meshfix::gridIndices(2);
    const TriangulatedSurface mesh(positions.data(), params.data(), positions.size(),
                                   indices.data(), indices.size());
    // On the side between the lower cells, on a diagonal, on the side
    // between the right-hand cells.
    for (const Point2d& on : {Point2d(200, 130), Point2d(70, 70), Point2d(330, 200)}) {
      for (const double w : {1e-6, 5e-6, 3e-5}) {
        SCOPED_TRACE(testing::Message()
                     << "at " << at.x << " loop " << w << " wide about " << on.x << ", " << on.y);
        const Point2d c(at.x + on.x, at.y + on.y);
        // A diamond, counter-clockwise, a little turned.
        const Polygon loop{Point2d(c.x + w, c.y + 0.1 * w), Point2d(c.x - 0.1 * w, c.y + w),
                           Point2d(c.x - w, c.y - 0.1 * w), Point2d(c.x + 0.1 * w, c.y - w)};
        LoopTrim loops;
        loops.addPolygon(loop);
        auto r = trim(mesh, loops);
        ASSERT_NE(r, nullptr);
        const double area = parameterArea(*r);
        // The exact area; the trim may move loop points within the point
        // tolerance onto the edge, plus rounding at map coordinates.
        const double exact = 2.02 * w * w;
        const double perimeter = 4 * std::sqrt(2.02) * w;
        EXPECT_NEAR(area, exact, perimeter * (2e-8 + 64 * 2.2e-16 * (at.y + 400)));
      }
    }
  }
}

// A loop 1.4 micrometres wide at map coordinates whose first corner lies
// 1e-8 below a cell's diagonal (within the tolerance), its first side
// heading up across it: the walk began in the upper triangle, as for a
// start on the edge, but the side's crossing, farther along it than the
// vector tolerance, left the lower triangle, where the loop then closed; the
// trace failed and the lower triangle was kept whole.
TEST(TriTrimTest, ALoopStartingJustOffAnEdgeBeforeCrossingItKeepsOnlyItsArea) {
  const Point2d at(499646.49294219684, 6000091.3351163734);
  const double cell = 7.9428046571754409;
  const Point3d positions[4] = {Point3d(at.x, at.y, 0), Point3d(at.x + cell, at.y, 0),
                                Point3d(at.x + cell, at.y + cell, 0),
                                Point3d(at.x, at.y + cell, 0)};
  const Point2d params[4] = {Point2d(at.x, at.y), Point2d(at.x + cell, at.y),
                             Point2d(at.x + cell, at.y + cell), Point2d(at.x, at.y + cell)};
  const std::uint64_t indices[6] = {0, 1, 2, 0, 2, 3};
  const TriangulatedSurface mesh(positions, params, 4, indices, 6);
  const Polygon loop{{499652.20307586878, 6000097.0452500312},
                     {499652.20307476661, 6000097.0452498468},
                     {499652.20307395398, 6000097.045248501},
                     {499652.20307609887, 6000097.0452485001}};
  Polygon local;
  for (const Point2d& p : loop) local.push_back(Point2d(p.x - loop[0].x, p.y - loop[0].y));
  LoopTrim loops;
  loops.addPolygon(loop);
  auto r = trim(mesh, loops);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(parameterArea(*r), polygonArea(local), 5e-6 * (2e-8 + 64 * 2.2e-16 * 6e6));
}

// Loops a few micrometres wide with holes, crossing a side or a diagonal
// of their cells. The first hole starts 4.4e-9 below the side it crosses:
// its walk began below, as its first side heads up across the side, but its
// last side, ending within the tolerance of the side, was taken to cross it,
// so that the ring closed from above into a start below and the trace
// failed. The second hole crosses back over the diagonal on sides shorter
// than the vector tolerance, whose tangents were left unscaled: the test of
// whether they head out of the triangle compared zero angles and never let
// the loop out. Both kept a part of the loop's area.
TEST(TriTrimTest, ALoopAndItsHoleAcrossOneSideKeepOnlyTheirArea) {
  struct Case {
    int cells;
    double cell;
    Polygon outer;
    Polygon hole;
  };
  const Case cases[] = {
      {7,
       0.25200881575229717,
       {{0.96074380609292409, 1.5120606436122006},
        {0.96074156263202692, 1.5120619611092938},
        {0.96073882849559533, 1.5120595541722024},
        {0.96073672184129066, 1.5120568135776782},
        {0.96073645229892379, 1.5120541759148975},
        {0.96073394881758756, 1.5120504229849685},
        {0.96073780933300335, 1.5120484475341527},
        {0.96073982101612554, 1.51204601600746},
        {0.96074321694474996, 1.5120478597433424},
        {0.96074522624974323, 1.5120422850837614},
        {0.96074684639350483, 1.5120470524163301},
        {0.96074762106885303, 1.5120487024711002},
        {0.96075158042476094, 1.5120483133954401},
        {0.96075196421538256, 1.5120512871306058},
        {0.96075183281478038, 1.5120536934242994},
        {0.96075083603362543, 1.5120550348312531},
        {0.96075053518515385, 1.5120575762293367},
        {0.96074838034073007, 1.5120589087079117},
        {0.96074660563553549, 1.5120607767412382}},
       {{0.96074334163507846, 1.5120528901338592},
        {0.96074375407605495, 1.5120533051529428},
        {0.9607441882839648, 1.5120536119421526},
        {0.96074452165526181, 1.5120535923197249},
        {0.96074489795894757, 1.5120536284589656},
        {0.96074518644977669, 1.5120535036887452},
        {0.9607452323891017, 1.5120530097085276},
        {0.96074526826079765, 1.5120526230981732},
        {0.96074549701683765, 1.5120520840989344},
        {0.96074483054435833, 1.5120523840072977},
        {0.9607445616095166, 1.5120519752310191},
        {0.96074412024608546, 1.5120521315438193},
        {0.96074406344316188, 1.5120526625675821}}},
      // A hole whose sides 9 nanometres long run within the tolerance of
      // a cell's diagonal where it crosses back.
      {2,
       5.4609113773537947,
       {{1.1619917884695767, 6.6229030125342714},
        {1.1619912113072117, 6.6229031977064059},
        {1.1619902844230516, 6.6229031869178518},
        {1.1619896552946247, 6.6229026710773207},
        {1.1619898076857773, 6.6229018570038054},
        {1.1619903549408068, 6.6229015653924241},
        {1.1619909710758078, 6.6229011952326244},
        {1.1619914887094611, 6.6229016277754198},
        {1.1619918114936305, 6.6229022909525668}},
       {{1.1619908886789097, 6.6229023101033997}, {1.1619908939427017, 6.6229023092602208},
        {1.161990899653951, 6.622902303096188},   {1.1619909144114755, 6.6229023195814358},
        {1.1619909206011669, 6.6229023142684964}, {1.1619909161245621, 6.6229022933113839},
        {1.161990938216739, 6.6229023033109851},  {1.1619909440138445, 6.6229022914873958},
        {1.1619909367975583, 6.6229022777123578}, {1.1619909567798279, 6.62290226857567},
        {1.1619909254826728, 6.6229022651270819}, {1.1619909462346518, 6.6229022479533013},
        {1.1619909238746851, 6.6229022489254801}, {1.1619909355821045, 6.62290222844483},
        {1.1619909301455347, 6.622902215029371},  {1.1619909140595799, 6.6229022235484152},
        {1.1619908988112471, 6.622902238502081},  {1.1619908910732173, 6.6229022387290009},
        {1.1619908805529509, 6.6229022206267096}, {1.1619908663879646, 6.6229022214245123},
        {1.1619908616893539, 6.6229022364282839}, {1.1619908529487957, 6.6229022377868292},
        {1.1619908523723776, 6.622902252269208},  {1.1619908607318146, 6.6229022618709434},
        {1.161990841196606, 6.6229022701510143},  {1.161990861972259, 6.6229022751946571},
        {1.1619908321666721, 6.6229022960011612}, {1.1619908436886568, 6.6229023036234258},
        {1.1619908420473333, 6.6229023178677018}, {1.1619908665911323, 6.6229023123476711},
        {1.1619908684933566, 6.6229023382649945}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cells << " cells of " << c.cell);
    std::vector<Point3d> positions;
    std::vector<Point2d> params;
    for (int j = 0; j <= c.cells; ++j) {
      for (int i = 0; i <= c.cells; ++i) {
        positions.emplace_back(i * c.cell, j * c.cell, 0);
        params.emplace_back(i * c.cell, j * c.cell);
      }
    }
    const std::vector<std::uint64_t> indices = meshfix::gridIndices(c.cells);
    const TriangulatedSurface mesh(positions.data(), params.data(), positions.size(),
                                   indices.data(), indices.size());
    LoopTrim loops;
    loops.addPolygon(c.outer);
    loops.addPolygon(c.hole);
    auto r = trim(mesh, loops);
    ASSERT_NE(r, nullptr);
    const double exact = polygonArea(c.outer) + polygonArea(c.hole);
    EXPECT_NEAR(parameterArea(*r), exact, 1e-4 * 2e-8);
  }
}

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace tritrimtest_cases {

// Loops a few tenths of a micrometre across near the origin that lie along
// a side or a diagonal of their cell, within the tolerance: the walk round
// the triangle lost its way ("Could not find exit node for triangle trace."
// or nothing at all said) and its seeds flooded the whole mesh, which was
// answered as the trimmed surface. Such a trim is cut triangle by triangle.
// Reversed, each loop is a hole alone, which clipping had taken for the whole
// trim and kept nothing of the mesh; holeAlone is the mesh less the hole.
struct LostWalkCase {
  const char* name;
  int nx, ny;
  Point2d step;
  bool otherDiagonal;  // from the lower right to the upper left corner
  Polygon loop;
  double holeAlone;
};
const LostWalkCase kLostWalkCases[] = {
    {"along the other diagonal of a cell of 8 x 9",
     8,
     9,
     {0.010225455060533826, 0.007369688778092567},
     true,
     {{0.080247729573408713, 0.014739384468179217},
      {0.080247551971729128, 0.014739373148923559},
      {0.08024758117852944, 0.014739226344835927},
      {0.080247693998122691, 0.014739069712062703},
      {0.080247884320766516, 0.014739136031511375},
      {0.080247960817341771, 0.014739276327628521},
      {0.080247847756467525, 0.014739369173082835}},
     0.0054258063},
    {"along a diagonal of a cell of 2 x 13",
     2,
     13,
     {0.048548698802963704, 0.058873509225441462},
     false,
     {{0.078727039346025443, 0.68420552446907501},
      {0.078727159275953848, 0.68420522267312489},
      {0.078727357366968356, 0.6842053452741087},
      {0.078727497393304854, 0.68420550591307705},
      {0.078727256455053157, 0.68420564350971047}},
     0.074314039},
    {"along a side of a cell of 5 x 4",
     5,
     4,
     {0.36771753406171614, 0.45442850100351395},
     false,
     {{0.36771706167715656, 0.89145525971397221},
      {0.36771708657509145, 0.89145485953309833},
      {0.3677175341084401, 0.89145492479645794},
      {0.36771746856319848, 0.89145526849882883}},
     3.3420266},
};

// The case's grid, folded at its triangle edges.
std::unique_ptr<TriangulatedSurface> lostWalkMesh(const LostWalkCase& c) {
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  for (int j = 0; j <= c.ny; ++j) {
    for (int i = 0; i <= c.nx; ++i) {
      positions.emplace_back(i * c.step.x, j * c.step.y, foldHeight(i, j) * c.step.x);
      params.emplace_back(i * c.step.x, j * c.step.y);
    }
  }
  auto k = [&](int i, int j) { return static_cast<std::uint64_t>(j * (c.nx + 1) + i); };
  std::vector<std::uint64_t> indices;
  for (int j = 0; j < c.ny; ++j) {
    for (int i = 0; i < c.nx; ++i) {
      if (c.otherDiagonal) {
        indices.insert(indices.end(), {k(i, j), k(i + 1, j), k(i, j + 1)});
        indices.insert(indices.end(), {k(i + 1, j), k(i + 1, j + 1), k(i, j + 1)});
      } else {
        indices.insert(indices.end(), {k(i, j), k(i + 1, j), k(i + 1, j + 1)});
        indices.insert(indices.end(), {k(i, j), k(i + 1, j + 1), k(i, j + 1)});
      }
    }
  }
  return std::make_unique<TriangulatedSurface>(positions.data(), params.data(), positions.size(),
                                               indices.data(), indices.size());
}

double perimeterOf(const Polygon& loop) {
  double perimeter = 0;
  for (std::size_t i = 0; i < loop.size(); ++i)
    perimeter += loop[i].distance(loop[(i + 1) % loop.size()]);
  return perimeter;
}

TEST(TriTrimTest, TinyLoopsAlongAnEdgeThatTheWalkLosesAreCutInstead) {
  for (const LostWalkCase& c : kLostWalkCases) {
    SCOPED_TRACE(c.name);
    auto mesh = lostWalkMesh(c);
    LoopTrim loops;
    loops.addPolygon(c.loop);
    std::unique_ptr<TriangulatedSurface> r;
    trimAndBound(*mesh, loops, r);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(parameterArea(*r), polygonArea(c.loop), perimeterOf(c.loop) * 2e-8);
    EXPECT_LE(farthestOffMesh(*mesh, *r), 1e-15);
  }
}

TEST(TriTrimTest, TinyHolesAloneThatTheWalkLosesAreCutFromTheWholeMesh) {
  for (const LostWalkCase& c : kLostWalkCases) {
    SCOPED_TRACE(c.name);
    auto mesh = lostWalkMesh(c);
    const Polygon hole(c.loop.rbegin(), c.loop.rend());
    LoopTrim loops;
    loops.addPolygon(hole);
    std::unique_ptr<TriangulatedSurface> r;
    trimAndBound(*mesh, loops, r);
    ASSERT_NE(r, nullptr);
    const double area = parameterArea(*r);
    EXPECT_NEAR(area, c.nx * c.step.x * c.ny * c.step.y + polygonArea(hole),
                perimeterOf(hole) * 2e-8 + 1e-15);
    EXPECT_NEAR(area, c.holeAlone, 1e-7 * c.holeAlone);
    EXPECT_LE(farthestOffMesh(*mesh, *r), 1e-15);
  }
}

// Holes with no outer loop keep the mesh less the holes. Clipping had
// counted only the loops' winding, which no point of a hole-only trim
// reaches, and kept nothing where the walk kept the mesh less the holes
// (14.04 of the grid's 16 for the first case).
struct HolesAloneCase {
  const char* name;
  Loops loops;
  double area;
};
const HolesAloneCase kHolesAloneCases[] = {
    {"a 1.4 x 1.4 hole around the vertex (2, 2)",
     {{{1.3, 1.3}, {1.3, 2.7}, {2.7, 2.7}, {2.7, 1.3}}},
     14.04},
    {"a hole inside one triangle", {{{2.5, 2.1}, {2.9, 2.5}, {2.9, 2.1}}}, 15.92},
    {"two holes",
     {{{1.3, 1.3}, {1.3, 2.7}, {2.7, 2.7}, {2.7, 1.3}},
      {{3.2, 0.3}, {3.3, 0.8}, {3.8, 0.7}, {3.7, 0.2}}},
     13.78},
    {"a hole with an island in it",
     {{{0.3, 0.3}, {0.3, 3.7}, {3.7, 3.7}, {3.7, 0.3}},
      {{1.5, 1.5}, {2.5, 1.5}, {2.5, 2.5}, {1.5, 2.5}}},
     5.44},
};

TEST(TriTrimTest, HolesAloneKeepTheMeshLessTheHolesWalkedOrClipped) {
  auto s = foldedGrid(4);
  for (const HolesAloneCase& c : kHolesAloneCases) {
    SCOPED_TRACE(c.name);
    LoopTrim trim;
    for (const Polygon& poly : c.loops) trim.addPolygon(poly);
    auto walked = ::trim(*s, trim);
    ASSERT_NE(walked, nullptr);
    auto clipped = clipOnly(*s, c.loops);
    ASSERT_NE(clipped, nullptr);
    for (const TriangulatedSurface* r : {walked.get(), clipped.get()}) {
      SCOPED_TRACE(r == walked.get() ? "walked" : "clipped");
      EXPECT_NEAR(parameterArea(*r), c.area, 1e-12);
      EXPECT_LE(farthestOffMesh(*s, *r), 1e-15);
      for (const Tri& t : r->triangles())
        EXPECT_GT(cross(t.v[0]->param, t.v[1]->param, t.v[2]->param), 0.0);
    }
  }
}

// The walk's result is compared with what its loops enclose both ways: the
// result before the triangles inside are copied covers too little, and the
// finished result more than smaller loops enclose. A loop running off the
// mesh encloses more than the mesh gives; what it keeps is clipped.
TEST(TriTrimTest, TheAreaCheckCatchesAResultSmallerOrLargerThanTheLoops) {
  auto s = meshfix::flatGrid(6);
  const Loops cases[] = {
      {{{0.3, 0.4}, {5.6, 0.4}, {5.6, 5.7}, {0.3, 5.7}}},
      {{{1.3, 1.3}, {1.3, 2.7}, {2.7, 2.7}, {2.7, 1.3}}},
      {{{0.3, 0.4}, {5.6, 0.4}, {5.6, 5.7}, {0.3, 5.7}},
       {{1.3, 1.3}, {1.3, 2.7}, {2.7, 2.7}, {2.7, 1.3}}},
  };
  for (const Loops& loops : cases) {
    SCOPED_TRACE("case " + std::to_string(&loops - cases));
    LoopTrim trim;
    for (const Polygon& poly : loops) trim.addPolygon(poly);
    Traced traced(*s, trim);
    EXPECT_FALSE(traced.mesher.withinLoops(loops)) << "without the triangles inside";
    traced.mesher.fillInside();
    EXPECT_TRUE(traced.mesher.withinLoops(loops));
    Loops smaller = loops;
    for (Point2d& p : smaller[0]) p = Point2d(3 + (p.x - 3) * 0.9, 3 + (p.y - 3) * 0.9);
    EXPECT_FALSE(traced.mesher.withinLoops(smaller)) << "loops a little smaller";
  }

  // Corners off the mesh; corners on an L-shaped mesh and a side across
  // its notch (the cell [1, 2]^2), which cuts 0.005 off the loop's 1.445.
  auto l = meshfix::flatGrid(2);
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  for (const auto& v : l->vertices()) {
    positions.push_back(v.position);
    params.push_back(v.param);
  }
  std::vector<std::uint64_t> indices = meshfix::gridIndices(2);
  indices.resize(indices.size() - 6);
  const TriangulatedSurface notched(positions.data(), params.data(), positions.size(),
                                    indices.data(), indices.size());
  struct OffMesh {
    const TriangulatedSurface* mesh;
    Polygon loop;
    double area;
  };
  const OffMesh offMesh[] = {{s.get(), {{3, 1}, {3, 3}, {-1, 3}, {-1, 1}}, 6.0},
                             {&notched, {{0.2, 0.2}, {1.9, 0.2}, {0.2, 1.9}}, 1.44}};
  for (const OffMesh& c : offMesh) {
    SCOPED_TRACE("off the mesh, case " + std::to_string(&c - offMesh));
    LoopTrim trim;
    trim.addPolygon(c.loop);
    auto r = ::trim(*c.mesh, trim);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(parameterArea(*r), c.area, 1e-12);
  }
}

// Loops out and back along a line enclose nothing. Clipping had listed
// every loop corner as a vertex, placed on the plane of whichever triangle
// it cut first, up to 1.28 off the surface, though no triangle used them.
TEST(TriTrimTest, LoopsOfNoWidthKeepNothingAndListNoVertex) {
  auto s = foldedGrid(4);
  const Polygon cases[] = {
      {{0.5, 0.5}, {3.5, 2.5}},
      {{0.5, 0.5}, {3.5, 2.5}, {2, 1.5}},
      {{1, 1}, {3, 1}},
      {{0.2, 3.9}, {3.7, 0.1}, {0.2, 3.9}, {3.7, 0.1}},
  };
  for (const Polygon& loop : cases) {
    SCOPED_TRACE("case " + std::to_string(&loop - cases));
    LoopTrim trim;
    trim.addPolygon(loop);
    auto walked = ::trim(*s, trim);
    ASSERT_NE(walked, nullptr);
    auto clipped = clipOnly(*s, {loop});
    ASSERT_NE(clipped, nullptr);
    for (const TriangulatedSurface* r : {walked.get(), clipped.get()}) {
      EXPECT_NEAR(parameterArea(*r), 0.0, 1e-12);
      EXPECT_LE(farthestOffMesh(*s, *r), 1e-15);
    }
    EXPECT_EQ(clipped->vertexCount(), 0u);
  }
}

// A loop 1.6e-6 across on a cell folded along its other diagonal: clipping
// placed every loop corner on the plane of the first triangle it cut, and the
// other triangle used the corners that lie in it 9.8e-7 off the surface. The
// same loop inside one triangle was placed right.
TEST(TriTrimTest, ClippingPlacesEachPointOnTheTriangleThatHoldsIt) {
  const Point3d positions[4] = {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(1, 1, 1),
                                Point3d(0, 1, 0)};
  const Point2d params[4] = {Point2d(0, 0), Point2d(1, 0), Point2d(1, 1), Point2d(0, 1)};
  const std::uint64_t indices[6] = {0, 1, 3, 1, 2, 3};
  const TriangulatedSurface mesh(positions, params, 4, indices, 6);
  struct Case {
    const char* name;
    Point2d centre;
  };
  const Case cases[] = {{"across the fold", {0.5000003, 0.4999998}},
                        {"inside the lower triangle", {0.3, 0.3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double w = 0.8e-6;
    const Polygon loop{c.centre + Vector2d(w, 0.3 * w), c.centre + Vector2d(-0.2 * w, w),
                       c.centre + Vector2d(-w, -0.1 * w), c.centre + Vector2d(0.1 * w, -w)};
    LoopTrim trim;
    trim.addPolygon(loop);
    auto walked = ::trim(mesh, trim);
    ASSERT_NE(walked, nullptr);
    auto clipped = clipOnly(mesh, {loop});
    ASSERT_NE(clipped, nullptr);
    for (const TriangulatedSurface* r : {walked.get(), clipped.get()}) {
      EXPECT_NEAR(parameterArea(*r), polygonArea(loop), perimeterOf(loop) * 2e-8);
      EXPECT_LE(farthestOffMesh(mesh, *r), 1e-15);
    }
  }
}

}  // namespace tritrimtest_cases
