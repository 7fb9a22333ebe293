#pragma once

// Where a new element goes among those meeting at an edge, a corner or a
// vertex of a non-manifold model, told by directions and angles: each face
// near the point is cut with a plane, and the directions in which the faces
// leave the point within that plane are compared by their angle from a
// reference direction about the plane's normal. Also the tangent of an edge
// and the signed area of a loop in its face's parameter plane.
//
// Directions are model-space unless they are parameter-plane Vector2d.
// Model-space angles come from Vector::angleTo about a normal, brought into
// [0, 2π); parameter-plane angles are counter-clockwise.

#include <cstdint>
#include <utility>
#include <vector>

#include "nmt/TopId.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"
#include "themath/Vector2d.h"

class Curve2d;
class IPlane;
class Surface;

namespace nmt {

// The two directions in which a face's boundary leaves the vertex of a
// corner, in the face's parameter plane: along the outgoing edge, and back
// along the incoming edge. The face lies counter-clockwise from the first
// to the second.
struct CornerPair {
  Vector2d outgoing;
  Vector2d incomingBack;
};
// The outgoing and the incoming edge of a corner.
struct CornerEdges {
  EdgeId outgoing;
  EdgeId incoming;
};

// The unit tangent of e's curve at t (against the curve for reversed 1); at
// a corner of a polyline, the mean of the two one-sided tangents, pointing
// the way of the one asked for.
Vector edgeTangent(const EdgeId& e, int reversed, double t);
// The unit direction into the face to the left of pc at t, halfway round
// from pc's forward to its backward direction (at a smooth point, pc turned
// left by a right angle), mapped onto the surface.
Vector faceDirectionFromCurve(const Surface& surface, const Curve2d& pc, double t);
// The first direction in which plane cuts the surface at pc(t) that lies to
// the left of pc (counter-clockwise from its forward to its backward
// direction), unit and in model space; zero when none does.
Vector faceDirectionAtCurve(const Surface& surface, const Curve2d& pc, double t,
                            const IPlane& plane);
// Appends the unit directions in which plane cuts F's surface at p, those
// within one of the corner sectors when sectors are given. Where the plane
// does not cut the surface there, appends the directions of the sectors'
// sides themselves, each once.
void faceDirectionsInPlane(std::vector<Vector>& out, const FaceId& face, const Point3d& p,
                           const std::vector<CornerPair>& sectors, const IPlane& plane);
// The use of e, among those in region r, after which a new face is placed
// when turning about e's tangent: the new face lies on surface, has pc as
// its curve of e, and uses e on side. Null when r holds no use of e.
EdgeUse* radialUseForNewFace(const RegionId& r, const EdgeId& e, int side, const Surface& surface,
                             const Curve2d& pc);
// The directions of the corner at link L (see CornerPair), and its edges
// when edges is given. False when L has no edge use, when a curve is
// missing, and, without edges, for a spike (a loop running out and back
// along one edge).
bool cornerDirections(const Link* link, CornerPair& out, CornerEdges* edges);
// Appends the corners of F's first use at v (every use of v, every disk,
// every link around it, spikes included) until pairs holds limit entries.
void cornersAtVertex(const FaceId& face, const VertexId& v, std::vector<CornerPair>& pairs,
                     std::vector<CornerEdges>* edges, int64_t limit);
// The unit direction into the face that halves the corner at link L (the
// surface's second parameter direction when L is no corner).
Vector cornerBisector(const Link* link);
// The direction in which the disk leaves v: along its first edge, else the
// first parameter direction of its first face, else zero.
Vector diskDirection(const Disk* disk, const VertexId& v);
// The vertex use, among those of the disks at one vertex, into whose faces
// dir points; null when no disk lies on a face or the answer is not unique.
VertexUse* chooseVertexUse(const std::vector<Disk*>& disks, const Vector& dir);
// chooseVertexUse over the uses of v in region r: null for none, the use
// itself for one.
VertexUse* vertexUseTowards(const VertexId& v, const RegionId& r, const Vector& dir);
// The signed area of the loop in its face's parameter plane, positive when
// it runs counter-clockwise. Curves that are neither straight nor polylines
// are left out, each with a message on standard error.
double loopArea(const Loop* loop);

}  // namespace nmt
