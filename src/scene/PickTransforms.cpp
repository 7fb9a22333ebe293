/*
 * Converts pick requests, rays, planes and boxes between a parent frame and a child frame.
 * makeTransformedPickTest ties the helpers together: what goes down to the child (ray, volume,
 * direction) uses the inverse or the plane matrix, and what comes back up (boxes to test, hit
 * points, normals) uses the forward and normal matrices through wrapped callbacks. Points, vectors
 * and planes each transform differently, so each kind has its own helper, and the matrix passed
 * has to match the kind.
 */
#include "scene/PickTransforms.h"

#include "themath/ClipRegion.h"

#include <cmath>
#include <limits>

namespace scene {

namespace {

// For an affine matrix the resulting w is 1 and the division changes nothing; it matters for
// projective ones.
themath::Scalar3<float> carryPoint(const MatrixF& m, const themath::Scalar3<float>& p) {
  const std::array<float, 4> h = themath::apply4x4(m, std::array<float, 4>{p.x, p.y, p.z, 1});
  return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// Ignores translation and keeps the scale: a matrix that scales by 2 doubles the vector. Callers
// that need unit length normalize it themselves.
themath::Scalar3<float> carryVector(const MatrixF& m, const themath::Scalar3<float>& v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
          m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

// The matrix must be the plane matrix, not the one for points. If child points reach the parent by
// adding 5 to x, the parent plane (1, 0, 0, -7) becomes (1, 0, 0, -2): child x = 2 is parent x =
// 7.
template <class T>
void carryPlanes(themath::ConvexHull3<T>& region, const themath::Matrix4x4<T>& m) {
  if (region.planes.empty() || region.isEmptyRegion()) return;
  for (themath::HullPlane<T>& p : region.planes) {
    const std::array<T, 4> q = themath::apply4x4(m, std::array<T, 4>{p.a, p.b, p.c, p.d});
    const T length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    // Dividing d by the same length as the normal leaves the plane where it is.
    p = {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
  }
  // Cached data comes from the old planes and would no longer fit the region.
  region.dropCaches();
}

}  // namespace

PickRay transformPickRay(const PickRay& ray, const MatrixF& m) {
  // The end is found before carrying, so that the new length reflects the matrix's scale. Scaling
  // by 2, a ray from (1, 0, 0) along x with length 3 ends at 4; the carried ends are 2 and 8, so
  // the length is 6 and the direction stays a unit vector.
  const themath::Scalar3<float> end{ray.origin.x + ray.direction.x * ray.length,
                                    ray.origin.y + ray.direction.y * ray.length,
                                    ray.origin.z + ray.direction.z * ray.length};
  PickRay out;
  out.origin = carryPoint(m, ray.origin);
  const themath::Scalar3<float> e = carryPoint(m, end);
  themath::Scalar3<float> d = carryVector(m, ray.direction);
  const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
  if (squared > 0) {
    const float length = std::sqrt(squared);
    d = {d.x / length, d.y / length, d.z / length};
  }
  out.direction = d;
  const float dx = e.x - out.origin.x, dy = e.y - out.origin.y, dz = e.z - out.origin.z;
  out.length = std::sqrt(dx * dx + dy * dy + dz * dz);
  return out;
}

void transformClipRegionF(RegionF& region, const MatrixF& m) {
  carryPlanes(region, m);
}

void transformClipRegion(RegionD& region, const MatrixD& m) {
  carryPlanes(region, m);
}

RegionF toFloatRegion(const RegionD& region) {
  // A region without planes is the whole space, the opposite of the empty region, so the two are
  // answered separately and before any plane is rounded.
  if (region.planes.empty()) return RegionF();
  if (region.isEmptyRegion()) return themath::emptyRegion<float>();
  std::vector<themath::HullPlane<float>> planes;
  planes.reserve(region.planes.size());
  for (const themath::HullPlane<double>& p : region.planes) {
    planes.push_back({static_cast<float>(p.a), static_cast<float>(p.b), static_cast<float>(p.c),
                      static_cast<float>(p.d)});
  }
  return themath::regionFromPlanes(planes);
}

bool isEmptyRegionF(const RegionF& region) {
  return region.isEmptyRegion();
}

// Exact, without tolerance: matrices that differ only by rounding count as different.
bool matrixEquals(const MatrixD& a, const MatrixD& b) {
  return a == b;
}

MatrixF multiply4x4F(const MatrixF& a, const MatrixF& b) {
  return themath::multiply4x4(a, b);
}

MatrixF toFloatMatrix(const MatrixD& m) {
  MatrixF out;
  for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
  return out;
}

themath::BoundingBox3<float> transformBoxF(const MatrixF& m,
                                           const themath::BoundingBox3<float>& box) {
  themath::BoundingBox3<float> out;
  // The corners of an empty box are the largest floats: carried, they
  // would make a box of everything.
  if (!box.isValid()) return out;
  // The three bits of k choose max or min for x, y and z: k = 5 is (maxX, minY, maxZ). All eight
  // corners are needed, since a rotation can make any of them the outermost.
  for (int k = 0; k < 8; ++k) {
    out.expand(carryPoint(m, {k & 1 ? box.maxX : box.minX, k & 2 ? box.maxY : box.minY,
                              k & 4 ? box.maxZ : box.minZ}));
  }
  return out;
}

// The four matrices must all belong to the same T; nothing here checks that they agree.
render::picking::PickRequest makeTransformedPickTest(const render::picking::PickRequest& request,
                                                     const MatrixD& t, const MatrixD& normal,
                                                     const MatrixD& inverse, const MatrixD& plane,
                                                     bool hitTransform) {
  using render::picking::PickRequest;
  PickRequest copy = request;
  const MatrixF tf = toFloatMatrix(t);
  const MatrixF nf = toFloatMatrix(normal);
  const MatrixF inverseF = toFloatMatrix(inverse);
  switch (request.mode) {
    case PickRequest::RayPick:
      copy.ray = transformPickRay(request.ray, inverseF);
      // Wrapped only when set, so a request without a box test or hit callback stays without one.
      // The wrappers capture the callbacks and matrices by value and do not depend on the original
      // request staying alive.
      if (request.boxTest) {
        copy.boxTest = [test = request.boxTest, tf](const themath::BoundingBox3<float>& box) {
          return test(transformBoxF(tf, box));
        };
      }
      if (request.hitCallback) {
        copy.hitCallback = [callback = request.hitCallback, tf, nf, inverseF, hitTransform](
                               const render::picking::ObjectPtr& object,
                               const themath::Scalar3<float>& point, const MatrixF* transform,
                               render::picking::GeomType kind, const themath::Scalar3<float>& n) {
          // The inverse acts first, then the child's own transform. If T adds 5 to x and the
          // child's transform subtracts 1, the caller's x = 7 becomes 2, then 1.
          const MatrixF combined =
              hitTransform || !transform ? inverseF : multiply4x4F(*transform, inverseF);
          // The matrix passed by pointer is local to this call, so a callback that wants to keep
          // it must copy it.
          callback(object, carryPoint(tf, point), &combined, kind, carryVector(nf, n));
        };
      }
      break;
    case PickRequest::VolumePick:
      // Planes take the plane matrix while the direction, being a vector, takes the inverse.
      transformClipRegionF(copy.pickVolume, toFloatMatrix(plane));
      copy.direction = carryVector(inverseF, request.direction);
      break;
    default:
      break;
  }
  return copy;
}

}  // namespace scene
