// Splitting a triangle mesh into near-flat patches.

#include <algorithm>
#include <cmath>
#include <cstddef>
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
// of a rounded cosine, which near 0 can err by about 5e-8; a bound below the
// limit by this much proves that angleTo answers below the limit too, and
// one above it by this much that it answers above.
constexpr double kAngleSlack = 2e-7;
// Covers the rounding of accurate angles and of cosines of unit vectors.
constexpr double kRounding = 1e-12;
constexpr double kCosRounding = 4e-15;

// The angle between two vectors, accurate at every size of angle (unlike the
// arc cosine of their dot product).
double angleBetween(const Vector& a, const Vector& b) {
  return std::atan2(a.cross(b).length(), a.dot(b));
}

// The acceptance test of a patch: is every member's normal below the limit
// angle from a candidate mean normal m? Testing every member each time costs
// the patch size per candidate, so exact bounds skip the members that
// provably pass, and the answer is always the member-by-member one:
// - the cone: every member normal lies within a radius of an axis; when the
//   angle from m to the axis plus the radius is clearly below the limit,
//   every member passes (the usual case on gently curved surfaces);
// - the ring index: the members' cosines to a centre (m at the last full
//   scan), the smallest few kept in order. The mean moves little per new
//   member, so only members whose angle from the centre comes within the
//   centre's distance from m of the limit can fail: a short walk down the
//   ordered list. Members added since the scan are tested one by one. When
//   that work grows past a budget the next query scans in full and rebuilds
//   the index.
// A member is tested on the cosine of its angle with m when that is clearly
// on one side of the limit, with angleTo itself otherwise. Members that
// failed before are tried first, since a rejected candidate's neighbours
// usually fail on the same member.
class PatchNormals {
 public:
  explicit PatchNormals(double limit)
      : limit_(limit),
        cosPass_(limit - kAngleSlack > 0.0 ? std::cos(limit - kAngleSlack) : 2.0),
        cosFail_(limit + kAngleSlack < std::numbers::pi ? std::cos(limit + kAngleSlack) : -2.0) {}

  void add(const Vector& n) {
    const double len = n.length();
    // Short normals pass every angleTo test: they need no place here.
    if (len < getVectorTolerance()) return;
    normals_.push_back(n);
    units_.push_back(n * (1.0 / len));
    widenCone(units_.back());
  }

  // Whether m.angleTo(n) < limit for every member normal n; limit > 0.
  bool allBelow(const Vector& m) {
    const double len = m.length();
    // angleTo answers 0 for a vector shorter than the vector tolerance.
    if (len < getVectorTolerance() || normals_.empty()) return true;
    const Vector axis = m * (1.0 / len);
    if (angleBetween(axis, coneAxis_) + coneRadius_ + kAngleSlack < limit_) return true;
    for (std::size_t k : witnesses_) {
      if (!passes(m, axis, k)) return false;
    }
    if (!stale_) {
      const double threshold = limit_ - kAngleSlack - angleBetween(axis, centre_) - kRounding;
      if (threshold > 0.0) {
        const double cosThreshold = std::cos(threshold) + kCosRounding;
        // Members outside the ordered list are proven only when all of
        // them lie inside the threshold.
        if (restMin_ > cosThreshold) return walkIndex(m, axis, cosThreshold);
      }
    }
    return scanAndIndex(m, axis);
  }

 private:
  struct Ranked {
    double cosine;  // a rounded cosine of the angle from the centre
    std::size_t member;
  };

  bool passes(const Vector& m, const Vector& axis, std::size_t k) {
    const double c = axis.dot(units_[k]);
    if (c > cosPass_) return true;
    if (c >= cosFail_ && m.angleTo(normals_[k]) < limit_) return true;
    witnesses_[nextWitness_] = k;
    nextWitness_ = (nextWitness_ + 1) % witnesses_.size();
    return false;
  }

  bool walkIndex(const Vector& m, const Vector& axis, double cosThreshold) {
    std::size_t work = 0;
    for (const Ranked& r : ranked_) {
      if (r.cosine > cosThreshold) break;
      ++work;
      if (!passes(m, axis, r.member)) return false;
    }
    for (std::size_t k = indexed_; k < normals_.size(); ++k) {
      ++work;
      if (!passes(m, axis, k)) return false;
    }
    if (work > budget()) stale_ = true;
    return true;
  }

  // Tests every member, then rebuilds the index around axis whatever the
  // answer, so that a run of rejections does not scan in full each time.
  bool scanAndIndex(const Vector& m, const Vector& axis) {
    bool all = true;
    ranked_.clear();
    double least = 1.0;
    for (std::size_t k = 0; k < normals_.size(); ++k) {
      if (all && !passes(m, axis, k)) all = false;
      const double c = axis.dot(units_[k]);
      least = std::min(least, c);
      ranked_.push_back({c, k});
    }
    // A NaN normal cannot be ranked: without an index every query scans.
    if (std::isnan(axis.x + axis.y + axis.z) ||
        std::any_of(ranked_.begin(), ranked_.end(),
                    [](const Ranked& r) { return std::isnan(r.cosine); })) {
      ranked_.clear();
      stale_ = true;
      return all;
    }
    const std::size_t keep = std::min(ranked_.size(), budget());
    auto farther = [](const Ranked& a, const Ranked& b) { return a.cosine < b.cosine; };
    std::nth_element(ranked_.begin(), ranked_.begin() + static_cast<std::ptrdiff_t>(keep),
                     ranked_.end(), farther);
    restMin_ = 2.0;
    for (std::size_t j = keep; j < ranked_.size(); ++j) {
      restMin_ = std::min(restMin_, ranked_[j].cosine);
    }
    ranked_.resize(keep);
    std::sort(ranked_.begin(), ranked_.end(), farther);
    centre_ = axis;
    indexed_ = normals_.size();
    stale_ = false;
    // The scan measured a cone around m: keep it when it is the tighter.
    const double radius = std::acos(std::max(-1.0, least - kCosRounding)) + kRounding;
    if (radius < coneRadius_) {
      coneAxis_ = axis;
      coneRadius_ = radius;
    }
    return all;
  }

  // Members walked per query before the index is rebuilt: a rebuild costs
  // the patch size, so it pays after about its square root of queries.
  std::size_t budget() const {
    return 32 + 2 * static_cast<std::size_t>(std::sqrt(static_cast<double>(normals_.size())));
  }

  // Grows the cone to the smallest one holding the old cone and the unit
  // vector n. The radius is recomputed from the axis actually reached, so
  // rounding never shrinks the cone below its members; a NaN makes it
  // useless, never wrong.
  void widenCone(const Vector& n) {
    if (normals_.size() == 1) {
      coneAxis_ = n;
      coneRadius_ = kRounding;
      return;
    }
    const double theta = angleBetween(coneAxis_, n);
    if (theta <= coneRadius_) return;
    if (!(theta + coneRadius_ < std::numbers::pi)) {
      coneRadius_ = std::numeric_limits<double>::infinity();
      return;
    }
    const double turn = 0.5 * (theta - coneRadius_);
    Vector across = n - coneAxis_ * coneAxis_.dot(n);
    across.normalize();
    Vector axis = coneAxis_ * std::cos(turn) + across * std::sin(turn);
    axis.normalize();
    coneRadius_ =
        std::max(coneRadius_ + angleBetween(coneAxis_, axis), angleBetween(axis, n)) + kRounding;
    coneAxis_ = axis;
  }

  double limit_;
  // Cosines beyond which a member clearly passes or clearly fails.
  double cosPass_;
  double cosFail_;
  // The members with a normal longer than the vector tolerance, as given
  // and as unit vectors.
  std::vector<Vector> normals_;
  std::vector<Vector> units_;
  Vector coneAxis_;
  double coneRadius_ = 0.0;
  // The ring index: members [0, indexed_) ranked by their cosine to
  // centre_, the smallest in ranked_ (ascending), the others from restMin_.
  Vector centre_;
  std::vector<Ranked> ranked_;
  double restMin_ = 2.0;
  std::size_t indexed_ = 0;
  bool stale_ = true;
  std::vector<std::size_t> witnesses_ = std::vector<std::size_t>(4, 0);
  std::size_t nextWitness_ = 0;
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
  PatchNormals normals(limit);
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
      if (!(mean.angleTo(nW) < limit) || !normals.allBelow(mean)) continue;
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
