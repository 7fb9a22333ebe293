/*
 * Implements a parameter-plane polyline whose points carry their own parameters, with line_
 * holding both. The constructor accepts explicit parameters or falls back to chord length, while
 * read always takes the interior ones from the stream. Geometric queries forward to line_, and
 * isLinear caches its result in linearState_ until the next read. subCurve yields either a
 * straight piece or a new polyline with rescaled parameters.
 */
#include "geom/SegmentedCurve2d.h"

#include <stdexcept>
#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/PolylineBody.h"
#include "objdb/db_ObjectStream.h"

SegmentedCurve2d::SegmentedCurve2d(const Point2d* points, std::size_t n, const double* params,
                                   bool simplify) {
  if (n < 2) throw std::invalid_argument("SegmentedCurve2d needs at least two points");
  std::vector<Point2d> pts;
  std::vector<double> all;
  if (simplify) {
    // all is filled only when parameters came in, and then holds those of the surviving points.
    simplifyPoints(points, n, params, pts, params != nullptr ? &all : nullptr);
  } else {
    pts.assign(points, points + n);
    if (params != nullptr) all.assign(params, params + n);
  }
  if (params == nullptr) {
    line_.assignChord(std::move(pts));
  } else {
    // First and last are dropped because line_ takes interior parameters only; three points pass
    // on one value.
    std::vector<double> interior(all.begin() + 1, all.end() - 1);
    line_.assign(std::move(pts), std::move(interior));
  }
}

void SegmentedCurve2d::read(db_ObjectStream& stream) {
  std::vector<Point2d> pts = readPolylinePoints<Point2d>(stream, 2);
  // Two fewer values than points are stored, which presumes at least two points.
  std::vector<double> interior(pts.size() - 2);
  for (double& t : interior) stream.readDouble(t);
  line_.assign(std::move(pts), std::move(interior));
  linearState_ = -1;
}

// Keeps the order read expects: the points, then one double per interior point.
void SegmentedCurve2d::write(db_ObjectStream& stream) {
  writePolylinePoints(stream, line_.points());
  for (double t : line_.interiorParams()) stream.writeDouble(t);
}

const char* SegmentedCurve2d::className() const {
  return "class SegmentedCurve2d";
}

bool SegmentedCurve2d::isLinear() const {
  // Passing true makes the parameters count too, so a straight but unevenly parameterised polyline
  // is not reported as linear.
  if (linearState_ < 0) linearState_ = line_.liesOnChord(true) ? 1 : 0;
  return linearState_ == 1;
}

themath::BoundingBox3<double>& SegmentedCurve2d::addToBounds(
    themath::BoundingBox3<double>& box) const {
  return line_.addToBounds(box);
}

Point2d SegmentedCurve2d::evaluate(double t) const {
  return line_.evaluate(t);
}

bool SegmentedCurve2d::project(const Point2d& p, double& t, double& distance) const {
  line_.project(p, t, distance);
  return true;
}

Vector2d SegmentedCurve2d::direction(double t, int reversed, bool unit) const {
  return line_.direction(t, reversed, unit);
}

Curve2d* SegmentedCurve2d::subCurve(double t0, double t1) const {
  Polyline<Point2d, Vector2d>::Part part;
  // A false result means the part is a single straight piece, described by its two ends instead of
  // a point list.
  if (!line_.subCurve(t0, t1, part)) return new LinearCurve2d(part.pieceStart, part.pieceEnd);
  // The part keeps this curve's parameters, rescaled to [0, 1] from the
  // point of t0.
  std::vector<double> params;
  params.reserve(part.points.size());
  params.push_back(0.0);
  for (double u : part.sourceParams) {
    // For a = 0.5 and b = 0.9, u = 0.6 maps to 0.25, or to 0.75 when the part runs backwards.
    const double local = (u - part.a) / (part.b - part.a);
    params.push_back(part.reversed ? 1.0 - local : local);
  }
  params.push_back(1.0);
  return new SegmentedCurve2d(part.points.data(), part.points.size(), params.data(), false);
}
