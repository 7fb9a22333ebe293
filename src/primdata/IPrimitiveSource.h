#pragma once

// The whole interface of a primitive source: an indexed sequence of points,
// line segments, triangles and quads, each with its vertices and a shared
// attribute set. Draw code reads vertices through it, scene objects ask it
// for bounds and hand picks to it (its base, the pick side the scene sees).
// It makes no GL call: immediate-mode drawing of a source is
// primitives/ImmediateDraw.h.
// The operations that can be written with the others have bodies here, so a
// source supplies only what depends on its storage.
//
// Indices are not checked: i runs below primitiveCount(), j below
// vertexCount(i).

#include "primdata/PrimAttrSetBuf.h"
#include "primdata/Vertex.h"
#include "render/IPrimitiveSrc.h"
#include "render/PickRequest.h"
#include "themath/BoundingBox3.h"
#include "themath/Faces3.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace render {
class IVBBindTarget;
namespace irenderable {
struct RInfo;
}
}  // namespace render

namespace primdata {

using render::IVBBindTarget;
class Transform4f;

namespace primpick {

// The kinds of geometry a pick reports and filters.
inline constexpr render::picking::GeomType PointKind = render::picking::GeomType(0);
inline constexpr render::picking::GeomType SegmentKind = render::picking::GeomType(1);
inline constexpr render::picking::GeomType SegmentEndKind = render::picking::GeomType(2);
inline constexpr render::picking::GeomType FaceKind = render::picking::Triangle;
inline constexpr render::picking::GeomType CornerKind = render::picking::GeomType(4);
inline constexpr render::picking::GeomType FaceEdgeKind = render::picking::GeomType(5);

}  // namespace primpick

// A segment given by its start, its direction (end minus start) and its end.
template <class T>
struct LineSeg {
  themath::Scalar3<T> start;
  themath::Scalar3<T> direction;
  themath::Scalar3<T> end;
};

using RenderContext = render::irenderable::RInfo;

class IPrimitiveSource : public render::IPrimitiveSrc {
 public:
  ~IPrimitiveSource() override = default;

  // Sends the vertices of primitive i to the target (sendPrimitiveVertices).
  virtual void emitVertices(const RenderContext* context, uint64_t i, uint32_t format,
                            IVBBindTarget& target);

  // A new, independent copy of the whole source.
  virtual std::shared_ptr<IPrimitiveSource> clone() const = 0;
  virtual void transform(const Transform4f& t) = 0;
  // A transformed copy; this source is untouched.
  virtual std::shared_ptr<IPrimitiveSource> transformed(const Transform4f& t) const;

  virtual uint64_t primitiveCount() const = 0;
  virtual PrimType primType(uint64_t i) const = 0;
  // The set of primitive i, with a reference for the caller.
  virtual PrimAttrSetRef attrSet(uint64_t i) const = 0;
  virtual void setAttrSet(uint64_t i, const PrimAttrSetRef& set) = 0;
  virtual uint64_t vertexCount(uint64_t i) const;
  // A copy of vertex j of primitive i.
  virtual Vertex vertex(uint64_t i, uint64_t j) const;
  // Vertex j of primitive i: either the stored record or scratch, filled.
  // The caller does not keep the reference past the next call.
  virtual const Vertex& vertexRef(uint64_t i, uint64_t j, Vertex& scratch) const = 0;
  // Widens the box by every vertex position; never shrinks it.
  virtual void growBounds(themath::BoundingBox3<float>& box) const;
  // The empty box grown by growBounds.
  virtual themath::BoundingBox3<float> getBounds() const;
  virtual void collectFaces(std::vector<themath::PolyFace3<double>>& faces) const;
  virtual void collectSegments(std::vector<LineSeg<double>>& segments) const;
  virtual void collectPoints(std::vector<themath::Scalar3<double>>& points) const;
  // Reports hits through the request's hit callback.
  virtual void pickRay(const render::picking::ObjectPtr& object,
                       const render::picking::PickRequest& request);
  // Whether some pickable piece lies in the request's hull.
  virtual bool pickHull(const render::picking::ObjectPtr& object,
                        const render::picking::PickRequest& request);
  // The object filter first; then by mode: ray hits, the object once when a
  // piece lies in the hull, or the object without a test.
  void pick(const render::picking::ObjectPtr& object,
            const render::picking::PickRequest& request) override;
};

// The attribute calls of one vertex, in the order colour, normal, texture
// coordinate, edge flag, then the position, each sent when its VertexFormat
// bit is set in format. A format above 15 sends the position only. The sink
// has color(const uint8_t*), normal, texCoord and vertex (const float*) and
// edgeFlag(bool).
template <class Sink>
void sendVertex(const Vertex& v, uint32_t format, Sink& sink) {
  if (format > 15) format = 0;
  if (format & ColorFormat) sink.color(&v.r);
  if (format & NormalFormat) sink.normal(&v.normal.x);
  if (format & TexCoordFormat) sink.texCoord(&v.texCoord.x);
  if (format & EdgeFlagFormat) sink.edgeFlag(v.edgeFlag);
  sink.vertex(&v.position.x);
}

// sendVertex for every vertex of primitive i of the source, in order.
template <class Sink>
void sendPrimitiveVertices(const IPrimitiveSource& src, uint64_t i, uint32_t format, Sink& sink) {
  const uint64_t n = src.vertexCount(i);
  for (uint64_t j = 0; j < n; ++j) {
    Vertex scratch;
    sendVertex(src.vertexRef(i, j, scratch), format, sink);
  }
}

}  // namespace primdata
