#pragma once

// Which regions of a model hold a point, edge, face or vertex, a point
// inside a region, and whether a point is enclosed by a shell. All rest on
// one idea: shoot a ray from the point, find the first face it meets, and
// take the region on the side of that face from which the ray came
// (Model::castRay). The random directions are the generator's first draws
// from its fixed seed, drawn once, so the same model and point give the same
// rays on every call. No query changes the model.
//
// A query that cannot tell answers empty (an empty list, an empty optional
// or a null handle), never a guess; the failed rays are reported on standard
// error as they happen.

#include <optional>
#include <vector>

#include "nmt/Model.h"
#include "nmt/TopId.h"
#include "themath/Point3d.h"

namespace nmt {

// The regions that hold p: one region, or, for a point lying on faces, both
// regions of each such face (use 0's first). With random, three rays in
// random directions come first, and a ray meeting nothing answers the
// outer region; so does a point beyond the model's box by more than twice
// the point tolerance, without a ray (unless onFaceTolerant). A point lies on
// a face when pointOnFace says so, whatever the ray (unless onFaceTolerant). Then one ray towards a
// point inside each face of the model (each face once, so a query casts at most three rays more
// than the model has faces). Empty when no ray gave an answer. onFaceTolerant counts a hit within
// the vector tolerance of the ray's start (as a fraction of the ray's length) as lying on the face.
std::vector<RegionId> findRegions(const Model& model, const Point3d& p, bool random,
                                  bool onFaceTolerant);
// The one region holding the edge's midpoint, a point inside the face, or
// the vertex; null when the point lies on a face (with a message) or could
// not be located.
RegionId findRegionOfEdge(const Model& model, const EdgeId& edge, bool random);
RegionId findRegionOfFace(const Model& model, const FaceId& face, bool random);
RegionId findRegionOfVertex(const Model& model, const VertexId& vertex, bool random);
// Whether r is the region outside everything: a region without extent is;
// else whether r holds a probe point just beyond its shells' box (on no
// diagonal of it). Empty when the probe could not be located.
std::optional<bool> isOuterRegion(const Model& model, const RegionId& r);
// A point inside region r: for the outer region a point outside the model's
// box; else an isolated vertex of r, the midpoint of an edge of r that
// bounds fewer than two faces, or the midpoint between a face of r and the
// nearest face in front of it. Empty when none can be found.
std::optional<Point3d> findPointInRegion(const Model& model, const RegionId& r);
// Whether p lies on the shell's own side of its faces (inside the inner
// shell of a closed box, outside the box for its outer shell): a ray
// towards a point inside one of its faces meets the shell's faces first on
// a use of that shell. Empty when every ray ran along a face or met one
// whose side cannot be told, or the shell has no face to aim at.
std::optional<bool> pointInsideShell(const Model& model, const Point3d& p, const Shell* shell);

}  // namespace nmt
