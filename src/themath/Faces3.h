#pragma once

// Planar faces: the quadrilateral faces of boxes and frustums and the polygon
// faces that scene objects hand out. A face's plane a x + b y + c z + d = 0
// has a unit normal along (v1 - v0) x (v2 - v0).

#include "themath/ConvexHull3.h"
#include "themath/Scalar.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace themath {

// The plane through a, b and c: n = normalize((b - a) x (c - a)), d = -n.a.
// Answers the length of the cross product (0 for points on one line, whose
// plane then has NaN numbers).
template <class T>
T planeFromPoints(const Scalar3<T>& a, const Scalar3<T>& b, const Scalar3<T>& c,
                  HullPlane<T>& plane) {
  const T ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const T vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const T nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const T length = std::sqrt(nx * nx + ny * ny + nz * nz);
  plane.a = nx / length;
  plane.b = ny / length;
  plane.c = nz / length;
  plane.d = -(plane.a * a.x + plane.b * a.y + plane.c * a.z);
  return length;
}

// A line segment from a to b.
template <class T>
struct Segment3 {
  Scalar3<T> a;
  Scalar3<T> b;
};

// A planar face. Not deleted through this interface.
template <class T>
class IFace3 {
 public:
  virtual const HullPlane<T>& plane() const = 0;
  // Whether a point assumed to lie in the face's plane lies in the face
  // (edges included): the cross products of each edge with the point seen
  // from its start all point the same way.
  virtual bool containsPoint(const Scalar3<T>& p) const {
    const std::size_t k = vertexCount();
    if (k < 3) return false;
    auto normalAt = [&](std::size_t i) {
      const Scalar3<T>& a = vertex(i);
      const Scalar3<T>& b = vertex((i + 1) % k);
      const T ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
      const T px = p.x - a.x, py = p.y - a.y, pz = p.z - a.z;
      return Scalar3<T>{ey * pz - ez * py, ez * px - ex * pz, ex * py - ey * px};
    };
    Scalar3<T> previous = normalAt(0);
    for (std::size_t i = 1; i < k; ++i) {
      const Scalar3<T> next = normalAt(i);
      if (previous.x * next.x + previous.y * next.y + previous.z * next.z < 0) return false;
      previous = next;
    }
    return true;
  }
  virtual std::size_t vertexCount() const = 0;
  virtual const Scalar3<T>& vertex(std::size_t i) const = 0;

 protected:
  ~IFace3() = default;
};

// Four corners and the plane through the first three.
template <class T>
class Quad3 final : public IFace3<T> {
 public:
  Quad3() = default;
  Quad3(const Scalar3<T>& c0, const Scalar3<T>& c1, const Scalar3<T>& c2, const Scalar3<T>& c3) {
    set(c0, c1, c2, c3);
  }
  void set(const Scalar3<T>& c0, const Scalar3<T>& c1, const Scalar3<T>& c2, const Scalar3<T>& c3) {
    corners_[0] = c0;
    corners_[1] = c1;
    corners_[2] = c2;
    corners_[3] = c3;
    planeFromPoints(c0, c1, c2, plane_);
  }
  const HullPlane<T>& plane() const override { return plane_; }
  std::size_t vertexCount() const override { return 4; }
  // Indices other than 1 to 3 give corner 0.
  const Scalar3<T>& vertex(std::size_t i) const override {
    return i >= 1 && i <= 3 ? corners_[i] : corners_[0];
  }

 private:
  Scalar3<T> corners_[4]{};
  HullPlane<T> plane_{};
};

// A polygon and its plane.
template <class T>
class PolyFace3 final : public IFace3<T> {
 public:
  PolyFace3() = default;
  PolyFace3(std::vector<Scalar3<T>> vertices, const HullPlane<T>& plane)
      : vertices_(std::move(vertices)), plane_(plane) {}
  const HullPlane<T>& plane() const override { return plane_; }
  std::size_t vertexCount() const override { return vertices_.size(); }
  const Scalar3<T>& vertex(std::size_t i) const override { return vertices_[i]; }
  const std::vector<Scalar3<T>>& vertices() const { return vertices_; }

 private:
  std::vector<Scalar3<T>> vertices_;
  HullPlane<T> plane_{};
};

}  // namespace themath
