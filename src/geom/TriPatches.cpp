// Splitting a triangle mesh into near-flat patches.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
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
// Covers the rounding of an accurate angle, and of a sum of angles below
// kMaxTravel.
constexpr double kRounding = 1e-12;
constexpr double kMaxTravel = 1000.0;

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
// - deadlines: each member was measured against some earlier reference mean
//   and found a margin below the limit. The reference follows the accepted
//   means, and `travel` adds up the angles it has turned through since, so
//   a member's margin holds until the travel plus m's angle from the
//   reference reaches its deadline (travel then plus margin). A heap keeps
//   the earliest deadline on top: a query tests only the members whose
//   deadline it has reached, after measuring the new members and again
//   those whose deadline the travel has passed. A member's deadline is
//   renewed at most once per its margin of travel, and the mean turns less
//   with every member, so a patch of n members costs about n log n however
//   many of them sit near the limit (as on a dome whose sides turn
//   vertical). While the cone answers, members wait unmeasured.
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

  // Adds member normal n, accepted with the unit mean normal `mean`.
  void add(const Vector& n, const Vector& mean) {
    if (referenced_) follow(mean);
    const double len = n.length();
    // Short normals pass every angleTo test: they need no place here.
    if (len < getVectorTolerance()) return;
    const Vector unit = n * (1.0 / len);
    members_.push_back({{n.x, n.y, n.z}, {unit.x, unit.y, unit.z}});
    widenCone(unit);
  }

  // Whether m.angleTo(n) < limit for every member normal n; limit > 0.
  bool allBelow(const Vector& m) {
    const double len = m.length();
    // angleTo answers 0 for a vector shorter than the vector tolerance.
    if (len < getVectorTolerance() || members_.empty()) return true;
    const Vector axis = m * (1.0 / len);
    if (angleBetween(axis, coneAxis_) + coneRadius_ + kAngleSlack < limit_) return true;
    for (std::size_t k : witnesses_) {
      if (!passes(m, axis, k)) return false;
    }
    // A NaN axis has failed on the witnesses: every other one is finite.
    if (!referenced_) {
      reference_ = axis;
      referenced_ = true;
    }
    measure();
    return walk(m, axis, travel_ + angleBetween(axis, reference_) + 2 * kRounding);
  }

 private:
  struct Due {
    double deadline;
    std::size_t member;
  };
  // Heap order with the earliest deadline on top.
  static bool later(const Due& a, const Due& b) { return a.deadline > b.deadline; }

  bool passes(const Vector& m, const Vector& axis, std::size_t k) {
    const double c = axis.dot(unit(k));
    if (c > cosPass_) return true;
    if (c >= cosFail_ && m.angleTo(normal(k)) < limit_) return true;
    witnesses_[nextWitness_] = k;
    nextWitness_ = (nextWitness_ + 1) % witnesses_.size();
    return false;
  }

  // The travel up to which member k provably stays clearly below the limit
  // from the reference: a NaN is always due.
  double deadline(std::size_t k) const {
    const double at =
        travel_ + (limit_ - kAngleSlack - angleBetween(reference_, unit(k))) - 3 * kRounding;
    return std::isnan(at) ? -std::numeric_limits<double>::infinity() : at;
  }

  // Follows the reference to the accepted mean. A mean that is not a unit
  // vector (a sum of normals that cancel) cannot be a reference: the old
  // one stays, which the travel still bounds. Only a mean that swings to
  // and fro (normals that nearly cancel) travels far: all members are then
  // measured again, which keeps the travel small enough for kRounding.
  void follow(const Vector& mean) {
    if (!(std::fabs(mean.length() - 1.0) < 0.5)) return;
    travel_ += angleBetween(reference_, mean) + 2 * kRounding;
    reference_ = mean;
    if (travel_ > kMaxTravel) {
      travel_ = 0.0;
      due_.clear();
      measured_ = 0;
    }
  }

  // Measures again the members whose deadline the travel has passed, and
  // the members not measured yet.
  void measure() {
    renewed_.clear();
    while (!due_.empty() && !(due_.front().deadline > travel_)) {
      std::pop_heap(due_.begin(), due_.end(), later);
      renewed_.push_back(due_.back().member);
      due_.pop_back();
    }
    for (; measured_ < members_.size(); ++measured_) renewed_.push_back(measured_);
    for (std::size_t k : renewed_) {
      due_.push_back({deadline(k), k});
      std::push_heap(due_.begin(), due_.end(), later);
    }
  }

  // Tests the members whose deadline comes before reach, m's travel from
  // the measurements: the heap's subtree of such entries below its root.
  bool walk(const Vector& m, const Vector& axis, double reach) {
    walk_.clear();
    walk_.push_back(0);
    while (!walk_.empty()) {
      const std::size_t at = walk_.back();
      walk_.pop_back();
      if (at >= due_.size() || due_[at].deadline > reach) continue;
      if (!passes(m, axis, due_[at].member)) return false;
      walk_.push_back(2 * at + 2);
      walk_.push_back(2 * at + 1);
    }
    return true;
  }

  // Grows the cone to the smallest one holding the old cone and the unit
  // vector n. The radius is recomputed from the axis actually reached, so
  // rounding never shrinks the cone below its members; a NaN makes it
  // useless, never wrong.
  void widenCone(const Vector& n) {
    if (members_.size() == 1) {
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
  // and as unit vectors: plain coordinates, a third smaller than a Vector.
  struct Member {
    double normal[3];
    double unit[3];
  };
  Vector normal(std::size_t k) const {
    const double* c = members_[k].normal;
    return {c[0], c[1], c[2]};
  }
  Vector unit(std::size_t k) const {
    const double* c = members_[k].unit;
    return {c[0], c[1], c[2]};
  }
  std::vector<Member> members_;
  Vector coneAxis_;
  double coneRadius_ = 0.0;
  // The deadlines of members [0, measured_), from the first query the cone
  // cannot answer on.
  bool referenced_ = false;
  Vector reference_;
  double travel_ = 0.0;
  std::vector<Due> due_;
  std::size_t measured_ = 0;
  // Scratch of measure and walk, kept to reuse its storage.
  std::vector<std::size_t> renewed_;
  std::vector<std::size_t> walk_;
  std::vector<std::size_t> witnesses_ = std::vector<std::size_t>(4, 0);
  std::size_t nextWitness_ = 0;
};

}  // namespace

TriangulatedSurface::PatchMarks::PatchMarks(const TriangulatedSurface& surface)
    : placed(surface.triangleCount(), false),
      examined(surface.triangleCount(), 0),
      usedBy(surface.vertexCount(), 0),
      number(surface.vertexCount(), 0) {}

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
  normals.add(sum, sum);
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
      normals.add(nW, mean);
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
  used.reserve(patch.size() + 2);
  for (const Tri* t : patch) {
    for (const Vertex* v : t->v) {
      const std::size_t vi = indexOf(v);
      if (marks.usedBy[vi] != patchNumber) {
        marks.usedBy[vi] = patchNumber;
        marks.number[vi] = used.size();
        used.push_back(v);
      }
      indices.push_back(marks.number[vi]);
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
