/*
 * Derives vertex output, vertex copies, bounds and transformed copies from the few operations a
 * source must supply. Drawing and bounds both read through vertexCount and vertexRef, so they see
 * the same vertices. Collecting and picking find nothing until a source overrides them.
 */
#include "primdata/IPrimitiveSource.h"

#include "render/IVBBindTarget.h"

namespace primdata {

namespace {

// The pointers passed on may lead into a scratch vertex of the sending loop, so they hold only
// during the call.
struct TargetSink {
  IVBBindTarget& target;
  void color(const uint8_t* c) { target.color4ubv(c); }
  void normal(const float* n) { target.normal3fv(n); }
  void texCoord(const float* t) { target.texCoord2fv(t); }
  void edgeFlag(bool f) { target.edgeFlag(f); }
  void vertex(const float* p) { target.vertex3fv(p); }
};

}  // namespace

void IPrimitiveSource::emitVertices(const RenderContext*, uint64_t i, uint32_t format,
                                    IVBBindTarget& target) {
  TargetSink sink{target};
  sendPrimitiveVertices(*this, i, format, sink);
}

std::shared_ptr<IPrimitiveSource> IPrimitiveSource::transformed(const Transform4f& t) const {
  // The clone must share no vertex storage with this source, because transform changes it in
  // place.
  std::shared_ptr<IPrimitiveSource> copy = clone();
  copy->transform(t);
  return copy;
}

uint64_t IPrimitiveSource::vertexCount(uint64_t i) const {
  return verticesPerPrim(primType(i));
}

Vertex IPrimitiveSource::vertex(uint64_t i, uint64_t j) const {
  Vertex scratch;
  // Returning by value copies the record before scratch goes out of scope.
  return vertexRef(i, j, scratch);
}

void IPrimitiveSource::growBounds(themath::BoundingBox3<float>& box) const {
  const uint64_t count = primitiveCount();
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t n = vertexCount(i);
    for (uint64_t j = 0; j < n; ++j) {
      Vertex scratch;
      box.expand(vertexRef(i, j, scratch).position);
    }
  }
}

themath::BoundingBox3<float> IPrimitiveSource::getBounds() const {
  themath::BoundingBox3<float> box;
  // Without vertices the box stays as constructed.
  growBounds(box);
  return box;
}

void IPrimitiveSource::collectFaces(std::vector<themath::PolyFace3<double>>&) const {}

void IPrimitiveSource::collectSegments(std::vector<LineSeg<double>>&) const {}

void IPrimitiveSource::collectPoints(std::vector<themath::Scalar3<double>>&) const {}

void IPrimitiveSource::pickRay(const render::picking::ObjectPtr&,
                               const render::picking::PickRequest&) {}

bool IPrimitiveSource::pickHull(const render::picking::ObjectPtr&,
                                const render::picking::PickRequest&) {
  return false;
}

void IPrimitiveSource::pick(const render::picking::ObjectPtr& object,
                            const render::picking::PickRequest& request) {
  // The lambdas make virtual calls through this, so overriding pickRay or pickHull is enough; pick
  // itself can stay.
  render::picking::pickByMode(
      object, request, [this](const auto& o, const auto& r) { pickRay(o, r); },
      [this](const auto& o, const auto& r) { return pickHull(o, r); });
}

}  // namespace primdata
