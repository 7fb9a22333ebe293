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

#include "core/notify/HearsChanges.h"
#include "themath/BoundingBox3.h"
#include "themath/Box3.h"
#include "themath/ConvexHull3.h"
#include "themath/IntRect.h"
#include "themath/Matrix4x4.h"
#include "themath/Object3D.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

namespace gl {
class IGPUBuffer;
class RenderSurface;
}  // namespace gl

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
  using Vec2 = std::array<double, 2>;
  using Box = themath::BoundingBox3<double>;
  using Region = themath::ConvexHull3<double>;
  // Width and height in pixels; a zero means the viewport's.
  using FitSize = std::array<int32_t, 2>;

  // What begin answers: the surface and the camera it bound, or no camera
  // when nothing was begun. Releasing a scope that holds a camera ends it.
  // The scope keeps the camera alive while it holds it.
  class FrameScope {
   public:
    FrameScope() = default;
    FrameScope(gl::RenderSurface* surface, std::shared_ptr<Camera> camera)
        : surface_(surface), camera_(std::move(camera)) {}
    FrameScope(FrameScope&& other) noexcept;
    FrameScope& operator=(FrameScope&& other) noexcept;
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

    gl::RenderSurface* surface() const { return surface_; }
    Camera* camera() const { return camera_.get(); }
    // Ends the camera now (when the scope holds one) and empties the scope.
    void release();

   private:
    gl::RenderSurface* surface_ = nullptr;
    std::shared_ptr<Camera> camera_;
  };

  // A frame scope shared by whoever draws with the camera: the camera is
  // ended when the last holder lets go.
  struct Binding {
    explicit Binding(FrameScope frame) : scope(std::move(frame)) {}
    FrameScope scope;
  };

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
  // model transform and custom projection (the kinds add theirs), and
  // announces one change when anything differed: a follower's listeners hear
  // one notice per change of its leader. Not the linked camera or the
  // frustum. False, and nothing copied, from a camera of another kind.
  virtual bool copyFrom(const Camera& other);

  // What the kinds supply.
  // Sets near and far to enclose the box, with a margin in parts of its depth.
  virtual void fitClipRange(const Box& box, double margin) = 0;
  // NDC units per world unit across and up the view at the point (its w
  // scales the answer).
  virtual double horizontalScale(const Vec4& point) const = 0;
  virtual double verticalScale(const Vec4& point) const = 0;
  // The direction of the view ray through a point, not normalized.
  virtual Vec3 rayDirection(CameraSpace space, const Vec3& point) const = 0;
  // The depth of a point along the view.
  virtual double depthOf(CameraSpace space, const Vec3& point) const = 0;
  // The point of the view ray through rayPoint at the depth of depthPoint.
  virtual Vec3 pointAtDepth(const Vec3& depthPoint, const Vec3& rayPoint) const = 0;
  // Window depth (0 near, 1 far) of an eye distance.
  virtual double windowDepth(double eyeDistance) const = 0;
  double horizontalScaleValidated(const Vec4& point) const;
  double verticalScaleValidated(const Vec4& point) const;
  Vec3 pointAtDepthValidated(const Vec3& depthPoint, const Vec3& rayPoint) const;
  double windowDepthValidated(double eyeDistance) const;

  // Binds the camera for drawing on the surface, whose context is current:
  // loads P and MV into the fixed-function projection and model-view stacks
  // (pushed first; the matrix mode is left at GL_MODELVIEW) and writes the
  // transforms block into a uniform buffer of the surface's context group
  // (through the installed transforms sink, see TransformsBlock.h). A camera
  // begun already answers an empty scope and changes nothing.
  FrameScope begin(gl::RenderSurface& surface);
  // Pops the two matrices and puts the buffer back in the group's pool;
  // nothing when the camera is not begun.
  void end(gl::RenderSurface& surface);
  bool isBegun() const { return begunOn_ != nullptr; }
  // The uniform buffer of the transforms block while begun; null otherwise
  // (and when no sink is installed).
  const std::shared_ptr<gl::IGPUBuffer>& transformsBuffer() const { return transformsBuffer_; }

  // Places the camera to show the box, looking along direction with the
  // given up vector; size is the target's size in pixels (zeros: the
  // viewport's); sphere fits the box's bounding sphere. Zoom becomes 1 and
  // pan 0. A box without extent (a point, an empty or non-finite box) is
  // shown as a cube of side 2 about its centre (about the origin when
  // empty), so the eye never lands on the centre. Here only zoom and pan;
  // the kinds place the eye.
  virtual void fitToBox(const Vec3& direction, const Vec3& up, const Box& box, FitSize size,
                        bool sphere);
  // fitToBox looking down -z with y up.
  void resetView(const Box& box, FitSize size, bool sphere);
  // fitToBox keeping the current direction and up; a camera without a
  // usable direction (eye on the center, up along the view) fits as
  // resetView does.
  void refit(const Box& box, FitSize size, bool sphere);
  // A box ready for fitClipRange: an empty box becomes the cube -margin to
  // margin, and every axis thinner than 0.001 is widened by margin on both
  // sides.
  virtual Box padBox(const Box& box, double margin) const;

  virtual double minZoom() const { return 0; }
  virtual double maxZoom() const { return std::numeric_limits<double>::max(); }
  // The pan that puts the eye-space point (x, y, -near) at the centre of the
  // view. Announces nothing: the state is left as it was.
  Vec2 panForPoint(const Vec2& point);
  // Zooms by the factor and centres the view on the eye-space point
  // (zoomBy), or keeps the point where it is on the screen (zoomAbout). A
  // factor that is not finite and positive, or a zoom outside minZoom to
  // maxZoom, is refused: false, nothing changes and nothing is announced.
  bool zoomBy(double factor, const Vec2& point);
  bool zoomAbout(double factor, const Vec2& point);

  // The least and largest eye distance of the box's corners (model space),
  // from the cache.
  Vec2 depthRange(const Box& box) const;
  Vec2 depthRangeValidated(const Box& box) const;
  // Window depth of a model point, from the cache.
  double windowDepthOfPoint(const Vec3& point) const;
  // The length in the space of a window-space segment of that length at the
  // window depth, from the cache.
  double scaleAtDepth(double length, double depth, CameraSpace space) const;

  // The region in model space behind a window rectangle (centre, half width
  // and height): four side planes, and without open also the near and far
  // planes. From the cache.
  Region windowRectVolume(const Vec2& centre, double halfWidth, double halfHeight, bool open) const;
  Region windowRectVolumeFromCorners(const Vec2& a, const Vec2& b, bool open) const;
  Region windowSquareVolume(const Vec2& centre, double halfSize, bool open) const;

  void validate() const;
  void invalidate() const;
  // Recomputes the cached matrices and the frustum. When a matrix comes out
  // not finite (a projection without extent, say) the camera keeps the
  // matrices and frustum it had, and lastUpdateKept() answers true.
  virtual void update() const;
  bool lastUpdateKept() const { return lastUpdateKept_; }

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
  // null unlinks. A camera that checkHearing refuses is refused, and the
  // link stays as it was: one that is this one, or that follows this one
  // through its own links (a camera in a ring of links would copy itself on
  // every notice, without end), or one at the end of too deep a chain.
  HearingCheck setLinkedCamera(std::shared_ptr<Camera> camera);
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
  // Stores without announcing, for operations that announce once for
  // several fields.
  void assignFrame(const Vec3& eye, const Vec3& center, const Vec3& up);
  void assignZoomPan(double zoom, const Vec2& pan);
  void assignClipPlanes(double nearDistance, double farDistance);
  bool assignViewport(const IntRect& viewport);
  // The base state of copyFrom, stored without announcing; true when
  // anything differed.
  bool copyCameraState(const Camera& other);
  // The box fitToBox shows in place of a box without extent.
  static Box fittableBox(const Box& box);

 private:
  std::array<themath::Scalar3<double>, 8> frustumCorners() const;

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
  mutable bool lastUpdateKept_ = false;
  gl::RenderSurface* begunOn_ = nullptr;
  std::shared_ptr<gl::IGPUBuffer> transformsBuffer_;
};

}  // namespace camera
