/*
 * Stores an indexed mesh over shared arrays, checks its parts, moves it, reads out its corners and
 * derives normals for it. Corner access goes from primitive and corner to a slot, through the
 * index array to a position and through each channel's binding and optional map to a value. Data
 * from outside passes checkMesh before it reaches the constructor, because the accessors index
 * without range tests. The geometry collectors each answer for one kind of mesh and add nothing
 * for others. computeNormals works on bare arrays, so it can supply the normal channel before a
 * mesh exists.
 */
#include "primdata/Mesh.h"
#include "primdata/detail/VectorOps.h"

#include "core/sync/MTProcessor.h"
#include "primdata/Primitives.h"
#include "primdata/Transform4f.h"
#include "themath/Faces3.h"

#include <cmath>
#include <string>

namespace primdata {

namespace {

using vecops::cross;
using vecops::sub;

using Vec3 = themath::Scalar3<float>;

themath::Scalar3<double> toDouble(const Vec3& p) {
  return {p.x, p.y, p.z};
}

// A Single channel whose one value is the Vertex default carries nothing.
template <class T, class Eq>
MeshChannel<T> normalised(const MeshChannel<T>& channel, Eq isDefault) {
  // Only a Single channel is tested; a per-corner or per-primitive channel filled with defaults is
  // kept as it is.
  if (channel.binding != MeshBinding::Single) return channel;
  // The range-checked lookup lets a Single channel with no values, or with a map entry past them,
  // through unchanged instead of reading outside the array.
  const T* value = channel.lookupChecked(0, 0, 1);
  if (value == nullptr || !isDefault(*value)) return channel;
  return MeshChannel<T>{};
}

template <class T>
RefArray<T> copyOf(const RefArray<T>& a) {
  return RefArray<T>::copyOf(a.data(), a.size());
}

template <class T>
MeshChannel<T> deepCopy(const MeshChannel<T>& c) {
  return {c.binding, copyOf(c.values), copyOf(c.map)};
}

// The slots a channel of this binding reads, for primitives of n corners.
uint64_t slotsNeeded(MeshBinding binding, uint64_t primitives, unsigned n) {
  // For 2 quads, n is 4 and the answers are 8 for PerCorner, 2 for PerPrimitive and 1 for Single.
  switch (binding) {
    case MeshBinding::PerCorner:
      return primitives * n;
    case MeshBinding::PerPrimitive:
      return primitives;
    case MeshBinding::Single:
      return 1;
    default:
      return 0;
  }
}

template <class T>
std::string checkChannel(const char* name, const MeshChannel<T>& c, uint64_t primitives,
                         unsigned n) {
  if (!c.present()) return {};
  const uint64_t slots = slotsNeeded(c.binding, primitives, n);
  // A channel of a mesh without primitives is never read.
  if (slots == 0 || primitives == 0) return {};
  // Without a map the slot indexes values directly, so there must be one value per slot. With a
  // map, values may be much shorter: 8 slots can share 3 values as long as each map entry is below
  // 3.
  if (c.map.empty()) {
    if (c.values.size() < slots) {
      return std::string(name) + " channel has " + std::to_string(c.values.size()) +
             " values for " + std::to_string(slots) + " slots";
    }
    return {};
  }
  if (c.map.size() < slots) {
    return std::string(name) + " channel map has " + std::to_string(c.map.size()) +
           " entries for " + std::to_string(slots) + " slots";
  }
  // Entries beyond the last slot are not examined, since no lookup for this mesh reaches them.
  for (uint64_t s = 0; s < slots; ++s) {
    if (c.map[s] >= c.values.size()) {
      return std::string(name) + " channel map entry " + std::to_string(s) + " is " +
             std::to_string(c.map[s]) + ", past its " + std::to_string(c.values.size()) + " values";
    }
  }
  return {};
}

// The fan sum of a face's corner positions in float; zero below three.
Vec3 fanSum(const Mesh::Positions& positions, const uint32_t* corners, unsigned n) {
  // Fans out from corner 0, so a quad adds the triangles (0, 1, 2) and (0, 2, 3). Each cross
  // product is twice its triangle's area long, which weights the larger half more. The unit square
  // (0,0,0), (1,0,0), (1,1,0), (0,1,0) gives (0,0,1) twice, so the sum is (0,0,2).
  Vec3 sum{};
  if (n < 3) return sum;
  const Vec3& c0 = positions[corners[0]];
  for (unsigned m = 2; m < n; ++m) {
    const Vec3 v = cross(sub(positions[corners[m - 1]], c0), sub(positions[corners[m]], c0));
    sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
  }
  return sum;
}

// The unit face normal of computeNormals, reversed for clockwise faces.
Vec3 faceNormalOf(const Mesh::Positions& positions, const uint32_t* corners, unsigned n, bool ccw) {
  const Vec3 sum = fanSum(positions, corners, n);
  // Squaring in double keeps tiny faces alive: a component of 1e-30 squares to 1e-60, which would
  // be zero in float and make the face look degenerate.
  const double length =
      std::sqrt(double(sum.x) * sum.x + double(sum.y) * sum.y + double(sum.z) * sum.z);
  // Collinear or coinciding corners have no direction; returning zero here avoids the division
  // below.
  if (length == 0) return Vec3{};
  // The negative branch is also taken for an absent orientation channel, because meshOrientation
  // answers false for it.
  const double s = ccw ? 1.0 / length : -1.0 / length;
  return {float(sum.x * s), float(sum.y * s), float(sum.z * s)};
}

}  // namespace

bool meshOrientation(const MeshFlags& orientation, uint64_t i, unsigned n) {
  const bool* value = orientation.lookupChecked(i, 0, n);
  return value != nullptr && *value;
}

// Three channels are normalised but the normals are not: vertexRef computes a flat normal when
// that channel is absent, so dropping a zero Single normal would change what a face reports.
Mesh::Mesh(PrimType type, const Positions& positions, const Indices& indices,
           const AttrSets& attrSets, const MeshTexCoords& texCoords, const MeshNormals& normals,
           const MeshColors& colors, const MeshFlags& edgeFlags)
    : type_(type),
      positions_(positions),
      indices_(indices),
      texCoords_(normalised(texCoords,
                            [](const themath::Scalar2<float>& t) { return t.x == 0 && t.y == 0; })),
      normals_(normals),
      colors_(normalised(colors, [](const MeshColor& c) { return c == MeshColor{}; })),
      edgeFlags_(normalised(edgeFlags, [](bool f) { return f; })),
      attrSets_(attrSets) {}

std::shared_ptr<IPrimitiveSource> Mesh::clone() const {
  // The new array holds the same set handles, so setAttrSet on the clone replaces entries only in
  // the clone's own array.
  AttrSets sets(attrSets_.size());
  for (uint64_t k = 0; k < sets.size(); ++k) sets[k] = attrSets_[k];
  return std::shared_ptr<IPrimitiveSource>(new Mesh(type_, copyOf(positions_), copyOf(indices_),
                                                    sets, deepCopy(texCoords_), deepCopy(normals_),
                                                    deepCopy(colors_), deepCopy(edgeFlags_)));
}

void Mesh::transform(const Transform4f& t) {
  // Walks the position array rather than the indices, so a position shared by several corners is
  // moved exactly once.
  for (Vec3& p : positions_) p = t.applyToPoint(p);
  for (Vec3& n : normals_.values) n = t.applyToNormal(n);
  // Mirroring turns counter-clockwise corners clockwise. Without the flag change below, culling
  // and the computed normals would take the front for the back.
  if (!t.reversesOrientation()) return;
  for (PrimAttrSetRef& set : attrSets_) {
    PrimAttrParams params = set->params();
    // Toggling rather than setting the bit means a second mirroring restores the original
    // orientation.
    params.flags ^= PrimAttrParams::ClockwiseFront;
    putParamsRef(set, PrimAttrSetBuf::ParamsKey, params);
  }
}

uint64_t Mesh::primitiveCount() const {
  // Integer division drops an incomplete trailing group: 7 indices of a triangle mesh make 2
  // primitives.
  return indices_.size() / verticesPerPrim(type_);
}

PrimAttrSetRef Mesh::attrSet(uint64_t i) const {
  return attrSets_.size() == 1 ? attrSets_[0] : attrSets_[i];
}

void Mesh::setAttrSet(uint64_t i, const PrimAttrSetRef& set) {
  // The slot is a reference into the shared block, so the assignment below changes the array
  // itself; with a single set, i plays no part.
  PrimAttrSetRef& slot = attrSets_.size() == 1 ? attrSets_[0] : attrSets_[i];
  if (slot == set) return;
  slot = set;
}

// Fields whose channel is absent are left as they were in v, so the defaults the constructor drops
// come back only if the caller passes a default Vertex. Reusing one scratch vertex across meshes
// can carry old values along.
const Vertex& Mesh::vertexRef(uint64_t i, uint64_t j, Vertex& v) const {
  const unsigned n = verticesPerPrim(type_);
  // Corner 1 of quad 2 reads indices_[9], since 2 * 4 + 1 = 9.
  v.position = positions_[indices_[i * n + j]];
  if (const MeshColor* c = colors_.lookup(i, j, n)) {
    v.r = c->r;
    v.g = c->g;
    v.b = c->b;
    v.a = c->a;
  }
  if (const auto* t = texCoords_.lookup(i, j, n)) v.texCoord = *t;
  if (const bool* e = edgeFlags_.lookup(i, j, n)) v.edgeFlag = *e;
  if (const Vec3* normal = normals_.lookup(i, j, n)) {
    v.normal = *normal;
  } else if (type_ == TriangleType || type_ == QuadType) {
    // Only the first three corners count here, even for a quad, whereas computeNormals sums both
    // halves. The two can differ for a quad that is not planar.
    const uint32_t* c = &indices_[i * n];
    const bool ccw = (attrSet(i)->params().flags & PrimAttrParams::ClockwiseFront) == 0;
    v.normal = triangleNormal(positions_[c[0]], positions_[c[1]], positions_[c[2]], ccw);
  }
  return v;
}

void Mesh::growBounds(themath::BoundingBox3<float>& box) const {
  for (const Vec3& p : positions_) box.expand(p);
}

void Mesh::collectFaces(std::vector<themath::PolyFace3<double>>& faces) const {
  if (type_ != TriangleType && type_ != QuadType) return;
  const unsigned n = verticesPerPrim(type_);
  const uint64_t count = primitiveCount();
  for (uint64_t i = 0; i < count; ++i) {
    std::vector<themath::Scalar3<double>> corners;
    corners.reserve(n);
    for (unsigned j = 0; j < n; ++j) corners.push_back(toDouble(positions_[indices_[i * n + j]]));
    themath::HullPlane<double> plane{};
    // The plane has to be computed before the corners are moved into the face on the next line.
    themath::planeFromPoints(corners[0], corners[1], corners[2], plane);
    faces.emplace_back(std::move(corners), plane);
  }
}

void Mesh::collectSegments(std::vector<LineSeg<double>>& segments) const {
  if (type_ != LineType) return;
  const uint64_t count = primitiveCount();
  for (uint64_t i = 0; i < count; ++i) {
    const auto a = toDouble(positions_[indices_[2 * i]]);
    const auto b = toDouble(positions_[indices_[2 * i + 1]]);
    // The segment holds its start, the unnormalised difference to its end, and the end.
    segments.push_back({a, {b.x - a.x, b.y - a.y, b.z - a.z}, b});
  }
}

void Mesh::collectPoints(std::vector<themath::Scalar3<double>>& points) const {
  if (type_ != PointType) return;
  // Follows the indices, so a position listed twice is added twice and an unused one not at all,
  // unlike growBounds.
  for (const uint32_t index : indices_) points.push_back(toDouble(positions_[index]));
}

std::unique_ptr<Mesh> Mesh::withoutEdgeFlags(bool copyAttrSets) const {
  // Copying the RefArray shares its block. The element loop below makes a separate array of the
  // same handles, so a later setAttrSet on one mesh does not reach the other; positions stay
  // shared either way.
  AttrSets sets = attrSets_;
  if (copyAttrSets) {
    sets = AttrSets(attrSets_.size());
    for (uint64_t k = 0; k < sets.size(); ++k) sets[k] = attrSets_[k];
  }
  return std::make_unique<Mesh>(type_, positions_, indices_, sets, texCoords_, normals_, colors_,
                                MeshFlags{});
}

std::string checkMesh(PrimType type, const Mesh::Positions& positions, const Mesh::Indices& indices,
                      const Mesh::AttrSets& attrSets, const MeshTexCoords& texCoords,
                      const MeshNormals& normals, const MeshColors& colors,
                      const MeshFlags& edgeFlags) {
  const unsigned n = verticesPerPrim(type);
  const uint64_t primitives = indices.size() / n;
  // Stops at the last whole primitive, so a bad index in the trailing group is not reported.
  for (uint64_t k = 0; k < primitives * n; ++k) {
    if (indices[k] >= positions.size()) {
      return "index " + std::to_string(k) + " is " + std::to_string(indices[k]) + ", past the " +
             std::to_string(positions.size()) + " positions";
    }
  }
  // With no primitives, both an empty array and a single set pass.
  if (attrSets.size() != 1 && attrSets.size() != primitives) {
    return std::to_string(attrSets.size()) + " attribute sets for " + std::to_string(primitives) +
           " primitives";
  }
  for (const PrimAttrSetRef& set : attrSets) {
    if (!set) return "an empty attribute set";
  }
  // All four checks run while the list is built; the first problem in this order is the one
  // returned.
  for (const std::string& problem : {checkChannel("texture coordinate", texCoords, primitives, n),
                                     checkChannel("normal", normals, primitives, n),
                                     checkChannel("colour", colors, primitives, n),
                                     checkChannel("edge flag", edgeFlags, primitives, n)}) {
    if (!problem.empty()) return problem;
  }
  return {};
}

MeshNormals computeNormals(PrimType type, const Mesh::Positions& positions,
                           const Mesh::Indices& indices, bool perCorner,
                           const MeshFlags& orientation, unsigned threadCount) {
  if (type != TriangleType && type != QuadType) return {};
  const unsigned n = verticesPerPrim(type);
  const uint64_t faces = indices.size() / n;
  const bool parallel = threadCount > 1 && faces > 1;
  auto face = [&](uint64_t f) {
    return faceNormalOf(positions, &indices[f * n], n, meshOrientation(orientation, f, n));
  };
  // The body may run on several threads at once, so each call must write only the element of its
  // own index, as the callers below do.
  auto run = [&](uint64_t count, auto&& body) {
    if (parallel) {
      MTProcessorCache::instance().parallelFor(
          0, int64_t(count), [&](int64_t, int64_t i) { body(uint64_t(i)); }, kScheduleGuided,
          threadCount);
    } else {
      for (uint64_t i = 0; i < count; ++i) body(i);
    }
  };

  MeshNormals result;
  if (!perCorner) {
    result.binding = MeshBinding::PerPrimitive;
    result.values = RefArray<Vec3>(faces);
    run(faces, [&](uint64_t f) { result.values[f] = face(f); });
    return result;
  }
  // One running sum per position; accumulation relies on the elements starting at zero.
  RefArray<Vec3> sums(positions.size());
  // Adds unit normals, so a small face counts as much as a large one. Faces share positions, hence
  // this must not run concurrently.
  auto accumulate = [&](uint64_t f, const Vec3& normal) {
    for (unsigned j = 0; j < n; ++j) {
      Vec3& s = sums[indices[f * n + j]];
      s = {s.x + normal.x, s.y + normal.y, s.z + normal.z};
    }
  };
  if (parallel) {
    // The face normals in parallel, their sums in face order on this thread,
    // so that every thread count gives the same bits.
    RefArray<Vec3> perFace(faces);
    run(faces, [&](uint64_t f) { perFace[f] = face(f); });
    for (uint64_t f = 0; f < faces; ++f) accumulate(f, perFace[f]);
  } else {
    for (uint64_t f = 0; f < faces; ++f) accumulate(f, face(f));
  }
  run(sums.size(), [&](uint64_t p) {
    Vec3& s = sums[p];
    const float length = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    // A position no face uses, or whose normals cancel, keeps the zero
    // vector instead of turning into NaN.
    if (length > 0) s = {s.x / length, s.y / length, s.z / length};
  });
  result.binding = MeshBinding::PerCorner;
  result.values = sums;
  // The index array doubles as the map, sharing its block. With indices 0 1 2 2 1 3, corner 0 of
  // face 1 is slot 3, whose map entry 2 selects the normal of position 2.
  result.map = indices;
  return result;
}

}  // namespace primdata
