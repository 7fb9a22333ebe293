#pragma once

// Turns planar polygons with holes (closed contours of 3D points) into
// indexed triangles through GLU's polygon tessellator: no GL context is
// needed. Feed one polygon as beginPolygon, then for each contour
// beginContour, addVertex for each corner and endContour, then endPolygon;
// the triangles are made during endPolygon. The winding rule is GLU's
// default (odd), so a contour inside another is a hole.
//
// Each call answers false when GLU reported an error during it (a coordinate
// too large, for instance). The triangles made so far are kept; the caller
// decides whether to use them. Calls out of order (a contour outside a
// polygon, a point outside a contour) are refused without reaching GLU, which
// would otherwise start a polygon of its own with no way back to this
// object; they answer false. A point that is not finite is refused too:
// addVertex answers false without giving it to GLU, and endPolygon of that
// polygon answers false. A refused point still takes its index.

#include <array>
#include <cstddef>
#include <deque>
#include <span>
#include <vector>

#include "themath/Point3d.h"

struct GLUtesselator;

class PolygonTessellator {
 public:
  using Point = std::array<double, 3>;

  PolygonTessellator();
  ~PolygonTessellator();
  PolygonTessellator(const PolygonTessellator&) = delete;
  PolygonTessellator& operator=(const PolygonTessellator&) = delete;

  // Which regions the triangles cover: an odd number of contours (the
  // default: a contour inside another is a hole), or a winding number of
  // two or more in absolute value (with a counter-clockwise contour added
  // around them, what counter-clockwise loops less clockwise holes cover
  // inside it).
  enum class Winding { Odd, AbsGeqTwo };
  void setWinding(Winding winding);

  bool beginPolygon();
  bool beginContour();
  // Keeps a copy of the point; its index in vertices() is what triangles()
  // refer to.
  bool addVertex(const double point[3]);
  bool addVertex(const Point3d& point);
  bool endContour();
  bool endPolygon();

  // Every point added, and every point GLU made where contours cross (the
  // crossing solved from the two edges' ends in double precision), in the
  // order they became known. Addresses stay put while the tessellator lives.
  const std::deque<Point>& vertices() const { return vertices_; }
  // Three vertex indices per triangle, in the order made.
  const std::vector<std::size_t>& triangles() const { return triangles_; }

  // Appends the triangles of one GL primitive (4 triangles, 5 strip, 6 fan;
  // any other type gives none) with vertex indices s.
  static void appendPrimitive(int type, std::span<const std::size_t> s,
                              std::vector<std::size_t>& triangles);

 private:
  struct Glu;
  enum class State { Idle, InPolygon, InContour };

  GLUtesselator* tess_ = nullptr;
  std::vector<std::size_t> primitive_;
  int primitiveType_ = 0;
  std::deque<Point> vertices_;
  std::vector<std::size_t> triangles_;
  State state_ = State::Idle;
  bool ok_ = true;
  // A non-finite point was refused in the current polygon.
  bool refused_ = false;
  // GLU works on coordinates relative to the polygon's first point: far
  // from the origin (map coordinates) its sweep and its normal would lose
  // the digits that thin polygons are made of. Points it makes at crossings
  // are moved back.
  Point origin_{0.0, 0.0, 0.0};
  bool hasOrigin_ = false;
};
