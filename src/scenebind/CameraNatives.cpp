#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "bridge/TypedDispatch.h"
#include "core/util/Runtime.h"
#include "scenebind/SceneClasses.h"

// The cameras as Java drives them: frame vectors, a model transform, conversions between the
// camera's spaces (0 window, 1 normalized device, 2 eye, 3 world, 4 model), fitting, a linked
// camera, clip range, zoom and pan. Conversions validate the camera first, so that they see every
// change made since the last frame; getters read the stored values as they are.

namespace scenebind {

namespace CameraNatives {
namespace {

using camera::Camera;
using camera::CameraSpace;
using M = wire::MethodsOf<Camera>;
using D2 = std::array<double, 2>;
using D3 = Camera::Vec3;
using D4 = Camera::Vec4;
using Matrix = Camera::Matrix;

Camera::Box boxOf(const std::array<double, 6>& b) {
  return {b[0], b[1], b[2], b[3], b[4], b[5]};
}

// Eye, centre and up, each announced on its own, in that order.
void setFrame(Camera& camera, const D3& eye, const D3& centre, const D3& up) {
  camera.setEye(eye);
  camera.setCenter(centre);
  camera.setUp(up);
}
std::tuple<D3, D3, D3> getFrame(Camera& camera) {
  return {camera.eye(), camera.center(), camera.up()};
}
void setFramePoint0(Camera& camera, const D3& eye) {
  camera.setEye(eye);
}
void setFramePoint1(Camera& camera, const D3& centre) {
  camera.setCenter(centre);
}
void setFramePoint2(Camera& camera, const D3& up) {
  camera.setUp(up);
}

// The matrix and its inverse; none removes the transform.
void setMatrixOverride(Camera& camera, const std::optional<std::tuple<Matrix, Matrix>>& transform) {
  if (!transform) {
    camera.setModelTransform(nullptr, nullptr);
    return;
  }
  camera.setModelTransform(&std::get<0>(*transform), &std::get<1>(*transform));
}
// The model matrix, not its inverse; none without a transform.
std::optional<Matrix> getMatrixOverride(Camera& camera) {
  const Matrix* matrix = camera.modelTransform();
  if (matrix == nullptr) return std::nullopt;
  return *matrix;
}

template <CameraSpace From, CameraSpace To>
D4 carryVector(Camera& camera, const D4& v) {
  camera.validate();
  return camera.transformHomogeneous(v, From, To);
}
// The vector carried, then divided by its w: a w of 0 gives non-finite values.
template <CameraSpace From, CameraSpace To>
D3 projectVector(Camera& camera, const D4& v) {
  camera.validate();
  const D4 r = camera.transformHomogeneous(v, From, To);
  return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}
template <CameraSpace From, CameraSpace To>
D3 carryPoint(Camera& camera, const D3& p) {
  camera.validate();
  return camera.transformPoint(p, From, To);
}

// Looks along -z with +y up and fits the box into the camera's own viewport.
void fitToBox(Camera& camera, const std::array<double, 6>& box) {
  camera.resetView(boxOf(box), {0, 0}, false);
}

CameraSpace spaceOf(int32_t space) {
  if (space < camera::WindowSpace || space > camera::ModelSpace) {
    throw std::out_of_range("No camera space has the number " + std::to_string(space));
  }
  return static_cast<CameraSpace>(space);
}
// The matrix between two spaces; the identity for equal ones.
Matrix getTransformMatrix(Camera& camera, int32_t from, int32_t to) {
  const CameraSpace a = spaceOf(from);
  const CameraSpace b = spaceOf(to);
  camera.validate();
  Matrix out;
  camera.matrixBetween(a, b, out);
  return out;
}

// Key 0, or one that names no camera, unlinks. A camera that would follow itself, directly or
// round a ring of links, is refused: the copies would notify each other without end. So is one
// at the end of too deep a chain of links.
void setLinkedCamera(Camera& camera, wire::ObjectKey key) {
  std::shared_ptr<Camera> leader = header()->get(key.key);
  requireLink(camera.setLinkedCamera(leader),
              "A camera cannot follow camera " + std::to_string(key.key),
              "A camera cannot follow camera " + std::to_string(key.key) +
                  ", which is the camera itself or follows it through its links");
}

void setClipRange(Camera& camera, double nearDistance, double farDistance) {
  camera.setClipPlanes(nearDistance, farDistance);
}
std::tuple<double, double> getClipRange(Camera& camera) {
  return {camera.nearDistance(), camera.farDistance()};
}
// A factor the camera refuses (a zoom beyond its limits) changes nothing.
void zoomToPoint(Camera& camera, double factor, const D2& point) {
  camera.zoomBy(factor, point);
}
void zoomAboutPoint(Camera& camera, double factor, const D2& point) {
  camera.zoomAbout(factor, point);
}
void setZoom(Camera& camera, double zoom, const D2& pan) {
  camera.setZoomPan(zoom, pan);
}
std::tuple<double, double, double> getZoom(Camera& camera) {
  return {camera.zoom(), camera.pan()[0], camera.pan()[1]};
}
// An empty box (a maximum below its minimum) gives the kind's default range.
void fitClipRangeToBox(Camera& camera, const std::array<double, 6>& box, double margin) {
  camera.fitClipRange(boxOf(box), margin);
}

using camera::EyeSpace;
using camera::NdcSpace;
using camera::WindowSpace;
using camera::WorldSpace;

const Header::MethodEntry methods[] = {
    M::method<"setFrame", "([3D[3D[3D)V", &setFrame>(),
    M::method<"getFrame", "()[3D[3D[3D", &getFrame>(),
    M::method<"setFramePoint0", "([3D)V", &setFramePoint0>(),
    M::method<"setFramePoint1", "([3D)V", &setFramePoint1>(),
    M::method<"setFramePoint2", "([3D)V", &setFramePoint2>(),
    M::method<"setMatrixOverride", "(?{[16D[16D})V", &setMatrixOverride>(),
    M::method<"getMatrixOverride", "()?[16D", &getMatrixOverride>(),
    M::method<"transform4From3To1", "([4D)[4D", &carryVector<WorldSpace, NdcSpace>>(),
    M::method<"transform4From1To3", "([4D)[4D", &carryVector<NdcSpace, WorldSpace>>(),
    M::method<"projectFrom3To0", "([4D)[3D", &projectVector<WorldSpace, WindowSpace>>(),
    M::method<"transform3From0To3", "([3D)[3D", &carryPoint<WindowSpace, WorldSpace>>(),
    M::method<"projectFrom1To0", "([4D)[3D", &projectVector<NdcSpace, WindowSpace>>(),
    M::method<"transform3From0To1", "([3D)[3D", &carryPoint<WindowSpace, NdcSpace>>(),
    M::method<"transform4From3To2", "([4D)[4D", &carryVector<WorldSpace, EyeSpace>>(),
    M::method<"transform3From0To2", "([3D)[3D", &carryPoint<WindowSpace, EyeSpace>>(),
    M::method<"fitToBox", "([6D)V", &fitToBox>(),
    M::method<"getTransformMatrix", "(II)[16D", &getTransformMatrix>(),
    M::method<"setLinkedCamera", "(K)V", &setLinkedCamera>(),
    M::method<"setClipRange", "(DD)V", &setClipRange>(),
    M::method<"getClipRange", "()DD", &getClipRange>(),
    M::method<"zoomToPoint", "(D[2D)V", &zoomToPoint>(),
    M::method<"zoomAboutPoint", "(D[2D)V", &zoomAboutPoint>(),
    M::method<"setZoom", "(D[2D)V", &setZoom>(),
    M::method<"getZoom", "()DDD", &getZoom>(),
    M::method<"fitClipRangeToBox", "([6DD)V", &fitClipRangeToBox>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(rootForwarder<camera::Camera>(), RootNativeRefMgr<camera::Camera>::instance(),
                      "quenvale.scene3d.nativebuffered.Camera", methods);
  });
}

}  // namespace CameraNatives

namespace OrthoCameraNatives {
namespace {

using camera::OrthoCamera;
using M = wire::MethodsOf<OrthoCamera>;

// The extent is the view's height.
void setHeight(OrthoCamera& camera, double extent) {
  camera.setViewHeight(extent, true);
}
double getHeight(OrthoCamera& camera) {
  return camera.viewHeight();
}

const Header::MethodEntry methods[] = {
    M::method<"setHeight", "(D)V", &setHeight>(),
    M::method<"getHeight", "()D", &getHeight>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<camera::OrthoCamera>(&CameraNatives::header),
                      InheritedNativeRefMgr<camera::OrthoCamera, camera::Camera>::make(
                          CameraNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.OrthoCamera", methods);
  });
}

}  // namespace OrthoCameraNatives

namespace PerspectiveCameraNatives {
namespace {

using camera::PerspectiveCamera;
using M = wire::MethodsOf<PerspectiveCamera>;

// The angle, in radians, spans the view's height.
void setFieldOfView(PerspectiveCamera& camera, double angle) {
  camera.setFieldOfView(angle, true);
}
double getFieldOfView(PerspectiveCamera& camera) {
  return camera.viewAngle();
}

const Header::MethodEntry methods[] = {
    M::method<"setFieldOfView", "(D)V", &setFieldOfView>(),
    M::method<"getFieldOfView", "()D", &getFieldOfView>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<camera::PerspectiveCamera>(&CameraNatives::header),
                      InheritedNativeRefMgr<camera::PerspectiveCamera, camera::Camera>::make(
                          CameraNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.PerspectiveCamera", methods);
  });
}

}  // namespace PerspectiveCameraNatives

}  // namespace scenebind
