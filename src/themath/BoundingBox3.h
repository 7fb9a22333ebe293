#pragma once

#include <exception>
#include <limits>

namespace themath {

// Answer of a search test about one entry box.
struct SearchEnums {
  enum Containment {
    Inside = 0,      // every payload below the entry is a hit
    Intersects = 1,  // descend (in a leaf: take the payload)
    Outside = 2,     // skip the entry
  };
};

// Thrown by a result callback to end an R-tree search at once; the code that
// started the search catches it.
class SearchHalt : public std::exception {};

// Axis-aligned box. The empty box has its minimum at the largest finite value
// and its maximum at the lowest, so growing it by anything gives that thing.
template <class T>
struct BoundingBox3 {
  static constexpr T kLargest = std::numeric_limits<T>::max();

  T minX = kLargest, minY = kLargest, minZ = kLargest;
  T maxX = -kLargest, maxY = -kLargest, maxZ = -kLargest;

  BoundingBox3() = default;
  BoundingBox3(T minX, T minY, T minZ, T maxX, T maxY, T maxZ)
      : minX(minX), minY(minY), minZ(minZ), maxX(maxX), maxY(maxY), maxZ(maxZ) {}

  // Exact comparison of the six values; a NaN never compares equal.
  bool operator==(const BoundingBox3&) const = default;

  // False for an inverted box and for any NaN coordinate.
  bool isValid() const { return maxX >= minX && maxY >= minY && maxZ >= minZ; }

  void expand(T x, T y, T z) {
    if (x > maxX) maxX = x;
    if (y > maxY) maxY = y;
    if (z > maxZ) maxZ = z;
    if (x < minX) minX = x;
    if (y < minY) minY = y;
    if (z < minZ) minZ = z;
  }
  template <class Point>
  void expand(const Point& p) {
    expand(p.x, p.y, p.z);
  }

  // Grows this box to contain the other (union).
  void expandBox(const BoundingBox3& b) {
    if (b.minX < minX) minX = b.minX;
    if (b.minY < minY) minY = b.minY;
    if (b.minZ < minZ) minZ = b.minZ;
    if (b.maxX > maxX) maxX = b.maxX;
    if (b.maxY > maxY) maxY = b.maxY;
    if (b.maxZ > maxZ) maxZ = b.maxZ;
  }

  bool containsPoint(T x, T y, T z, T tol) const {
    return minX <= x + tol && maxX >= x - tol && minY <= y + tol && maxY >= y - tol &&
           minZ <= z + tol && maxZ >= z - tol;
  }
  template <class Point>
  bool containsPoint(const Point& p, T tol) const {
    return containsPoint(p.x, p.y, p.z, tol);
  }

  // Closed-interval overlap on all three axes, no tolerance.
  bool overlaps(const BoundingBox3& b) const {
    return b.maxX >= minX && b.minX <= maxX && b.maxY >= minY && b.minY <= maxY && b.maxZ >= minZ &&
           b.minZ <= maxZ;
  }

  // False when the boxes are apart by more than tol on some axis (or a value
  // is NaN).
  bool meets(const BoundingBox3& e, T tol) const {
    return e.maxX >= minX - tol && maxX + tol >= e.minX && minY - tol <= e.maxY &&
           maxY + tol >= e.minY && minZ - tol <= e.maxZ && maxZ + tol >= e.minZ;
  }

  // Where the entry box e lies relative to this query box.
  SearchEnums::Containment classify(const BoundingBox3& e, T tol) const {
    if (!meets(e, tol)) return SearchEnums::Outside;
    if (minX - tol <= e.minX && minY - tol <= e.minY && minZ - tol <= e.minZ &&
        e.maxX <= maxX + tol && e.maxY <= maxY + tol && e.maxZ <= maxZ + tol) {
      return SearchEnums::Inside;
    }
    return SearchEnums::Intersects;
  }

  // Volume with a slack of one machine epsilon per side, so flat and point
  // boxes still have a small positive volume.
  T slackVolume() const {
    constexpr T eps = std::numeric_limits<T>::epsilon();
    return (maxX - minX + eps) * (maxY - minY + eps) * (maxZ - minZ + eps);
  }

  static BoundingBox3 unite(const BoundingBox3& a, const BoundingBox3& b) {
    BoundingBox3 u = a;
    u.expandBox(b);
    return u;
  }
};

}  // namespace themath
