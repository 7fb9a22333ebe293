#pragma once

// Whether a model's geometry agrees with its topology: every edge's curve
// runs from its tail's position (parameter 0) to its head's (parameter 1),
// and every parameter curve it holds maps, on its surface, to the same two
// points: from the tail for side 0, from the head for side 1. Edges without
// a curve and parameter curves without a surface are skipped. EXPECT_TRUE(geometryInStep(model)).

#include <gtest/gtest.h>

#include <cmath>

#include "geom/Surface.h"
#include "nmt/Topology.h"

namespace topotest {

inline ::testing::AssertionResult geometryInStep(const nmt::TopModel& model,
                                                 double tolerance = 1e-9) {
  using namespace nmt;
  auto near = [tolerance](const Point3d& a, const Point3d& b) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
  };
  for (TopEdge* edge : model.edges) {
    const Curve3d* curve = edge->curve.get();
    if (curve == nullptr) continue;
    const Point3d tail = edge->endVertex()->position;
    const Point3d head = edge->startVertex()->position;
    if (!near(curve->evaluate(0), tail) || !near(curve->evaluate(1), head))
      return ::testing::AssertionFailure()
             << "edge " << edge->id << ": its curve does not run from its tail to its head";
    for (const PCurve& p : edge->pcurves) {
      if (p.surface.get() == nullptr || p.curve2d.get() == nullptr) continue;
      const Surface& s = *p.surface.get();
      const Point3d from = s.evaluate(p.curve2d->evaluate(0));
      const Point3d to = s.evaluate(p.curve2d->evaluate(1));
      // Side 2 serves both sides; it runs as side 0 does.
      const bool back = p.side == 1;
      if (!near(from, back ? head : tail) || !near(to, back ? tail : head))
        return ::testing::AssertionFailure()
               << "edge " << edge->id << ": its parameter curve for side " << p.side
               << " does not join its ends";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace topotest
