#pragma once

// The indexed primitive source: one array of positions and one array of
// indices that lists, primitive after primitive, the position of every
// corner. All primitives of a mesh have one type. Texture coordinates,
// normals, colours and edge flags come from optional channels, each bound
// per corner, per primitive, once for the whole mesh or not at all; the
// attribute sets are one for all primitives or one per primitive.
//
// The arrays are shared blocks (RefArray): building or deriving a mesh
// copies no element, and a change made through one holder (transform,
// setAttrSet) is seen by every holder of the same block. A trailing group
// of fewer indices than a primitive has is not a primitive and is never
// read.
//
// The mesh trusts its builder for speed: indices, channel sizes and the
// attribute-set array are not checked per access. Whoever builds a mesh
// from outside data runs checkMesh first.

#include "primdata/IPrimitiveSource.h"
#include "themath/RefArray.h"

#include <cstdint>
#include <memory>
#include <string>

namespace primdata {

// How a channel's values map onto corners.
enum class MeshBinding : uint32_t {
  PerCorner = 0,     // slot i * n + j
  PerPrimitive = 1,  // slot i
  Single = 2,        // slot 0
  None = 3,          // no value
};

// Four colour bytes, red first.
struct MeshColor {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const MeshColor&) const = default;
};

// One optional per-corner attribute. When map has entries, the slot the
// binding gives is replaced by the map's entry at that slot before values
// is read.
template <class T>
struct MeshChannel {
  MeshBinding binding = MeshBinding::None;
  RefArray<T> values;
  RefArray<uint32_t> map;

  bool present() const {
    return binding == MeshBinding::PerCorner || binding == MeshBinding::PerPrimitive ||
           binding == MeshBinding::Single;
  }
  // The value at corner j of primitive i (n corners per primitive), or null
  // for an absent channel.
  const T* lookup(uint64_t i, uint64_t j, unsigned n) const {
    uint64_t slot = 0;
    switch (binding) {
      case MeshBinding::PerCorner:
        slot = i * n + j;
        break;
      case MeshBinding::PerPrimitive:
        slot = i;
        break;
      case MeshBinding::Single:
        break;
      default:
        return nullptr;
    }
    return &values[map.empty() ? slot : map[slot]];
  }
  // lookup for a channel not known to fit its mesh: null also when the
  // slot or its map entry lies past the arrays.
  const T* lookupChecked(uint64_t i, uint64_t j, unsigned n) const {
    if (!present()) return nullptr;
    uint64_t slot = binding == MeshBinding::PerCorner      ? i * n + j
                    : binding == MeshBinding::PerPrimitive ? i
                                                           : 0;
    if (!map.empty()) {
      if (slot >= map.size()) return nullptr;
      slot = map[slot];
    }
    return slot < values.size() ? &values[slot] : nullptr;
  }
};

using MeshTexCoords = MeshChannel<themath::Scalar2<float>>;
using MeshNormals = MeshChannel<themath::Scalar3<float>>;
using MeshColors = MeshChannel<MeshColor>;
using MeshFlags = MeshChannel<bool>;

class Mesh final : public IPrimitiveSource {
 public:
  using Positions = RefArray<themath::Scalar3<float>>;
  using Indices = RefArray<uint32_t>;
  using AttrSets = RefArray<PrimAttrSetRef>;

  // Shares every array. A Single texture-coordinate, colour or edge-flag
  // channel whose value equals the Vertex default ((0, 0), (0, 0, 0, 0),
  // true) is stored as None; normals are kept as passed.
  Mesh(PrimType type, const Positions& positions, const Indices& indices, const AttrSets& attrSets,
       const MeshTexCoords& texCoords, const MeshNormals& normals, const MeshColors& colors,
       const MeshFlags& edgeFlags);

  PrimType meshType() const { return type_; }
  const Positions& positions() const { return positions_; }
  const Indices& indices() const { return indices_; }
  const AttrSets& attrSets() const { return attrSets_; }
  const MeshTexCoords& texCoords() const { return texCoords_; }
  const MeshNormals& normals() const { return normals_; }
  const MeshColors& colors() const { return colors_; }
  const MeshFlags& edgeFlags() const { return edgeFlags_; }

  // A deep copy: new blocks with the same contents, the same sets.
  std::shared_ptr<IPrimitiveSource> clone() const override;
  // In place, on the shared blocks: positions (every entry), normal values
  // (3x3 block, not renormalised) and, for a mirroring transform, the
  // clockwise flag of every attribute set.
  void transform(const Transform4f& t) override;
  uint64_t primitiveCount() const override;
  PrimType primType(uint64_t) const override { return type_; }
  PrimAttrSetRef attrSet(uint64_t i) const override;
  // With one set for the whole mesh every primitive takes the new set. The
  // block is changed in place: every mesh sharing it sees the change.
  void setAttrSet(uint64_t i, const PrimAttrSetRef& set) override;
  // Always fills scratch. Without normals, faces take the flat normal of
  // their first three corners (reversed for clockwise sets).
  const Vertex& vertexRef(uint64_t i, uint64_t j, Vertex& scratch) const override;
  // Every position, used by an index or not.
  void growBounds(themath::BoundingBox3<float>& box) const override;
  void collectFaces(std::vector<themath::PolyFace3<double>>& faces) const override;
  void collectSegments(std::vector<LineSeg<double>>& segments) const override;
  void collectPoints(std::vector<themath::Scalar3<double>>& points) const override;
  void pickRay(const render::picking::ObjectPtr& object,
               const render::picking::PickRequest& request) override;
  bool pickHull(const render::picking::ObjectPtr& object,
                const render::picking::PickRequest& request) override;

  // A mesh sharing everything but the edge flags (absent); the set array is
  // copied when copyAttrSets is true, else shared.
  std::unique_ptr<Mesh> withoutEdgeFlags(bool copyAttrSets) const;

 private:
  PrimType type_;
  Positions positions_;
  Indices indices_;
  MeshTexCoords texCoords_;
  MeshNormals normals_;
  MeshColors colors_;
  MeshFlags edgeFlags_;
  AttrSets attrSets_;
};

// What is wrong with the parts of a mesh, or empty when they keep the
// mesh's contract: every index below the position count, every present
// channel's map and values long enough for its binding (and every map entry
// below the value count), one attribute set or one per primitive, no empty
// set. Builders of meshes from outside data call it before the constructor.
std::string checkMesh(PrimType type, const Mesh::Positions& positions, const Mesh::Indices& indices,
                      const Mesh::AttrSets& attrSets, const MeshTexCoords& texCoords,
                      const MeshNormals& normals, const MeshColors& colors,
                      const MeshFlags& edgeFlags);

// Whether primitive i runs counter-clockwise by the orientation channel:
// slot i * n for PerCorner (the primitive's first corner), i for
// PerPrimitive, 0 for Single; false when absent or past the arrays.
bool meshOrientation(const MeshFlags& orientation, uint64_t i, unsigned n);

// Normals for a triangle or quad mesh (a None channel for other types):
// per primitive, the normalised fan sum of its corners, reversed where the
// orientation channel says clockwise; per corner, one normal per position,
// the normalised sum of the unit normals of the faces using it (mapped
// through the indices). threadCount above 1 spreads the per-face loops over
// the parallel-for; the result is the same as with one thread.
MeshNormals computeNormals(PrimType type, const Mesh::Positions& positions,
                           const Mesh::Indices& indices, bool perCorner,
                           const MeshFlags& orientation, unsigned threadCount = 1);

}  // namespace primdata
