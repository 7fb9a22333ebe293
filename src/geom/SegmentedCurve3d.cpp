/*
 * Implements a model-space polyline parameterised by chord length alone. Since parameters follow
 * from the points, the constructor, read and subCurve pass only points on, and assignChord
 * rebuilds the rest. Queries forward to line_; isLinear keeps its result in linearState_, which
 * read clears.
 */
#include "geom/SegmentedCurve3d.h"

#include <stdexcept>
#include <vector>

#include "geom/LinearCurve3d.h"
#include "geom/PolylineBody.h"
#include "objdb/db_ObjectStream.h"

SegmentedCurve3d::SegmentedCurve3d(const Point3d* points, std::size_t n, bool simplify) {
  if (n < 2) throw std::invalid_argument("SegmentedCurve3d needs at least two points");
  std::vector<Point3d> pts;
  if (simplify) {
    simplifyPoints(points, n, nullptr, pts, nullptr);
  } else {
    pts.assign(points, points + n);
  }
  line_.assignChord(std::move(pts));
}

// The stream holds points only, matching write; parameters are recomputed here.
void SegmentedCurve3d::read(db_ObjectStream& stream) {
  line_.assignChord(readPolylinePoints<Point3d>(stream, 3));
  linearState_ = -1;
}

void SegmentedCurve3d::write(db_ObjectStream& stream) {
  writePolylinePoints(stream, line_.points());
}

const char* SegmentedCurve3d::className() const {
  return "class SegmentedCurve3d";
}

themath::BoundingBox3<double>& SegmentedCurve3d::addToBounds(
    themath::BoundingBox3<double>& box) const {
  return line_.addToBounds(box);
}

bool SegmentedCurve3d::isLinear() const {
  // False leaves parameter spacing out of the test, so position on the chord alone decides.
  if (linearState_ < 0) linearState_ = line_.liesOnChord(false) ? 1 : 0;
  return linearState_ == 1;
}

Point3d SegmentedCurve3d::evaluate(double t) const {
  return line_.evaluate(t);
}

bool SegmentedCurve3d::project(const Point3d& p, double& t, double& distance) const {
  line_.project(p, t, distance);
  return true;
}

Vector SegmentedCurve3d::direction(double t, int reversed, bool unit) const {
  return line_.direction(t, reversed, unit);
}

Curve3d* SegmentedCurve3d::subCurve(double t0, double t1) const {
  Polyline<Point3d, Vector>::Part part;
  if (!line_.subCurve(t0, t1, part)) return new LinearCurve3d(part.pieceStart, part.pieceEnd);
  // The part's points are taken as they are, without thinning, and its parameters run from 0 to 1
  // over its own length.
  return new SegmentedCurve3d(part.points.data(), part.points.size(), false);
}

// Works on a copy and leaves this curve unchanged. An equal count means nothing was dropped, and
// then no object is allocated.
Curve3d* SegmentedCurve3d::simplify() {
  std::vector<Point3d> kept;
  simplifyPoints(line_.points().data(), line_.size(), nullptr, kept, nullptr);
  if (kept.size() == line_.size()) return this;
  if (kept.size() == 2) return new LinearCurve3d(kept[0], kept[1]);
  // The points are already thinned, so the constructor is told not to repeat it.
  return new SegmentedCurve3d(kept.data(), kept.size(), false);
}
