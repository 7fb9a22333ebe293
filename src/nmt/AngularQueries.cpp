/*
 * Turns local geometry into a choice of edge use or vertex use. Sector bounds are read from a
 * face's parameter curves, surfaces are cut with a plane, and the cuts inside a sector are mapped
 * to model space and ranked by angle. radialUseForNewFace does this round an edge and keeps the
 * smallest angle, while chooseVertexUse does it round a vertex and keeps the largest.
 * cornerDirections supplies the sectors at vertices, directly or through cornerBisector. Curves
 * are read from 0 to 1 with the face on their left, so links on a back use are translated to the
 * front use first. No function here writes to the topology.
 */
#include "nmt/AngularQueries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/text/Log.h"
#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/PlaneEq.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/Surface.h"
#include "nmt/TopIterators.h"
#include "themath/Angles.h"
#include "themath/Tolerance.h"

namespace nmt {

namespace {

double positiveAngle(double angle) {
  return angle < 0 ? angle + 2 * themath::kPi : angle;
}

Vector unit(Vector v) {
  v.normalize();
  return v;
}

// The parameter point of p on the face's surface (its projection).
Point2d paramOf(const Surface& surface, const Point3d& p) {
  Point2d uv;
  double distance = 0;
  surface.project(p, uv, distance);
  return uv;
}

// The orientation of a link on its edge use: 0 at the first link.
int orientationOf(const Link* link) {
  return link == link->edgeUse->link1 ? 0 : 1;
}

}  // namespace

// Both one-sided directions point away from the point, so on a smooth curve b is -a and a is
// returned as it is. At a corner, b x a x (a + b) is the vector perpendicular to the bisector, in
// the plane of both and on a's side. With a = (1,0,0) and b = (0,1,0), b x a is (0,0,-1) and the
// result (1,-1,0) before scaling, the mean of leaving along a and arriving against b.
Vector edgeTangent(const EdgeId& e, int reversed, double t) {
  const Curve3d& curve = *e->curve.get();
  const Vector a = unit(curve.direction(t, reversed, true));
  const Vector b = unit(curve.direction(t, reversed == 0 ? 1 : 0, true));
  if (a.equals(-b)) return a;
  return unit(b.cross(a).cross(a + b));
}

// Halving the counter-clockwise angle from forward to backward stays inside the face at corners
// too: forward (1,0) and backward (0,1) are 90 degrees apart, so the forward direction is turned
// by 45.
Vector faceDirectionFromCurve(const Surface& surface, const Curve2d& pc, double t) {
  const Point2d uv = pc.evaluate(t);
  Vector2d s = pc.direction(t, 0, true);
  Vector2d b = pc.direction(t, 1, true);
  s.normalize();
  b.normalize();
  const Vector2d c = Vector2d::rotated(s, s.angleTo(b) / 2);
  return unit(surface.mapDirection(uv, c));
}

Vector faceDirectionAtCurve(const Surface& surface, const Curve2d& pc, double t,
                            const IPlane& plane) {
  Vector2d f = pc.direction(t, 0, true);
  Vector2d b = pc.direction(t, 1, true);
  f.normalize();
  b.normalize();
  const Point2d uv = pc.evaluate(t);
  std::vector<Vector2d> dirs;
  surface.sideDirections(dirs, uv, plane, nullptr);
  // A plane can cut the surface in several directions, and those on the far side of the curve lie
  // outside the face. The order in which sideDirections lists them decides when more than one
  // qualifies.
  for (const Vector2d& c : dirs) {
    if (f.ccwBetween(b, c)) return unit(surface.mapDirection(uv, c));
  }
  return Vector(0, 0, 0);
}

void faceDirectionsInPlane(std::vector<Vector>& out, const FaceId& face, const Point3d& p,
                           const std::vector<CornerPair>& sectors, const IPlane& plane) {
  const db_SmartPtr<Surface> surface = face->getSurface();
  if (surface.get() == nullptr) return;
  const Point2d uv = paramOf(*surface.get(), p);
  std::vector<Vector2d> dirs;
  surface->sideDirections(dirs, uv, plane, nullptr);
  // Once the plane cuts the surface, the sector sides below are not used, even if no cut falls
  // inside a sector; out then stays as it was.
  if (!dirs.empty()) {
    for (const Vector2d& c : dirs) {
      const bool accepted =
          sectors.empty() || std::any_of(sectors.begin(), sectors.end(), [&c](const CornerPair& s) {
            return s.outgoing.ccwBetween(s.incomingBack, c);
          });
      if (accepted) out.push_back(unit(surface->mapDirection(uv, c)));
    }
    return;
  }
  // Reached only when the plane gives no cut. The duplicate check runs over the whole of out,
  // including what the caller had already put there. Without sectors nothing is added.
  for (const CornerPair& s : sectors) {
    for (const Vector2d& side : {s.outgoing, s.incomingBack}) {
      const Vector v = unit(surface->mapDirection(uv, side));
      if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
  }
}

EdgeUse* radialUseForNewFace(const RegionId& r, const EdgeId& e, int side, const Surface& surface,
                             const Curve2d& pc) {
  std::vector<EdgeUse*> uses;
  e->usesInRegion(r.get(), uses);
  if (uses.empty()) return nullptr;
  // A lone use is the answer whatever the angles, so no curve or surface is evaluated for it.
  if (uses.size() == 1) return uses.front();

  // The axis follows the walk direction of the new face, so turning about it has the same sense
  // for both values of side. Everything is measured at the middle of the edge, away from the
  // vertices where other edges meet.
  const Vector axis = edgeTangent(e, side, 0.5);
  const Point3d m = e->curve->evaluate(0.5);
  const PlaneEq plane(m, axis);
  const Vector d = faceDirectionAtCurve(surface, pc, 0.5, plane);

  double best = std::numeric_limits<double>::max();
  EdgeUse* result = nullptr;
  std::vector<Vector> dirs;
  for (EdgeUse* g : uses) {
    // The link compared is the one walking the edge against side: link2 for side 0, link1 for side
    // 1. The curve is then taken as the front use walks it. For side 0 a front use has k = 0 and
    // asks for curve 1, while a back use has k = 1 and asks for curve 0.
    const Link* h = side == 1 ? g->link1 : g->link2;
    const FaceUse* fu = topFaceUseOfUse(h);
    if (fu == nullptr) continue;  // a wire use: no face to place against
    const int k = fu == fu->face->back ? 1 : 0;
    const db_SmartPtr<Curve2d> q = e->getCurve2d(fu->face, side == k ? 1 : 0);
    // If the curve is missing the list stays empty, and faceDirectionsInPlane then accepts each
    // cut of the plane.
    std::vector<CornerPair> sectors;
    if (q.get() != nullptr)
      sectors.push_back({q->direction(0.5, 0, true), q->direction(0.5, 1, true)});
    dirs.clear();
    faceDirectionsInPlane(dirs, fu->face, m, sectors, plane);
    for (const Vector& D : dirs) {
      // Angles are brought to 0 up to a full turn before comparing, so -10 degrees counts as 350
      // and loses to 30. On equal angles the use found first stays. If several uses exist but none
      // yields a direction, the result is null.
      const double a = positiveAngle(d.angleTo(D, &axis));
      if (a < best) {
        best = a;
        result = g;
      }
    }
  }
  return result;
}

bool cornerDirections(const Link* link, CornerPair& out, CornerEdges* edges) {
  const EdgeUse* s = link->edgeUse;
  if (s == nullptr || link->loop == nullptr) return false;
  const Link* n = link->loopNext;
  const EdgeUse* t = n->edgeUse;
  if (t == nullptr) return false;
  // A link that is its own successor, as in a loop of one closed edge, also has equal edges and is
  // refused here unless edges is given.
  if (edges == nullptr && t->edge == s->edge) return false;
  const TopFace* face = topFaceOfUse(link);
  const db_SmartPtr<Curve2d> incoming = s->edge->getCurve2d(face, orientationOf(link));
  const db_SmartPtr<Curve2d> outgoing = t->edge->getCurve2d(face, orientationOf(n));
  if (incoming.get() == nullptr || outgoing.get() == nullptr) return false;
  // The corner is where the incoming curve ends and the outgoing one starts, hence parameters 1
  // and 0. out and edges are written only after both curves were found, so a false return leaves
  // them untouched.
  out.outgoing = outgoing->direction(0, 0, true);
  out.incomingBack = incoming->direction(1, 1, true);
  out.outgoing.normalize();
  out.incomingBack.normalize();
  if (edges != nullptr) *edges = CornerEdges{t->edge, s->edge};
  return true;
}

void cornersAtVertex(const FaceId& face, const VertexId& v, std::vector<CornerPair>& pairs,
                     std::vector<CornerEdges>* edges, int64_t limit) {
  // limit bounds the total size of pairs, including entries present on entry, not the number added
  // by this call.
  if (static_cast<int64_t>(pairs.size()) >= limit) return;
  for (auto uses = overVertexUses(*v); uses.more(); uses.next()) {
    for (auto disks = overDisks(*uses.item()); disks.more(); disks.next()) {
      for (auto c = TopRingCursor::aroundDisk(*disks.item()); c.valid(); c.nextAroundDisk()) {
        const Link* link = c.link();
        if (link->loop == nullptr || link->loop->faceUse != face->front) continue;
        CornerPair pair;
        CornerEdges corner;
        // Passing corner, even if the caller wants no edges, is what lets spikes through. edges
        // grows together with pairs, so the two match by index if they did so on entry.
        if (!cornerDirections(link, pair, &corner)) continue;
        pairs.push_back(pair);
        if (edges != nullptr) edges->push_back(corner);
        if (static_cast<int64_t>(pairs.size()) >= limit) return;
      }
    }
  }
}

// The link must lie on a face that has a surface. Spikes are refused by cornerDirections here, so
// they take the fallback direction as well.
Vector cornerBisector(const Link* link) {
  const TopFace* face = topFaceOfUse(link);
  const db_SmartPtr<Surface> surface = face->getSurface();
  const Point2d uv = paramOf(*surface.get(), topVertexOfUse(link)->position);
  CornerPair corner;
  if (cornerDirections(link, corner, nullptr)) {
    const Vector2d c =
        Vector2d::rotated(corner.outgoing, corner.outgoing.angleTo(corner.incomingBack) / 2);
    return unit(surface->mapDirection(uv, c));
  }
  return unit(surface->mapDirection(uv, Vector2d(0, 1)));
}

// Directions lead away from v: forwards from the curve's start if v is the tail, else backwards
// from its end. A closed edge with v at both ends counts as leaving from its tail.
Vector diskDirection(const Disk* disk, const VertexId& v) {
  EdgesInDiskIter edges(disk);
  if (edges.isValid() && edges.current()) {
    const EdgeId e = edges.current();
    // The tail is where the curve starts.
    if (tail(e)->id == v->id) return unit(e->curve->direction(0, 0, true));
    return unit(e->curve->direction(1, 1, true));
  }
  FacesInDiskIter faces(disk);
  if (faces.isValid()) {
    const db_SmartPtr<Surface> surface = faces.current()->getSurface();
    if (surface.get() != nullptr)
      return surface->mapDirection(paramOf(*surface.get(), v->position), Vector2d(1, 0));
  }
  return Vector(0, 0, 0);
}

VertexUse* chooseVertexUse(const std::vector<Disk*>& disks, const Vector& dir) {
  std::vector<Link*> candidates;
  VertexUse* first = nullptr;
  int uses = 0;
  for (Disk* disk : disks) {
    if (!disk->hasForeignMate()) continue;
    // uses only separates one vertex use from several; it is no exact count, since disks of uses
    // A, B, B give 3. With a single use no angles are needed.
    if (first == nullptr) {
      first = disk->vertexUse;
      uses = 1;
    } else if (disk->vertexUse != first) {
      ++uses;
    }
    for (auto c = TopRingCursor::aroundDisk(*disk); c.valid(); c.nextAroundDisk()) {
      Link* link = c.link();
      if (link->loop == nullptr) continue;
      // Corners are compared on the faces' first uses.
      const FaceUse* fu = link->loop->faceUse;
      // Both sides of a face can be met while going round the disks. Moving to the front link
      // makes them one candidate, which would otherwise tie with itself below.
      if (fu == fu->face->back && link->mate != nullptr) link = link->mate;
      if (std::find(candidates.begin(), candidates.end(), link) == candidates.end())
        candidates.push_back(link);
    }
  }
  if (first == nullptr) return nullptr;
  if (uses == 1) return first;

  const double tieTolerance = getVectorTolerance() * themath::kPi;
  const Point3d p = topVertexOfUse(candidates.front())->position;
  std::vector<Vector2d> dirs;
  std::vector<int> marks;
  // Each candidate in turn defines a cutting plane through p that holds both dir and that corner's
  // bisector, so the plane runs into at least that face's corner. If one plane leaves a tie, the
  // next is tried.
  for (const Link* reference : candidates) {
    const Vector axis = unit(dir.cross(cornerBisector(reference)));
    const PlaneEq plane(p, axis);
    double best = -std::numeric_limits<double>::max();
    int ties = 0;
    const Link* chosen = nullptr;
    for (const Link* g : candidates) {
      if (ties >= 2) break;
      const db_SmartPtr<Surface> surface = topFaceOfUse(g)->getSurface();
      if (surface.get() == nullptr) continue;
      const Point2d uv = paramOf(*surface.get(), p);
      dirs.clear();
      marks.clear();
      surface->sideDirections(dirs, uv, plane, &marks);
      if (dirs.empty()) continue;
      CornerPair corner;
      const bool isCorner = cornerDirections(g, corner, nullptr);
      for (size_t k = 0; k < dirs.size(); ++k) {
        const Vector2d& c = dirs[k];
        if (isCorner && !corner.outgoing.ccwBetween(corner.incomingBack, c)) continue;
        const Vector x = unit(surface->mapDirection(uv, c));
        double phi = dir.angleTo(x, &axis);
        if (std::fabs(phi) <= tieTolerance) {
          // A face runs along the direction being placed.
          logMessage(LogSeverity::debug, "Uh oh");
        }
        phi = positiveAngle(phi);
        // Two faces at the same angle, as when the plane passes through a shared edge, cannot be
        // told apart here. The count reaches 2, which ends the search in this plane.
        if (std::fabs(phi - best) <= tieTolerance) {
          ++ties;
          break;
        }
        // The largest angle belongs to the face met first when turning from dir the other way: of
        // 30 and 300 degrees, 300 wins, being only 60 away on that side. A nonzero mark selects
        // the vertex use on the other side of that face, through the mate.
        if (phi > best) {
          ties = 1;
          best = phi;
          chosen = k < marks.size() && marks[k] != 0 ? g->mate : g;
        }
      }
    }
    if (ties == 1 && chosen != nullptr) return chosen->disk->vertexUse;
  }
  return nullptr;
}

VertexUse* vertexUseTowards(const VertexId& v, const RegionId& r, const Vector& dir) {
  std::vector<VertexUse*> uses;
  v->usesInRegion(r.get(), uses);
  if (uses.empty()) return nullptr;
  if (uses.size() == 1) return uses.front();
  std::vector<Disk*> disks;
  // Disks without a foreign mate are dropped by chooseVertexUse, so several uses here may still
  // come down to one with no comparison of angles.
  for (VertexUse* use : uses) {
    for (auto c = overDisks(*use); c.more(); c.next()) disks.push_back(c.item());
  }
  return chooseVertexUse(disks, dir);
}

double loopArea(const Loop* loop) {
  const TopFace* face = loop->faceUse->face;
  EdgesInLoopIter edges(loop);
  if (!edges.isValid()) return 0;
  const db_SmartPtr<Curve2d> firstCurve = edges.current()->getCurve2d(face, edges.orientation());
  if (firstCurve.get() == nullptr) return 0;
  Point2d prev = firstCurve->evaluate(0);
  double a = 0;
  double b = 0;
  // Shoelace sum over successive points. For the square (0,0), (1,0), (1,1), (0,1) walked back to
  // its start, a is 2 and b is 0, giving area 1; walked clockwise it gives -1. No closing step is
  // needed, because the last curve ends where the first began.
  auto step = [&](const Point2d& q) {
    a += prev.x * q.y;
    b += q.x * prev.y;
    prev = q;
  };
  for (; edges.isValid(); edges.next()) {
    const db_SmartPtr<Curve2d> c = edges.current()->getCurve2d(face, edges.orientation());
    // A skipped curve leaves prev where it was, so the next step runs straight from there to the
    // following curve's next point.
    if (c.get() == nullptr) continue;
    if (c->isLinear()) {
      step(c->evaluate(1));
    } else if (const auto* polyline = dynamic_cast<const SegmentedCurve2d*>(c.get())) {
      const auto& points = polyline->points();
      // Point 0 is the end of the previous curve, already held in prev.
      for (size_t i = 1; i < points.size(); ++i) step(points[i]);
    } else {
      logFormat(LogSeverity::warning, "loop_area not implemented for %s", c->className());
    }
  }
  return (a - b) / 2;
}

}  // namespace nmt
