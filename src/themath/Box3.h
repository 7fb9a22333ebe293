#pragma once

// A hexahedron given by eight corners, such as a camera's view volume: c0 to
// c3 on the near side, c4 to c7 on the far side, in the order of the NDC cube
// corners (-1, 1), (-1, -1), (1, -1), (1, 1) in x and y. Its six faces are
// wound so that their normals point out of a frustum carried from NDC to
// model space.

#include "themath/BoundingBox3.h"
#include "themath/Faces3.h"
#include "themath/Object3D.h"
#include "themath/Scalar.h"

#include <array>
#include <vector>

namespace themath {

template <class T>
class Box3 : public Object3D {
 public:
  // The corners of each face, in face order: near, far, top, bottom, right,
  // left.
  static constexpr int kFaceCorners[6][4] = {{0, 1, 2, 3}, {6, 5, 4, 7}, {4, 0, 3, 7},
                                             {1, 5, 6, 2}, {2, 6, 7, 3}, {0, 4, 5, 1}};

  explicit Box3(const std::array<Scalar3<T>, 8>& corners) : corners_(corners) {
    for (const Scalar3<T>& c : corners_) bounds_.expand(c.x, c.y, c.z);
    for (int f = 0; f < 6; ++f) {
      const int* k = kFaceCorners[f];
      faces_[f].set(corners_[k[0]], corners_[k[1]], corners_[k[2]], corners_[k[3]]);
    }
  }

  const std::array<Scalar3<T>, 8>& corners() const { return corners_; }
  const Quad3<T>& face(int f) const { return faces_[f]; }
  const BoundingBox3<T>& bounds() const { return bounds_; }

  void growBounds(BoundingBox3<double>& box) const override {
    box.expand(bounds_.minX, bounds_.minY, bounds_.minZ);
    box.expand(bounds_.maxX, bounds_.maxY, bounds_.maxZ);
  }
  void collectFaces(std::vector<PolyFace3<double>>& faces) const override { appendFaces(faces); }
  // The six faces in face order, each with its corners in face order.
  void appendFaces(std::vector<PolyFace3<double>>& faces) const {
    for (int f = 0; f < 6; ++f) {
      std::vector<Scalar3<double>> vertices;
      for (int k : kFaceCorners[f]) {
        vertices.push_back({double(corners_[k].x), double(corners_[k].y), double(corners_[k].z)});
      }
      const HullPlane<T>& p = faces_[f].plane();
      faces.emplace_back(std::move(vertices), HullPlane<double>{p.a, p.b, p.c, p.d});
    }
  }

 private:
  std::array<Scalar3<T>, 8> corners_;
  std::array<Quad3<T>, 6> faces_;
  BoundingBox3<T> bounds_;
};

}  // namespace themath
