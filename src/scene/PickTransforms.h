#pragma once

// Carrying picks and regions through a transform: a wrapper that draws its
// child in another frame hands the child the pick ray, the pick volume and
// the clip regions in the child's frame, and carries the hits back.
//
// Matrices are row-major with points as column vectors (p' = M p, divided by
// w). A plane (a, b, c, d) of a parent frame goes into a child frame whose
// points map to the parent by P when multiplied, as a column vector, by the
// transpose of P (the plane matrix), its normal renormalized.

#include "render/PickRequest.h"
#include "themath/BoundingBox3.h"
#include "themath/ConvexHull3.h"
#include "themath/Matrix4x4.h"

namespace scene {

using MatrixD = themath::Matrix4x4<double>;
using MatrixF = themath::Matrix4x4<float>;
using RegionD = themath::ConvexHull3<double>;
using RegionF = themath::ConvexHull3<float>;
using PickRay = themath::LineSeg3<float>;

// The ray's origin and end carried by m (each divided by w); the direction
// by m's upper-left 3x3, normalized (a zero direction stays zero); the
// length the distance of the carried ends.
PickRay transformPickRay(const PickRay& ray, const MatrixF& m);

// Each plane multiplied by m and renormalized; cached edges dropped. The
// whole space (no plane) and the empty region are left as they are.
void transformClipRegionF(RegionF& region, const MatrixF& m);
void transformClipRegion(RegionD& region, const MatrixD& m);

// A single-precision copy (planes rounded); the whole space and the empty
// region map to their single-precision forms.
RegionF toFloatRegion(const RegionD& region);
bool isEmptyRegionF(const RegionF& region);

// All sixteen entries equal.
bool matrixEquals(const MatrixD& a, const MatrixD& b);
MatrixF multiply4x4F(const MatrixF& a, const MatrixF& b);
MatrixF toFloatMatrix(const MatrixD& m);

// The bounds of the box's eight corners carried by m (each divided by w). An
// empty box stays empty.
themath::BoundingBox3<float> transformBoxF(const MatrixF& m,
                                           const themath::BoundingBox3<float>& box);

// A deep copy of the request carried into a child frame whose points map to
// the caller's by T (normal = transpose of T's inverse, plane = transpose of
// T), the matrices rounded to floats:
// - ray pick: the ray carried by T's inverse; the box test asks the
//   caller's test about the box carried by T; hits reach the caller's
//   callback with the point carried by T, the normal by the normal matrix
//   (not renormalized), and as transform T's inverse when hitTransform is set
//   or the child gave none, else the child's transform times T's inverse;
// - volume pick: the volume carried by the plane matrix, the direction by
//   the upper-left 3x3 of T's inverse (not renormalized);
// - other modes: the copy unchanged.
render::picking::PickRequest makeTransformedPickTest(const render::picking::PickRequest& request,
                                                     const MatrixD& t, const MatrixD& normal,
                                                     const MatrixD& inverse, const MatrixD& plane,
                                                     bool hitTransform);

}  // namespace scene
