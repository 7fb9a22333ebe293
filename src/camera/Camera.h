#pragma once

// The view and projection of the scene graph. A camera keeps an eye point, a
// point looked at, an up vector, the viewport, the near and far distances,
// zoom and pan, an optional model transform and an optional custom
// projection, and derives from them the matrices between five spaces and the
// frustum of its view volume. Those are recomputed lazily: every announced
// change marks the camera dirty, and validate() recomputes on the next use.
// The kinds of camera supply the projection.
//
// Matrices are row-major with points as column vectors on the right
// (p' = M p, divided by w). Every change is announced with the change code 0.

#include "themath/Box3.h"
#include "themath/IntRect.h"
#include "themath/Matrix4x4.h"
#include "themath/Object3D.h"

#include <array>
#include <cstdint>
#include <memory>

namespace camera {

enum CameraSpace : int32_t {
  WindowSpace = 0,  // surface pixels from the bottom-left corner; z 0 near to 1 far
  NdcSpace = 1,     // normalized device coordinates, -1..1 (z -1 near, +1 far)
  EyeSpace = 2,     // the eye at the origin looking down -z, y up
  WorldSpace = 3,
  ModelSpace = 4,  // world space carried through the inverse model transform
};

class Camera : public Object3D, public std::enable_shared_from_this<Camera> {
 public:
  using Matrix = themath::Matrix4x4<double>;
  using Vec3 = std::array<double, 3>;
  using Vec4 = std::array<double, 4>;

  // The change code of every notice: a general change.
  static constexpr uint32_t kChanged = 0;

  Camera();
  ~Camera() override;
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Grows the box by the frustum's bounds (validated first).
  void growBounds(themath::BoundingBox3<double>& box) const override;
  void growBoundsByFrustum(themath::BoundingBox3<double>& box) const;

  // The eye-to-NDC projection of the kind, or its inverse, without the
  // custom projection.
  virtual void projectionMatrix(bool inverse, Matrix& out) const = 0;
  // A new camera of the same kind with this one's state.
  virtual std::shared_ptr<Camera> clone() const = 0;
  // Copies eye, center, up, aspect, zoom and pan, viewport, near and far,
  // model transform and custom projection, announcing each change; not the
  // linked camera or the frustum.
  virtual bool copyFrom(const Camera& other);

  void validate() const;
  void invalidate() const;
  // Recomputes the cached matrices and the frustum.
  virtual void update() const;

  const Vec3& eye() const { return eye_; }
  const Vec3& center() const { return center_; }
  const Vec3& up() const { return up_; }
  void setEye(const Vec3& eye);
  void setCenter(const Vec3& center);
  void setUp(const Vec3& up);
  double nearDistance() const { return near_; }
  double farDistance() const { return far_; }
  double aspect() const { return aspect_; }
  double zoom() const { return zoom_; }
  const std::array<double, 2>& pan() const { return pan_; }

  const IntRect& viewport() const { return viewport_; }
  // Stores the viewport and its aspect (width / height). A rectangle without
  // area (a surface not laid out yet) is refused: false, and the camera keeps
  // its viewport, so no infinite aspect or NaN matrix comes of it. The same
  // rectangle again announces nothing; a new one of the same aspect one
  // change; a new aspect two.
  bool setViewport(const IntRect& viewport);
  // Announces one change unless both equal the stored ones.
  void setClipPlanes(double nearDistance, double farDistance);
  // Stores both and announces one change.
  void setZoomPan(double zoom, const std::array<double, 2>& pan);

  // Model to world and world to model; either may be null. A missing
  // inverse is computed. A matrix that must be inverted (the given ones, for
  // their normal matrices, and m for a missing inverse) and is singular is
  // refused: false, nothing changes and nothing is announced.
  bool setModelTransform(const Matrix* modelToWorld, const Matrix* worldToModel);
  const Matrix* modelTransform() const { return modelTransform_.get(); }
  const Matrix* modelNormalMatrix() const { return modelNormalMatrix_.get(); }
  const Matrix* inverseModelTransform() const { return inverseModelTransform_.get(); }
  const Matrix* inverseModelNormalMatrix() const { return inverseModelNormalMatrix_.get(); }
  // A projection applied after the kind's; a missing inverse is computed. A
  // singular projection without an inverse is refused like a singular model
  // transform.
  bool setCustomProjection(const Matrix* projection, const Matrix* inverse);
  const Matrix* customProjection() const { return customProjection_.get(); }
  const Matrix* inverseCustomProjection() const { return inverseCustomProjection_.get(); }

  // The frustum in model space; null until validated after a change.
  const themath::Box3<double>* frustum() const { return frustum_.get(); }
  const themath::Box3<double>* frustumValidated() const;

  // The cached matrices (validated or not).
  const Matrix& modelToNdcMatrix() const { return cache_[6]; }
  const Matrix& modelToNdcMatrixValidated() const;
  const Matrix& ndcToModelMatrix() const { return cache_[7]; }
  const Matrix& ndcToModelMatrixValidated() const;
  // The cached matrix of the one step from a space towards another.
  const Matrix& stepMatrixCached(CameraSpace from, CameraSpace to) const;
  const Matrix& stepMatrixCachedValidated(CameraSpace from, CameraSpace to) const;
  // The matrix from one space to another, from the cache.
  Matrix getMatrix(CameraSpace from, CameraSpace to) const;
  void matrixBetween(CameraSpace from, CameraSpace to, Matrix& out) const;
  // The matrix from one space to another, computed from the state.
  void composeMatrix(CameraSpace from, CameraSpace to, Matrix& out) const;
  // The matrix of one step: forward from s to s + 1, else from s to s - 1.
  void stepMatrix(CameraSpace space, bool forward, Matrix& out) const;
  // One step applied to a homogeneous vector, from the cache.
  void stepTransform(Vec4& out, CameraSpace space, bool forward, const Vec4& in) const;
  // A homogeneous vector carried between spaces, from the cache.
  Vec4 transformHomogeneous(const Vec4& v, CameraSpace from, CameraSpace to) const;
  // A point carried between spaces (w = 1 in, divided by w out).
  Vec3 transformPoint(const Vec3& p, CameraSpace from, CameraSpace to) const;

  // Right, up and backward unit vectors in world space.
  std::array<double, 9> viewAxes() const;
  // center - eye, up and their cross product, not normalized, carried by the
  // inverse model normal matrix unless the space is world space.
  Vec3 viewDirection(CameraSpace space) const;
  Vec3 upDirection(CameraSpace space) const;
  Vec3 rightDirection(CameraSpace space) const;
  Vec3 eyePositionIn(CameraSpace space) const;
  // The eye in model space.
  virtual Vec3 eyePosition() const;
  // The eye-space z of a world point.
  double eyeZ(const Vec3& worldPoint) const;

  // Follows another camera: copies its state now and on each of its changes;
  // null unlinks. A camera that is this one, or that follows this one
  // through its own links, is refused: false, and the link stays as it was
  // (a camera in a ring of links would copy itself on every notice, without
  // end).
  bool setLinkedCamera(std::shared_ptr<Camera> camera);
  const std::shared_ptr<Camera>& linkedCamera() const { return linkedCamera_; }

  using Object3D::modified;
  // Invalidates first, then tells the listeners.
  void modified(uint32_t kind) override;
  // The listener side: a change of the linked camera is copied.
  void modified(Modifiable* source, uint32_t kind) override {
    onLinkedCameraModified(source, kind);
  }
  void onLinkedCameraModified(Modifiable* source, uint32_t kind);

 protected:
  // For the kinds' own copies: store the aspect and announce it.
  void setAspect(double aspect);

 private:
  Vec3 eye_{0, 0, 0};
  Vec3 center_{0, 0, 0};
  Vec3 up_{0, 0, 0};
  double near_ = 1;
  double far_ = 100;
  double aspect_ = 1;
  double zoom_ = 1;
  std::array<double, 2> pan_{0, 0};
  IntRect viewport_{0, 0, 1, 1};
  std::unique_ptr<Matrix> customProjection_;
  std::unique_ptr<Matrix> inverseCustomProjection_;
  std::unique_ptr<Matrix> modelTransform_;
  std::unique_ptr<Matrix> modelNormalMatrix_;
  std::unique_ptr<Matrix> inverseModelTransform_;
  std::unique_ptr<Matrix> inverseModelNormalMatrix_;
  // 0 world->eye, 1 eye->world, 2 eye->NDC, 3 NDC->eye, 4 NDC->window,
  // 5 window->NDC, 6 model->NDC, 7 NDC->model, 8 model->eye, 9 eye->model.
  mutable std::array<Matrix, 10> cache_;
  mutable bool dirty_ = true;
  mutable std::unique_ptr<themath::Box3<double>> frustum_;
  std::shared_ptr<Camera> linkedCamera_;
};

}  // namespace camera
