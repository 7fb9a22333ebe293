#include "scene/GenericActor.h"

#include "primitives/PrimAttrSetBuf.h"

#include <cmath>

namespace scene {

// The actor is made of the primitives folder's vertices, sets and collections.
using namespace primitives;
namespace picking = render::picking;

namespace {

constexpr uint32_t kAppearanceChanged = 0;
constexpr uint32_t kGeometryChanged = 1;

// Colour channels become bytes by truncation toward zero.
uint8_t channel(float value) {
  return static_cast<uint8_t>(static_cast<int>(value * 255.0f));
}

Vertex vertex(const GenericActor::Colour& colour, const GenericActor::Point& p,
              const themath::Scalar3<float>& normal) {
  Vertex v;
  v.r = channel(colour[0]);
  v.g = channel(colour[1]);
  v.b = channel(colour[2]);
  v.a = channel(colour[3]);
  v.normal = normal;
  v.position = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  v.edgeFlag = true;
  return v;
}

// The normalised sum of the fan's cross products; unchanged when its length is 0.
template <size_t N>
themath::Scalar3<float> faceNormal(const std::array<const GenericActor::Point*, N>& corners) {
  double n[3] = {0, 0, 0};
  const GenericActor::Point& o = *corners[0];
  for (size_t i = 1; i + 1 < N; ++i) {
    const GenericActor::Point& a = *corners[i];
    const GenericActor::Point& b = *corners[i + 1];
    double u[3] = {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
    double w[3] = {b[0] - o[0], b[1] - o[1], b[2] - o[2]};
    n[0] += u[1] * w[2] - u[2] * w[1];
    n[1] += u[2] * w[0] - u[0] * w[2];
    n[2] += u[0] * w[1] - u[1] * w[0];
  }
  double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > 0) {
    for (double& c : n) c /= length;
  }
  return {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
}

}  // namespace

GenericActor::GenericActor(bool facesFirst) : facesFirst_(facesFirst) {
  clear();
}

GenericActor::~GenericActor() = default;

void GenericActor::clear() {
  for (auto& collection : collections_) collection = std::make_unique<PrimitiveCollection>();
}

PrimAttrSetRef GenericActor::setFor(bool face, bool opaque) const {
  PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  set.beginEdit();
  set.set(makeAttr(PrimAttrSetBuf::SurfaceKey, face && facesFirst_));
  set.set(makeAttr(PrimAttrSetBuf::OpaqueKey, opaque));
  set.endEdit();
  return set;
}

PrimitiveCollection& GenericActor::collectionFor(bool face, const Colour& colour) {
  if (!(colour[3] >= 1.0f)) return *collections_[2];
  return *collections_[face && facesFirst_ ? 0 : 1];
}

void GenericActor::addPoint(const Colour& colour, const Point& p) {
  bool opaque = colour[3] >= 1.0f;
  collectionFor(false, colour).addPoint(setFor(false, opaque), vertex(colour, p, {}));
}

void GenericActor::addLine(const Colour& colour, const Point& p, const Point& q) {
  bool opaque = colour[3] >= 1.0f;
  collectionFor(false, colour)
      .addLine(setFor(false, opaque), vertex(colour, p, {}), vertex(colour, q, {}));
}

void GenericActor::addTriangle(const Colour& colour, const Point& a, const Point& b,
                               const Point& c) {
  bool opaque = colour[3] >= 1.0f;
  themath::Scalar3<float> n = faceNormal<3>({&a, &b, &c});
  collectionFor(true, colour)
      .addTriangle(setFor(true, opaque), vertex(colour, a, n), vertex(colour, b, n),
                   vertex(colour, c, n));
}

void GenericActor::addQuad(const Colour& colour, const Point& a, const Point& b, const Point& c,
                           const Point& d) {
  bool opaque = colour[3] >= 1.0f;
  themath::Scalar3<float> n = faceNormal<4>({&a, &b, &c, &d});
  collectionFor(true, colour)
      .addQuad(setFor(true, opaque), vertex(colour, a, n), vertex(colour, b, n),
               vertex(colour, c, n), vertex(colour, d, n));
}

void GenericActor::updateBounds() {
  themath::BoundingBox3<float> box;
  for (const auto& collection : collections_) collection->expandBounds(box);
  // Without primitives the bounds are the float empty box (FLT_MAX minima, -FLT_MAX maxima).
  bounds_.minX = box.minX;
  bounds_.minY = box.minY;
  bounds_.minZ = box.minZ;
  bounds_.maxX = box.maxX;
  bounds_.maxY = box.maxY;
  bounds_.maxZ = box.maxZ;
  modified(kGeometryChanged);
}

void GenericActor::setLineStipple(int32_t factor, int32_t pattern) {
  stippleFactor_ = factor;
  stipplePattern_ = pattern;
  modified(kAppearanceChanged);
}

void GenericActor::setLineWidth(double width) {
  lineWidth_ = width;
  modified(kAppearanceChanged);
}

void GenericActor::setPointSize(double size) {
  pointSize_ = size;
  modified(kAppearanceChanged);
}

void GenericActor::setWireframe(bool outline) {
  if (outline == outline_) return;
  outline_ = outline;
  modified(kAppearanceChanged);
}

void GenericActor::growBounds(themath::BoundingBox3<double>& box) const {
  // An actor without primitives has nothing to add.
  if (bounds_.isValid()) box.expandBox(bounds_);
}

void GenericActor::pick(const picking::PickRequest& request) {
  const picking::ObjectPtr self = std::static_pointer_cast<Object3D>(shared_from_this());
  if (!isVisible() || !request.objectFilter(self)) return;
  switch (request.mode) {
    case picking::PickRequest::RayPick:
      for (auto& collection : collections_) collection->pickRay(self, request);
      break;
    case picking::PickRequest::VolumePick:
      for (auto& collection : collections_) {
        if (collection->pickHull(self, request)) {
          request.objectCallback(self);
          break;
        }
      }
      break;
    case picking::PickRequest::EveryObject:
      request.objectCallback(self);
      break;
    default:
      break;
  }
}

}  // namespace scene
