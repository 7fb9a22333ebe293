// The curves an intersection of two surfaces gives back, owned for a test:
// the model-space curves and their parameter-space twins on either surface,
// freed with the holder, and their summed length.
#pragma once

#include <cstddef>
#include <vector>

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/Intersect.h"
#include "geom/LinearCurve3d.h"
#include "geom/SegmentedCurve3d.h"
#include "themath/BoundingBox3.h"

struct IntersectionCurves {
  std::vector<Point3d> points;
  std::vector<Point2d> points1;
  std::vector<Point2d> points2;
  std::vector<Curve3d*> c3;
  std::vector<Curve2d*> c1;
  std::vector<Curve2d*> c2;

  IntersectionCurves() = default;
  IntersectionCurves(const IntersectionCurves&) = delete;
  IntersectionCurves& operator=(const IntersectionCurves&) = delete;
  ~IntersectionCurves() {
    for (Curve3d* c : c3) delete c;
    for (Curve2d* c : c1) delete c;
    for (Curve2d* c : c2) delete c;
  }

  // Intersects a with b at the usual 30° tangency angle.
  bool run(const Surface& a, const themath::BoundingBox3<double>& boxA, const Surface& b,
           const themath::BoundingBox3<double>& boxB) {
    return GeomUtil::intersect(a, boxA, b, boxB, &points, &points1, &points2, &c3, &c1, &c2,
                               0.5235987755983);
  }

  // The summed lengths of the model-space curves (a polyline by its stored
  // points, any other curve by its ends).
  double length() const {
    double sum = 0;
    for (const Curve3d* c : c3) {
      if (const auto* polyline = dynamic_cast<const SegmentedCurve3d*>(c)) {
        for (std::size_t k = 0; k + 1 < polyline->pointCount(); ++k) {
          sum += polyline->point(k).distance(polyline->point(k + 1));
        }
      } else {
        sum += c->evaluate(0).distance(c->evaluate(1));
      }
    }
    return sum;
  }

  // The stored ends of the model-space curves, two a curve: evaluating would
  // round them.
  std::vector<Point3d> storedEnds() const {
    std::vector<Point3d> ends;
    for (const Curve3d* c : c3) {
      if (const auto* polyline = dynamic_cast<const SegmentedCurve3d*>(c)) {
        ends.push_back(polyline->point(0));
        ends.push_back(polyline->point(polyline->pointCount() - 1));
      } else if (const auto* line = dynamic_cast<const LinearCurve3d*>(c)) {
        ends.push_back(line->start());
        ends.push_back(line->end());
      }
    }
    return ends;
  }
};
