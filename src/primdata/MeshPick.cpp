// The pick operations of the indexed mesh: the points of a point mesh, the
// segments and their ends of a line mesh, the faces, boundary edges and
// boundary vertices of a triangle or quad mesh. The geometric tests are the
// single primitives' (PrimitivePick.h); what the mesh adds is which pieces
// exist (the edge-flag channel), which faces are culled and which normal a
// face hit reports (the normal channel when it has one value per face or
// for the mesh).

#include "primdata/Mesh.h"
#include "primdata/PrimitivePick.h"
#include "primdata/detail/VectorOps.h"

#include <cmath>

namespace primdata {

using namespace primpick;

namespace {

using vecops::add;
using vecops::cross;
using vecops::dot;
using vecops::scale;
using vecops::sub;

using render::picking::GeomType;
using render::picking::ObjectPtr;
using render::picking::PickRequest;

bool accepts(const PickRequest& request, const ObjectPtr& object, GeomType kind) {
  return !request.objectKindFilter || request.objectKindFilter(object, kind);
}

void report(const PickRequest& request, const ObjectPtr& object, const Vec3& p, GeomType kind,
            const Vec3& normal = Vec3{}) {
  request.hitCallback(object, p, nullptr, kind, normal);
}

// A segment through the request's box test, then its point closest to the
// ray's line, clamped to the segment. Exactly parallel lines give nothing.
void reportSegment(const PickRequest& request, const ObjectPtr& object, const Vec3& a,
                   const Vec3& b, GeomType kind) {
  themath::BoundingBox3<float> box;
  box.expand(a);
  box.expand(b);
  if (request.boxTest(box) == themath::SearchEnums::Outside) return;
  const Segment segment = segmentBetween(a, b);
  float t = 0;
  if (!rayClosestOnSegment(request.ray, segment, 0.0f, t) || std::isnan(t)) return;
  report(request, object, clampToSegment(add(a, scale(segment.direction, t)), segment), kind);
}

// Which edges of the faces are boundary edges.
enum class Edges { All, NoneOf, Some };

Edges edgeRule(const MeshFlags& flags) {
  if (!flags.present()) return Edges::All;
  if (flags.binding == MeshBinding::Single)
    return *flags.lookup(0, 0, 1) ? Edges::All : Edges::NoneOf;
  return Edges::Some;
}

// The faces of a triangle or quad mesh with the per-face values the
// pickers need, decided once per pick.
class Faces {
 public:
  explicit Faces(const Mesh& mesh)
      : mesh_(mesh),
        n_(verticesPerPrim(mesh.meshType())),
        count_(mesh.primitiveCount()),
        oneSet_(mesh.attrSets().size() == 1),
        oneFlags_(oneSet_ ? mesh.attrSets()[0]->params().flags : uint8_t(0)) {}

  unsigned n() const { return n_; }
  uint64_t count() const { return count_; }
  const Vec3& corner(uint64_t f, unsigned j) const {
    return mesh_.positions()[mesh_.indices()[f * n_ + j]];
  }
  void corners(uint64_t f, Vec3* out) const {
    for (unsigned j = 0; j < n_; ++j) out[j] = corner(f, j);
  }
  bool boundary(uint64_t f, unsigned j) const { return *mesh_.edgeFlags().lookup(f, j, n_); }
  uint8_t flags(uint64_t f) const {
    return oneSet_ ? oneFlags_ : mesh_.attrSets()[f]->params().flags;
  }

  // The channel's normal when it has one per face or one for the mesh,
  // else the unit fan normal of the corners, reversed for clockwise faces.
  Vec3 normal(uint64_t f, const Vec3* c) const {
    const MeshNormals& normals = mesh_.normals();
    if (normals.binding == MeshBinding::Single || normals.binding == MeshBinding::PerPrimitive) {
      return *normals.lookup(f, 0, n_);
    }
    Vec3 sum = cross(sub(c[1], c[0]), sub(c[2], c[0]));
    if (n_ == 4) sum = add(sum, cross(sub(c[2], c[0]), sub(c[3], c[0])));
    const float length2 = dot(sum, sum);
    if (length2 == 0) return sum;
    sum = scale(sum, 1.0f / std::sqrt(length2));
    return (flags(f) & PrimAttrParams::ClockwiseFront) != 0 ? scale(sum, -1.0f) : sum;
  }

  bool culled(uint64_t f, const Vec3& normal, const Vec3& view) const {
    return (flags(f) & PrimAttrParams::CullBackFaces) != 0 && dot(normal, view) > 0;
  }

 private:
  const Mesh& mesh_;
  unsigned n_;
  uint64_t count_;
  bool oneSet_;
  uint8_t oneFlags_;
};

// Flags that make the shared face tests neither cull nor reverse: the mesh
// decides culling itself, with its own normal.
constexpr uint8_t kNoCulling = 0;

}  // namespace

void Mesh::pickRay(const ObjectPtr& object, const PickRequest& request) {
  if (type_ == PointType) {
    if (!accepts(request, object, PointKind)) return;
    for (const Vec3& p : positions_) report(request, object, p, PointKind);
    return;
  }
  if (type_ == LineType) {
    if (accepts(request, object, SegmentEndKind)) {
      for (const Vec3& p : positions_) report(request, object, p, SegmentEndKind);
    }
    if (accepts(request, object, SegmentKind)) {
      const uint64_t count = primitiveCount();
      for (uint64_t s = 0; s < count; ++s) {
        reportSegment(request, object, positions_[indices_[2 * s]], positions_[indices_[2 * s + 1]],
                      SegmentKind);
      }
    }
    return;
  }
  const Faces faces(*this);
  const unsigned n = faces.n();
  const Edges rule = edgeRule(edgeFlags_);
  if (accepts(request, object, CornerKind)) {
    if (rule == Edges::All) {
      for (const Vec3& p : positions_) report(request, object, p, CornerKind);
    } else if (rule == Edges::Some) {
      for (uint64_t f = 0; f < faces.count(); ++f) {
        for (unsigned j = 0; j < n; ++j) {
          if (!faces.boundary(f, j)) continue;
          report(request, object, faces.corner(f, j), CornerKind);
          report(request, object, faces.corner(f, (j + 1) % n), CornerKind);
        }
      }
    }
  }
  if (accepts(request, object, FaceEdgeKind) && rule != Edges::NoneOf) {
    for (uint64_t f = 0; f < faces.count(); ++f) {
      for (unsigned j = 0; j < n; ++j) {
        if (rule == Edges::Some && !faces.boundary(f, j)) continue;
        reportSegment(request, object, faces.corner(f, j), faces.corner(f, (j + 1) % n),
                      FaceEdgeKind);
      }
    }
  }
  if (accepts(request, object, FaceKind)) {
    Vec3 c[4];
    for (uint64_t f = 0; f < faces.count(); ++f) {
      faces.corners(f, c);
      const Vec3 normal = faces.normal(f, c);
      if (faces.culled(f, normal, request.ray.direction)) continue;
      const float q = dot(normal, request.ray.direction);
      if (q == 0) continue;
      const float t = -(dot(normal, request.ray.origin) - dot(normal, c[0])) / q;
      if (!(t >= -kTolerance && t - request.ray.length <= kTolerance)) continue;
      const Vec3 p = add(request.ray.origin, scale(request.ray.direction, t));
      if (pointInPolygonWalk(p, c, n, kToleranceSquared, kTolerance) == PolygonSide::Outside) {
        continue;
      }
      report(request, object, p, FaceKind, normal);
    }
  }
}

bool Mesh::pickHull(const ObjectPtr& object, const PickRequest& request) {
  const Hull& hull = request.pickVolume;
  auto anyPosition = [&] {
    for (const Vec3& p : positions_) {
      if (insideHull(hull, p, kTolerance)) return true;
    }
    return false;
  };
  if (type_ == PointType) return accepts(request, object, PointKind) && anyPosition();
  if (type_ == LineType) {
    if (accepts(request, object, SegmentKind)) {
      const uint64_t count = primitiveCount();
      for (uint64_t s = 0; s < count; ++s) {
        const Segment segment =
            segmentBetween(positions_[indices_[2 * s]], positions_[indices_[2 * s + 1]]);
        if (segmentMeetsHull(hull, segment, kTolerance)) return true;
      }
      return false;
    }
    return accepts(request, object, SegmentEndKind) && anyPosition();
  }
  const Faces faces(*this);
  const unsigned n = faces.n();
  const Edges rule = edgeRule(edgeFlags_);
  if (accepts(request, object, FaceKind)) {
    Vec3 c[4];
    for (uint64_t f = 0; f < faces.count(); ++f) {
      faces.corners(f, c);
      if (faces.culled(f, faces.normal(f, c), request.direction)) continue;
      if (faceIntersectsHull(hull, c, n, kNoCulling, request.direction)) return true;
    }
    return false;
  }
  if (accepts(request, object, FaceEdgeKind)) {
    if (rule == Edges::NoneOf) return false;
    for (uint64_t f = 0; f < faces.count(); ++f) {
      for (unsigned j = 0; j < n; ++j) {
        if (rule == Edges::Some && !faces.boundary(f, j)) continue;
        if (segmentMeetsHull(hull, segmentBetween(faces.corner(f, j), faces.corner(f, (j + 1) % n)),
                             kTolerance)) {
          return true;
        }
      }
    }
    return false;
  }
  if (accepts(request, object, CornerKind)) {
    if (rule == Edges::All) return anyPosition();
    if (rule == Edges::NoneOf) return false;
    for (uint64_t f = 0; f < faces.count(); ++f) {
      for (unsigned j = 0; j < n; ++j) {
        if (!faces.boundary(f, j)) continue;
        if (insideHull(hull, faces.corner(f, j), kTolerance) ||
            insideHull(hull, faces.corner(f, (j + 1) % n), kTolerance)) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace primdata
