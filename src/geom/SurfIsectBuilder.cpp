#include "geom/SurfIsectBuilder.h"

#include <cmath>

#include "geom/LinearCurve.h"
#include "geom/SegmentedCurve.h"
#include "themath/Vector.h"

namespace {

constexpr double kPiValue = 3.141592653589793;

}  // namespace

void SurfIsectBuilder::splitAtTurns(const std::vector<Point3d>& points, bool closedByPoints,
                                    bool closedChain, double angle, std::size_t& start,
                                    std::vector<std::size_t>& runs) {
  runs.clear();
  start = 0;
  const std::size_t n = points.size();
  if (n < 2) return;
  if (angle >= kPiValue) {
    // One run of the whole chain; a loop keeps its closing segment so that
    // its curve ends where it starts.
    runs.push_back(closedByPoints ? n + 1 : n);
    return;
  }
  std::size_t end = n - 1;
  if (closedByPoints && closedChain) {
    const Vector v0 = points[1] - points[0];
    for (std::size_t k = 1; k < n; ++k) {
      const Vector w = points[(k + 1) % n] - points[k];
      if (v0.angleTo(w) > angle) {
        start = k;
        break;
      }
    }
    end = start + n;
  } else if (closedByPoints) {
    end = n;
  }
  runs.push_back(1);
  Vector v = points[(start + 1) % n] - points[start];
  for (std::size_t i = start + 1; i < end; ++i) {
    ++runs.back();
    const Vector w = points[(i + 1) % n] - points[i % n];
    if (v.angleTo(w) > angle) {
      runs.push_back(1);
      v = w;
    }
  }
  ++runs.back();
}

Curve3d* SurfIsectBuilder::makeRunCurve3d(const std::vector<Point3d>& points, std::size_t start,
                                          std::size_t count) {
  const std::size_t n = points.size();
  if (count < 2 || n == 0) return nullptr;
  std::vector<Point3d> run;
  run.reserve(count);
  for (std::size_t k = 0; k < count; ++k) run.push_back(points[(start + k) % n]);
  if (count == 2) return new LinearCurve3d(run.front(), run.back());
  auto* curve = new SegmentedCurve3d(run.data(), run.size(), true);
  if (curve->isLinear()) {
    delete curve;
    return new LinearCurve3d(run.front(), run.back());
  }
  return curve;
}

Curve2d* SurfIsectBuilder::makeRunCurve2d(const std::vector<Point2d>& uvs,
                                          const std::vector<double>& params, std::size_t start,
                                          std::size_t count) {
  const std::size_t n = uvs.size();
  if (count <= 1 || n == 0) return nullptr;
  std::vector<Point2d> run;
  std::vector<double> local;
  run.reserve(count);
  local.reserve(count);
  // Parameters are unwrapped: each pass over the start of a loop adds 1, so
  // a run going once round a loop spans a full unit instead of none.
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = start + k;
    const std::size_t idx = i % n;
    const double p = idx < params.size() ? params[idx] : 0.0;
    run.push_back(uvs[idx]);
    local.push_back(p + static_cast<double>(i / n));
  }
  const double f = local.front();
  const double g = local.back() - f;
  for (std::size_t k = 0; k < count; ++k) {
    // Coincident run points have no chord parameters: spread them by index.
    local[k] =
        g > 0.0 ? (local[k] - f) / g : static_cast<double>(k) / static_cast<double>(count - 1);
  }
  local.front() = 0.0;
  local.back() = 1.0;
  if (count == 2) return new LinearCurve2d(run.front(), run.back());
  auto* curve = new SegmentedCurve2d(run.data(), run.size(), local.data(), true);
  if (curve->isLinear()) {
    delete curve;
    return new LinearCurve2d(run.front(), run.back());
  }
  return curve;
}
