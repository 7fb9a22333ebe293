// The merge's edge steps on small models of wire edges: two straight edges
// that cross, and two that only meet at an end.

#include <gtest/gtest.h>

#include <cmath>

#include "nmt/MergeFaceFixture.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace mergeedgesteps_cases {
using namespace nmt::detail;

using namespace nmt;
using mergefacetest::MergeScene;

// An existing straight edge from p, and a new one from beside p (off the
// existing edge's line by `off`, within the plane of the two) turned from it
// by a small angle. With p's counterpart joined as the vertex steps join it,
// the crossing pass splits both edges only when they cross beyond the point
// tolerance from their ends. A new edge whose end lies within the tolerance
// of the existing one meets it only there; the crossing of the two lines
// lies the offset over the sine of the angle along them (some 10^-7 at a
// degree), and rounding at map coordinates moves it as far, so splitting
// there put a second vertex of both edges beside the first.
TEST(MergeEdgeStepsTest, StraightEdgesAreSplitOnlyWhereTheyCrossOffTheirEnds) {
  struct Case {
    const char* what;
    Point3d p;
    double degrees;
    double off;  // from the existing edge's line, across it
    bool split;
  };
  const Point3d map(499833.67555534147, 6000879.6872866843, -0.11231042686073722);
  const Point3d origin(0.25, 0.5, 0.125);
  const Case cases[] = {
      {"at map coordinates, the same end", map, 2.0, 0, false},
      {"at map coordinates, ends 1e-9 apart", map, 1.0, 1e-9, false},
      {"at map coordinates, ends 5e-9 apart at half a degree", map, 0.5, -5e-9, false},
      {"at the origin, ends 1e-9 apart", origin, 1.0, 1e-9, false},
      {"at the origin, ends 5e-9 apart at half a degree", origin, 0.5, -5e-9, false},
      {"at map coordinates, a crossing 3e-8 off the end", map, 1.0, -3e-8, true},
      {"at the origin, a crossing 3e-8 off the end", origin, 1.0, -3e-8, true},
  };
  const Vector along(0.2, 0.1, 0);
  const Vector across(-0.1 / std::sqrt(0.05), 0.2 / std::sqrt(0.05), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Turned towards the existing edge from the side the new end lies on,
    // so that a new edge starting off that edge's line crosses it.
    const double a = (c.off > 0 ? -1 : 1) * c.degrees * M_PI / 180;
    const Vector turned(along.x * std::cos(a) - along.y * std::sin(a),
                        along.x * std::sin(a) + along.y * std::cos(a), 0);
    MergeScene m;
    m.target.edge(m.target.vertex(c.p), m.target.vertex(c.p + along));
    const Point3d q = c.p + across * c.off;
    m.source.edge(m.source.vertex(q), m.source.vertex(q + turned));
    MergeRun& run = m.start();
    m.matchByPosition();
    intersectEdges(run);
    EXPECT_FALSE(run.failed());
    const int64_t made = c.split ? 1 : 0;
    EXPECT_EQ(m.target.counts().vertices, 2 + made);
    EXPECT_EQ(m.target.counts().edges, 1 + made);
    EXPECT_EQ(m.source.counts().vertices, 2 + made);
    EXPECT_EQ(m.source.counts().edges, 1 + made);
  }
}

}  // namespace mergeedgesteps_cases
