/*
 * Moves single primitives by a transform, copies them and exports their geometry in double
 * precision. A transform settles the winding flag in the attribute set first, then rewrites the
 * vertices in place. The collect methods widen the stored floats and append to the caller's
 * vector, leaving earlier entries alone.
 */
#include "primdata/Primitives.h"

#include "primdata/Transform4f.h"

#include <cmath>

namespace primdata {

themath::Scalar3<float> triangleNormal(const themath::Scalar3<float>& p0,
                                       const themath::Scalar3<float>& p1,
                                       const themath::Scalar3<float>& p2, bool ccw) {
  const float ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
  const float vx = p2.x - p0.x, vy = p2.y - p0.y, vz = p2.z - p0.z;
  float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Collinear or coincident points would otherwise cause a division by zero below.
  if (length == 0) return {};
  // Points (0,0,0), (1,0,0), (0,1,0) give (0,0,1) when ccw is true and (0,0,-1) when it is false.
  const float scale = (ccw ? 1.0f : -1.0f) / length;
  return {nx * scale, ny * scale, nz * scale};
}

void Primitive::transform(const Transform4f& t) {
  if (!t.reversesOrientation()) return;
  PrimAttrParams params = attrSetBuf->params();
  // Toggling rather than setting means that a second mirroring restores the original winding.
  params.flags ^= PrimAttrParams::ClockwiseFront;
  putParamsRef(attrSetBuf, PrimAttrSetBuf::ParamsKey, params);
}

template <std::size_t N>
void NonIndexedPrim<N>::transform(const Transform4f& t) {
  // Vertex order stays as it is, so a mirrored primitive keeps its front side only through this
  // flag change.
  Primitive::transform(t);
  for (Vertex& v : vertices) {
    v.position = t.applyToPoint(v.position);
    v.normal = t.applyToNormal(v.normal);
  }
}

// The header declares these instantiations extern, so another vertex count needs a line in both
// places.
template class NonIndexedPrim<1>;
template class NonIndexedPrim<2>;
template class NonIndexedPrim<3>;
template class NonIndexedPrim<4>;

namespace {

themath::Scalar3<double> toDouble(const themath::Scalar3<float>& p) {
  return {p.x, p.y, p.z};
}

// Corners in vertex order, plane through the first three.
template <std::size_t N>
themath::PolyFace3<double> faceOf(const std::array<Vertex, N>& vertices) {
  std::vector<themath::Scalar3<double>> corners;
  corners.reserve(N);
  for (const Vertex& v : vertices) corners.push_back(toDouble(v.position));
  themath::HullPlane<double> plane{};
  // Needs N of at least 3, and must run before the corners are moved out below.
  themath::planeFromPoints(corners[0], corners[1], corners[2], plane);
  return themath::PolyFace3<double>(std::move(corners), plane);
}

}  // namespace

std::shared_ptr<IPrimitiveSource> PointPrim::clone() const {
  return std::make_shared<PointPrim>(*this);
}
std::shared_ptr<IPrimitiveSource> LineSegPrim::clone() const {
  return std::make_shared<LineSegPrim>(*this);
}
std::shared_ptr<IPrimitiveSource> TriPrim::clone() const {
  return std::make_shared<TriPrim>(*this);
}
std::shared_ptr<IPrimitiveSource> QuadPrim::clone() const {
  return std::make_shared<QuadPrim>(*this);
}

void PointPrim::collectPoints(std::vector<themath::Scalar3<double>>& points) const {
  points.push_back(toDouble(vertices[0].position));
}

void LineSegPrim::collectSegments(std::vector<LineSeg<double>>& segments) const {
  const auto a = toDouble(vertices[0].position);
  const auto b = toDouble(vertices[1].position);
  // The direction is not normalised: start plus direction gives the end, so parameters 0 to 1 span
  // the segment.
  segments.push_back({a, {b.x - a.x, b.y - a.y, b.z - a.z}, b});
}

void TriPrim::collectFaces(std::vector<themath::PolyFace3<double>>& faces) const {
  faces.push_back(faceOf(vertices));
}

void QuadPrim::collectFaces(std::vector<themath::PolyFace3<double>>& faces) const {
  faces.push_back(faceOf(vertices));
}

}  // namespace primdata
