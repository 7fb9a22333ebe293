#pragma once

// Joins the small cuts of a surface/surface intersection into curves. Each
// cut end is a link carrying its parameter points on both surfaces; ends
// within the point tolerance of a link merge into it (the link keeps its
// first position). Segments join links; build walks the joined links into
// chains, isolated links into points, and turns the chains into curves.
//
// Turning chains of points into curves: a chain (open, or a loop whose last
// point was dropped because it repeats the first) is split where it turns by
// more than a corner angle, and each run becomes a model-space curve and,
// with the chain's parameters, its parameter-plane companion. A point at
// parameter t on a run's 3D curve corresponds to the point at t on its 2D
// curves.

#include <cstddef>
#include <vector>

#include "themath/RTree.h"

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"

class SurfIsectBuilder {
 public:
  struct SurfIsectLink {
    Point3d point;
    Point2d uv1;
    Point2d uv2;
    // The links joined to this one, in the order the segments came; none
    // twice.
    std::vector<SurfIsectLink*> neighbours;
  };

  SurfIsectBuilder() = default;
  ~SurfIsectBuilder();
  SurfIsectBuilder(const SurfIsectBuilder&) = delete;
  SurfIsectBuilder& operator=(const SurfIsectBuilder&) = delete;

  // The link at p: the nearest one closer than the point tolerance, or a new
  // one.
  SurfIsectLink* addLink(const Point3d& p, const Point2d& uv1, const Point2d& uv2);
  // Joins the links at p0 and p1. Both ends on one link: reported on
  // standard error and dropped.
  void connectLinks(const Point3d& p0, const Point2d& uv1_0, const Point2d& uv2_0,
                    const Point3d& p1, const Point2d& uv1_1, const Point2d& uv2_1);
  // Isolated links into the point lists (each optional); every chain of
  // joined links into the chain lists, with closed true for a loop.
  void collectChains(std::vector<Point3d>* points, std::vector<Point2d>* points1,
                     std::vector<Point2d>* points2, std::vector<std::vector<Point3d>>& chains,
                     std::vector<std::vector<Point2d>>& chains1,
                     std::vector<std::vector<Point2d>>& chains2, std::vector<bool>& closed) const;
  // The isolated points and the chains split at turns into curves, each list
  // optional. False when no link was added.
  bool build(std::vector<Point3d>* points, std::vector<Point2d>* points1,
             std::vector<Point2d>* points2, std::vector<Curve3d*>* curves,
             std::vector<Curve2d*>* curves1, std::vector<Curve2d*>* curves2, double angle) const;

  // Splits points into runs of consecutive points that turn by at most angle
  // (radians) from their own first segment. start receives the index of the
  // first run's first point, runs the point count of each run; consecutive
  // runs share their boundary point and indices are taken modulo the number
  // of points. closedByPoints: the chain is a loop whose repeated last point
  // was removed; its last run then ends back at its start. closedChain: a
  // loop without end points, whose first run may start at any corner.
  static void splitAtTurns(const std::vector<Point3d>& points, bool closedByPoints,
                           bool closedChain, double angle, std::size_t& start,
                           std::vector<std::size_t>& runs);

  // A new curve through the count points from start on (indices modulo the
  // point count): a LinearCurve3d when they lie on one straight segment, else
  // a SegmentedCurve3d without redundant points. Null for fewer than two.
  static Curve3d* makeRunCurve3d(const std::vector<Point3d>& points, std::size_t start,
                                 std::size_t count);

  // The parameter-plane companion of a run: the count parameter points from
  // start on, with the chain parameters of the same indices renormalised to
  // [0, 1] over the run. params holds one chord parameter per chain point
  // and, for a closed chain, one more (1) for the repeated start; a run that
  // passes the start of a loop counts the parameters past it from 1 on.
  static Curve2d* makeRunCurve2d(const std::vector<Point2d>& uvs, const std::vector<double>& params,
                                 std::size_t start, std::size_t count);

 private:
  themath::RTree<SurfIsectLink*> tree_;
};
