// Splitting a triangle mesh into near-flat patches.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "geom/Plane.h"
#include "geom/TriangulatedSurface.h"
#include "themath/Tolerance.h"

namespace {

using Tri = TriangulatedSurface::Tri;

// Slack between a bound and the limit. Vector::angleTo takes the arc cosine
// of a rounded cosine, which near 0 can err by about 3e-8; a bound below the
// limit by this much proves that angleTo answers below the limit too.
constexpr double kAngleSlack = 1e-7;

// The angle between two vectors, accurate at every size of angle (unlike the
// arc cosine of their dot product).
double angleBetween(const Vector& a, const Vector& b) {
  return std::atan2(a.cross(b).length(), a.dot(b));
}

// The acceptance test of a patch: is every member's normal below the limit
// angle from a candidate mean normal m? Testing every member each time costs
// the patch size per candidate, so the members' normals are kept inside a
// cone (an axis and an upper bound of the angle from it to every member
// normal): when the angle from m to the axis plus the cone's radius is
// clearly below the limit, every member passes and the scan is skipped. Only
// then; otherwise the members are scanned with the same angleTo test, so the
// answer is always the member-by-member one. Members that failed a scan
// before are tried first, since a rejected candidate's neighbours usually
// fail on the same member.
class PatchNormals {
 public:
  void add(const Vector& n) {
    normals_.push_back(n);
    widenCone(n);
  }

  // Whether m.angleTo(n) < limit for every member normal n; limit > 0.
  bool allBelow(const Vector& m, double limit) {
    // angleTo answers 0 for a vector shorter than the vector tolerance.
    if (m.length() < getVectorTolerance() || empty_) return true;
    Vector axis = m;
    axis.normalize();
    if (angleBetween(axis, axis_) + radius_ + kAngleSlack < limit) return true;
    for (std::size_t k : witnesses_) {
      if (!(m.angleTo(normals_[k]) < limit)) return false;
    }
    double worst = 0.0;
    for (std::size_t k = 0; k < normals_.size(); ++k) {
      const double angle = m.angleTo(normals_[k]);
      if (!(angle < limit)) {
        witnesses_[next_] = k;
        next_ = (next_ + 1) % witnesses_.size();
        return false;
      }
      worst = std::max(worst, angle);
    }
    // The scan measured the cone around m: keep it when it is the tighter.
    const double radius = worst + kAngleSlack;
    if (radius < radius_) {
      axis_ = axis;
      radius_ = radius;
    }
    return true;
  }

 private:
  // Grows the cone to the smallest one holding the old cone and n. Radii are
  // recomputed from the axis actually reached, so rounding never shrinks
  // the cone below its members.
  void widenCone(const Vector& n) {
    const double len = n.length();
    // Short normals pass every angleTo test and need no place in the cone;
    // NaN ones fail every test, which no cone can express.
    if (len < getVectorTolerance()) return;
    Vector unit = n * (1.0 / len);
    if (empty_) {
      empty_ = false;
      axis_ = unit;
      radius_ = kRounding;
      return;
    }
    const double theta = angleBetween(axis_, unit);
    if (theta <= radius_) return;
    if (!(theta + radius_ < std::numbers::pi)) {
      radius_ = std::numeric_limits<double>::infinity();
      return;
    }
    const double turn = 0.5 * (theta - radius_);
    Vector across = unit - axis_ * axis_.dot(unit);
    across.normalize();
    Vector axis = axis_ * std::cos(turn) + across * std::sin(turn);
    axis.normalize();
    radius_ = std::max(radius_ + angleBetween(axis_, axis), angleBetween(axis, unit)) + kRounding;
    axis_ = axis;
  }

  // Covers the rounding of the accurate angles of the cone.
  static constexpr double kRounding = 1e-12;

  std::vector<Vector> normals_;
  Vector axis_;
  double radius_ = 0.0;
  bool empty_ = true;
  std::vector<std::size_t> witnesses_ = std::vector<std::size_t>(4, 0);
  std::size_t next_ = 0;
};

}  // namespace

TriangulatedSurface::PatchMarks::PatchMarks(const TriangulatedSurface& surface)
    : placed(surface.triangleCount(), false), examined(surface.triangleCount(), 0) {}

void TriangulatedSurface::splitIntoPatches(std::vector<TriangulatedSurface*>& out,
                                           const Point3d* points, std::uint64_t n,
                                           const std::uint64_t* indices, std::uint64_t m,
                                           double maxAngle) {
  const std::vector<Point2d> params(n, Point2d(0.0, 0.0));
  const TriangulatedSurface mesh(points, params.data(), n, indices, m);
  PatchMarks marks(mesh);
  for (const Tri& t : mesh.triangles()) {
    if (TriangulatedSurface* patch = mesh.growPatch(t, maxAngle, marks)) out.push_back(patch);
  }
}

TriangulatedSurface* TriangulatedSurface::growPatch(const Tri& seed, double maxAngle,
                                                    PatchMarks& marks) const {
  const std::size_t seedIndex = indexOf(&seed);
  if (marks.placed[seedIndex]) return nullptr;
  marks.placed[seedIndex] = true;
  const std::uint32_t patchNumber = ++marks.patch;
  marks.examined[seedIndex] = patchNumber;
  const double limit = maxAngle - getVectorTolerance();

  Vector sum = triNormal(seed);
  PatchNormals normals;
  normals.add(sum);
  std::vector<const Tri*> patch{&seed};
  std::vector<const Tri*> stack{&seed};
  while (!stack.empty()) {
    const Tri* t = stack.back();
    stack.pop_back();
    for (const Tri* w : t->adj) {
      if (w == nullptr) continue;
      const std::size_t wi = indexOf(w);
      // Examined once per patch: a rejected triangle is not reconsidered.
      if (marks.examined[wi] == patchNumber) continue;
      marks.examined[wi] = patchNumber;
      if (marks.placed[wi]) continue;
      const Vector nW = triNormal(*w);
      Vector mean = sum + nW;
      mean.normalize();
      if (!(mean.angleTo(nW) < limit) || !normals.allBelow(mean, limit)) continue;
      sum += nW;
      normals.add(nW);
      stack.push_back(w);
      marks.placed[wi] = true;
      patch.push_back(w);
    }
  }
  sum.normalize();

  // Vertices numbered in order of first use.
  std::vector<std::uint64_t> indices;
  indices.reserve(3 * patch.size());
  std::vector<const Vertex*> used;
  std::unordered_map<const Vertex*, std::uint64_t> number;
  for (const Tri* t : patch) {
    for (const Vertex* v : t->v) {
      const auto [at, fresh] = number.emplace(v, used.size());
      if (fresh) used.push_back(v);
      indices.push_back(at->second);
    }
  }
  const Plane plane(seed.v[0]->position, sum);
  std::vector<Point3d> positions(used.size());
  std::vector<Point2d> params(used.size(), Point2d(0.0, 0.0));
  for (std::size_t i = 0; i < used.size(); ++i) {
    positions[i] = used[i]->position;
    double distance = 0.0;
    plane.project(positions[i], params[i], distance);
  }
  return new TriangulatedSurface(positions.data(), params.data(), used.size(), indices.data(),
                                 indices.size());
}
