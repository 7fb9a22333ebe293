#pragma once

// Whether two edges run along one curve or a face lies on another, and where
// edges and faces of two models cross: the geometric operations of the
// kernel applied to the curves and surfaces of topology entities, keeping
// only what lies inside a face where that matters. None of them changes a
// model. An entity without its curve or surface answers false.

#include <vector>

#include "geom/Curve2d.h"
#include "geom/db_SmartPtr.h"
#include "nmt/TopId.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"

class Curve3d;

namespace nmt {

// The corner angle at which faceFaceIntersection splits its curves (π/6).
inline constexpr double kFaceIntersectionAngle = 0.5235987755983;

// For edges whose ends already correspond: two straight curves coincide
// whatever their geometry, a straight and a bent one never do, and two bent
// ones do when the midpoint of a's curve lies within the point tolerance of
// b's curve.
bool curvesCoincide(const EdgeId& a, const EdgeId& b);
// Whether a point well inside a lies on b: within the point tolerance of
// b's surface, at a parameter point inside b's trim.
bool surfacesCoincide(const FaceId& a, const FaceId& b);
// The image of e's curve in f's parameter plane, when e lies on f's surface
// and the image's midpoint lies inside f; false with out untouched
// otherwise.
bool projectEdgeOnFace(const EdgeId& e, const FaceId& f, db_SmartPtr<Curve2d>& out);
// Clears ta and tb, then fills them with the parameters of the crossings of
// a's and b's curves (entry i of one belongs to entry i of the other).
bool edgeEdgeIntersections(const EdgeId& a, const EdgeId& b, std::vector<double>& ta,
                           std::vector<double>& tb);
// Clears t and uv, then keeps the crossings of e's curve with f's surface
// that lie inside f and off its boundary: the curve parameter of each and
// its parameter point on f. True when any was kept.
bool edgeFaceIntersections(const EdgeId& e, const FaceId& f, std::vector<double>& t,
                           std::vector<Point2d>& uv);
// Where the surfaces of a and b meet within the faces' boxes: isolated
// points (in model space and on each face's parameter plane) and curves
// (likewise), appended to the lists given (null: not wanted); the curves
// are new and owned by the caller.
bool faceFaceIntersection(const FaceId& a, const FaceId& b, std::vector<Point3d>* points,
                          std::vector<Point2d>* uvA, std::vector<Point2d>* uvB,
                          std::vector<Curve3d*>* curves, std::vector<Curve2d*>* curvesA,
                          std::vector<Curve2d*>* curvesB);

}  // namespace nmt
