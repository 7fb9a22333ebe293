/*
 * Turns the camera's stored view, projection and model state into cached matrices between five
 * ordered spaces, and carries points and vectors through them. Setters store a value and call
 * modified(), which marks the cache stale before listeners hear of it; validate() then rebuilds it
 * through update(), which multiplies single steps from stepMatrix(). Plain readers such as
 * getMatrix() and transformPoint() use the cache as it stands, so call validate() or a Validated
 * variant after a change. Model transforms and the viewport are also read live from the state. A
 * linked camera feeds its state in through copyFrom(), which announces the change onward to this
 * camera's own listeners.
 */
#include "camera/Camera.h"

#include "camera/detail/VecOps.h"

#include <cmath>
#include <utility>

namespace camera {

using detail::cross;
using detail::dot;
using detail::normalize;
using detail::sub;

namespace {

using Matrix = Camera::Matrix;
using Vec3 = Camera::Vec3;
using Vec4 = Camera::Vec4;

// Shared because stepMatrixCached() returns references: a step without a matrix of its own needs
// an identity that outlives the call.
const Matrix kIdentity = themath::identity4x4<double>();

// Uses only the upper-left 3x3, so a translation has no effect, whether it sits in the last column
// or, in a transposed matrix, in the bottom row.
Vec3 applyLinear(const Matrix& m, const Vec3& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[4] * v[0] + m[5] * v[1] + m[6] * v[2],
          m[8] * v[0] + m[9] * v[1] + m[10] * v[2]};
}

// The unit right, up and forward vectors of the view. The up vector as set
// need not be square to the view: its part along the view is removed, so that
// the basis is orthonormal and world->eye and eye->world are inverses for any
// up not along the view. An up already square to the view is only normalised.
struct ViewBasis {
  Vec3 right, up, forward;
};

ViewBasis viewBasis(const Vec3& eye, const Vec3& center, const Vec3& up) {
  const Vec3 d = sub(center, eye);
  const Vec3 forward = normalize(d);
  // Length of the part of up that lies along the view. With forward (0,0,-1) and up (0,1,1) it is
  // -1, and subtracting -1 * forward leaves (0,1,0).
  const double along = dot(up, forward);
  const Vec3 square{up[0] - along * forward[0], up[1] - along * forward[1],
                    up[2] - along * forward[2]};
  // The right vector can use the raw d and up: the part of up along d adds nothing to the cross
  // product, and the length of d is normalised away. With up along the view both the cross product
  // and square are zero vectors, which have no direction to normalise.
  return {normalize(cross(d, up)), normalize(square), forward};
}

// Carries a point with w = 1 and divides by the resulting w, as a projective matrix such as NDC to
// model needs. A w of 0 gives components that are not finite.
Vec3 applyPoint(const Matrix& m, const Vec3& p) {
  const Vec4 h = themath::apply4x4(m, Vec4{p[0], p[1], p[2], 1});
  return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// A copy of m with its inverse transpose; false when m is singular.
bool withNormalMatrix(const Matrix& m, std::unique_ptr<Matrix>& copy,
                      std::unique_ptr<Matrix>& normal) {
  // Works on a local copy so that both outputs stay untouched when the matrix turns out singular.
  Matrix n = m;
  if (!themath::inverseTranspose4x4(n)) return false;
  copy = std::make_unique<Matrix>(m);
  normal = std::make_unique<Matrix>(n);
  return true;
}

}  // namespace

Camera::Camera() {
  // Gives readers usable matrices before the first successful update. If the first update is
  // refused, the frustum is built from these identities and is the cube from -1 to 1.
  cache_.fill(kIdentity);
}

Camera::~Camera() {
  // The shared pointer keeps the leader alive up to here, but the leader may outlive this camera,
  // and its listener list must not keep a pointer to a destroyed one.
  if (linkedCamera_) linkedCamera_->removeListener(this);
}

void Camera::growBounds(themath::BoundingBox3<double>& box) const {
  validate();
  growBoundsByFrustum(box);
}

// Does not validate: after a change frustum_ is null until the next update, and the box is then
// left as it was.
void Camera::growBoundsByFrustum(themath::BoundingBox3<double>& box) const {
  if (frustum_) frustum_->growBounds(box);
}

void Camera::validate() const {
  if (!dirty_) return;
  // Cleared before update() so that a nested validate() returns at once instead of recursing. It
  // also stays cleared when update() refuses the state, so a bad state is tried once per change
  // and not on every read.
  dirty_ = false;
  update();
}

void Camera::invalidate() const {
  // Dropping the frustum makes frustum() answer null instead of an outdated volume. The matrices
  // in cache_ stay, because update() falls back on them.
  frustum_.reset();
  dirty_ = true;
}

void Camera::modified(uint32_t kind) {
  // Must come before the notice: a listener that asks for a validated matrix while being told
  // would otherwise get the old one.
  invalidate();
  Object3D::modified(kind);
}

void Camera::update() const {
  // Built in a local array so that cache_ is replaced as a whole or not at all.
  std::array<Matrix, 10> cache;
  composeMatrix(WorldSpace, EyeSpace, cache[0]);
  composeMatrix(EyeSpace, WorldSpace, cache[1]);
  composeMatrix(EyeSpace, NdcSpace, cache[2]);
  composeMatrix(NdcSpace, EyeSpace, cache[3]);
  composeMatrix(NdcSpace, WindowSpace, cache[4]);
  composeMatrix(WindowSpace, NdcSpace, cache[5]);
  composeMatrix(ModelSpace, EyeSpace, cache[8]);
  composeMatrix(EyeSpace, ModelSpace, cache[9]);
  // Points stand on the right, so the first step is the rightmost factor: model to eye, then eye
  // to NDC. The inverse on the next line runs the other way, NDC to eye, then eye to model.
  cache[6] = themath::multiply4x4(cache[2], cache[8]);
  cache[7] = themath::multiply4x4(cache[9], cache[3]);
  // A state without a view (a zero direction, a projection without extent)
  // would fill the cache with NaNs and infinities that every reader passes
  // on; the camera draws with what it had instead.
  for (const Matrix& m : cache) {
    for (double v : m) {
      if (!std::isfinite(v)) {
        lastUpdateKept_ = true;
        // invalidate() has dropped the frustum, so it is rebuilt from the kept cache_ and stays in
        // step with the kept matrices.
        if (!frustum_) frustum_ = std::make_unique<themath::Box3<double>>(frustumCorners());
        return;
      }
    }
  }
  lastUpdateKept_ = false;
  cache_ = cache;
  // Has to follow the assignment of cache_, since frustumCorners() reads the NDC-to-model matrix
  // from there.
  frustum_ = std::make_unique<themath::Box3<double>>(frustumCorners());
}

std::array<themath::Scalar3<double>, 8> Camera::frustumCorners() const {
  // Near face first, then far, both in the order top left, bottom left, bottom right, top right.
  // Corners k and k + 4 therefore lie on the same side edge of the frustum.
  static constexpr double kCube[8][3] = {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1},
                                         {-1, 1, 1},  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1}};
  std::array<themath::Scalar3<double>, 8> corners;
  for (int k = 0; k < 8; ++k) {
    const Vec3 p = applyPoint(cache_[7], {kCube[k][0], kCube[k][1], kCube[k][2]});
    corners[k] = {p[0], p[1], p[2]};
  }
  return corners;
}

const themath::Box3<double>* Camera::frustumValidated() const {
  validate();
  return frustum_.get();
}

const Matrix& Camera::modelToNdcMatrixValidated() const {
  validate();
  return cache_[6];
}

const Matrix& Camera::ndcToModelMatrixValidated() const {
  validate();
  return cache_[7];
}

// Announces even when the value is unchanged, as do setCenter() and setUp(); only some setters,
// such as setClipPlanes(), compare first.
void Camera::setEye(const Vec3& eye) {
  eye_ = eye;
  modified(kChanged);
}

void Camera::setCenter(const Vec3& center) {
  center_ = center;
  modified(kChanged);
}

void Camera::setUp(const Vec3& up) {
  up_ = up;
  modified(kChanged);
}

void Camera::setAspect(double aspect) {
  aspect_ = aspect;
  modified(kChanged);
}

bool Camera::setViewport(const IntRect& viewport) {
  // Tested before the area check, so repeating the stored rectangle answers true without a notice.
  if (viewport == viewport_) return true;
  if (viewport.width <= 0 || viewport.height <= 0) return false;
  viewport_ = viewport;
  // Converted before dividing, since integer division would turn 800 / 600 into 1. Going from
  // 800x600 to 1024x768 keeps the aspect at 4/3 and so skips setAspect() and its extra notice.
  const double aspect = double(viewport.width) / double(viewport.height);
  // The viewport is already stored here, so listeners to this first notice see the new rectangle
  // together with the new aspect.
  if (aspect != aspect_) setAspect(aspect);
  modified(kChanged);
  return true;
}

// Like the other assign methods, neither announces nor marks the cache stale: the caller must call
// modified() once all its fields are stored, or the matrices keep describing the old state.
bool Camera::assignViewport(const IntRect& viewport) {
  if (viewport.width <= 0 || viewport.height <= 0) return false;
  viewport_ = viewport;
  aspect_ = double(viewport.width) / double(viewport.height);
  return true;
}

void Camera::assignFrame(const Vec3& eye, const Vec3& center, const Vec3& up) {
  eye_ = eye;
  center_ = center;
  up_ = up;
}

void Camera::assignZoomPan(double zoom, const Vec2& pan) {
  zoom_ = zoom;
  pan_ = pan;
}

void Camera::assignClipPlanes(double nearDistance, double farDistance) {
  near_ = nearDistance;
  far_ = farDistance;
}

void Camera::setClipPlanes(double nearDistance, double farDistance) {
  if (nearDistance == near_ && farDistance == far_) return;
  near_ = nearDistance;
  far_ = farDistance;
  modified(kChanged);
}

void Camera::setZoomPan(double zoom, const std::array<double, 2>& pan) {
  zoom_ = zoom;
  pan_ = pan;
  modified(kChanged);
}

bool Camera::setModelTransform(const Matrix* modelToWorld, const Matrix* worldToModel) {
  // Everything is prepared in locals and moved into the members only after the last possible
  // refusal, so a false answer leaves the old transforms whole. With both arguments null the
  // locals stay empty and the moves clear the model transform.
  std::unique_ptr<Matrix> model, modelNormal, inverse, inverseNormal;
  if (modelToWorld && !withNormalMatrix(*modelToWorld, model, modelNormal)) return false;
  if (worldToModel) {
    if (!withNormalMatrix(*worldToModel, inverse, inverseNormal)) return false;
  } else if (modelToWorld) {
    // The inverse of the model transform, and its inverse transpose, which is
    // the model transform transposed.
    inverse = std::make_unique<Matrix>(*modelToWorld);
    themath::invert4x4(*inverse);  // cannot fail: the normal matrix was made
    inverseNormal = std::make_unique<Matrix>(themath::transpose4x4(*modelToWorld));
  }
  modelTransform_ = std::move(model);
  modelNormalMatrix_ = std::move(modelNormal);
  inverseModelTransform_ = std::move(inverse);
  inverseModelNormalMatrix_ = std::move(inverseNormal);
  modified(kChanged);
  return true;
}

// Passing null for both removes the custom projection. An inverse that is given is stored as it
// is, without being compared with the projection, so the caller has to supply a matching pair.
bool Camera::setCustomProjection(const Matrix* projection, const Matrix* inverse) {
  std::unique_ptr<Matrix> copy, inverseCopy;
  if (projection) copy = std::make_unique<Matrix>(*projection);
  if (inverse) {
    inverseCopy = std::make_unique<Matrix>(*inverse);
  } else if (projection) {
    inverseCopy = std::make_unique<Matrix>(*projection);
    if (!themath::invert4x4(*inverseCopy)) return false;
  }
  customProjection_ = std::move(copy);
  inverseCustomProjection_ = std::move(inverseCopy);
  modified(kChanged);
  return true;
}

// Computes from the stored state and never from cache_, which is what lets update() build the
// cache through it. Forward means towards ModelSpace, the higher enum value.
void Camera::stepMatrix(CameraSpace space, bool forward, Matrix& out) const {
  const double vx = viewport_.x, vy = viewport_.y;
  const double vw = viewport_.width, vh = viewport_.height;
  const ViewBasis basis = viewBasis(eye_, center_, up_);
  const Vec3 &r = basis.right, &u = basis.up, &d = basis.forward;
  if (forward) {
    switch (space) {
      case WindowSpace:
        // Maps the viewport to -1..1 and depth 0..1 to -1..1. With vx = 100 and vw = 800, window x
        // 500 gives 1.25 - 0.25 - 1 = 0, the middle.
        out = {2 / vw, 0, 0, -2 * vx / vw - 1, 0, 2 / vh, 0, -2 * vy / vh - 1, 0, 0, 2, -1, 0,
               0,      0, 1};
        return;
      case NdcSpace:
        projectionMatrix(true, out);
        // The custom projection is applied last on the way to NDC, so its inverse has to be undone
        // first on the way back and stands on the right.
        if (inverseCustomProjection_) out = themath::multiply4x4(out, *inverseCustomProjection_);
        return;
      case EyeSpace:
        // Eye to world: the columns are the basis vectors and the eye position. The third column
        // is minus forward because the eye looks down -z.
        out = {r[0], u[0], -d[0], eye_[0], r[1], u[1], -d[1], eye_[1],
               r[2], u[2], -d[2], eye_[2], 0,    0,    0,     1};
        return;
      case WorldSpace:
        out = inverseModelTransform_ ? *inverseModelTransform_ : kIdentity;
        return;
      default:
        break;
    }
  } else {
    switch (space) {
      case NdcSpace:
        out = {vw / 2, 0, 0, vw / 2 + vx, 0, vh / 2, 0, vh / 2 + vy, 0, 0, 0.5, 0.5, 0, 0, 0, 1};
        return;
      case EyeSpace: {
        Matrix projection;
        projectionMatrix(false, projection);
        out = customProjection_ ? themath::multiply4x4(*customProjection_, projection) : projection;
        return;
      }
      case WorldSpace:
        // Inverts the orthonormal basis by transposing it, with the eye projected onto each axis
        // as the translation. For an eye at (0,0,5) looking at the origin, d is (0,0,-1), so the
        // last entry of the z row is -5 and the origin lands at eye z -5.
        out = {r[0],  r[1],  r[2],  -dot(r, eye_), u[0], u[1], u[2], -dot(u, eye_),
               -d[0], -d[1], -d[2], dot(d, eye_),  0,    0,    0,    1};
        return;
      case ModelSpace:
        out = modelTransform_ ? *modelTransform_ : kIdentity;
        return;
      default:
        break;
    }
  }
  // Reached by the steps that lead out of the range, back from WindowSpace and forward from
  // ModelSpace.
  out = kIdentity;
}

void Camera::composeMatrix(CameraSpace from, CameraSpace to, Matrix& out) const {
  if (from == to) {
    out = kIdentity;
    return;
  }
  Matrix step;
  if (from < to) {
    // Starts with the step that is applied last and appends earlier ones on the right. Window to
    // eye gives step(Ndc) * step(Window). This relies on the space values being consecutive and in
    // order.
    stepMatrix(CameraSpace(to - 1), true, out);
    for (int s = to - 2; s >= from; --s) {
      stepMatrix(CameraSpace(s), true, step);
      out = themath::multiply4x4(out, step);
    }
  } else {
    stepMatrix(CameraSpace(to + 1), false, out);
    for (int s = to + 2; s <= from; ++s) {
      stepMatrix(CameraSpace(s), false, step);
      out = themath::multiply4x4(out, step);
    }
  }
}

// Only the direction is taken from the second argument, not the distance. The reference points
// into cache_, to the shared identity or to a stored model matrix; one to a model matrix ends when
// setModelTransform() replaces it.
const Matrix& Camera::stepMatrixCached(CameraSpace from, CameraSpace to) const {
  const bool down = to < from;
  switch (from) {
    case NdcSpace:
      return down ? cache_[4] : cache_[3];
    case EyeSpace:
      return down ? cache_[2] : cache_[1];
    case WorldSpace:
      if (down) return cache_[0];
      return inverseModelTransform_ ? *inverseModelTransform_ : kIdentity;
    case ModelSpace:
      return modelTransform_ ? *modelTransform_ : kIdentity;
    case WindowSpace:
      return down ? kIdentity : cache_[5];
  }
  return kIdentity;
}

const Matrix& Camera::stepMatrixCachedValidated(CameraSpace from, CameraSpace to) const {
  validate();
  return stepMatrixCached(from, to);
}

Matrix Camera::getMatrix(CameraSpace from, CameraSpace to) const {
  Matrix out = kIdentity;
  matrixBetween(from, to, out);
  return out;
}

void Camera::matrixBetween(CameraSpace from, CameraSpace to, Matrix& out) const {
  if (from == to) {
    out = kIdentity;
    return;
  }
  // These four pairs are stored ready-made; the other pairs are multiplied together from single
  // steps, in the same order as in composeMatrix(). World to NDC becomes cache_[2] * cache_[0].
  if (from == ModelSpace && to == NdcSpace) {
    out = cache_[6];
  } else if (from == ModelSpace && to == EyeSpace) {
    out = cache_[8];
  } else if (from == NdcSpace && to == ModelSpace) {
    out = cache_[7];
  } else if (from == EyeSpace && to == ModelSpace) {
    out = cache_[9];
  } else if (from < to) {
    out = stepMatrixCached(CameraSpace(to - 1), to);
    for (int s = to - 2; s >= from; --s) {
      out = themath::multiply4x4(out, stepMatrixCached(CameraSpace(s), CameraSpace(s + 1)));
    }
  } else {
    out = stepMatrixCached(CameraSpace(to + 1), to);
    for (int s = to + 2; s <= from; ++s) {
      out = themath::multiply4x4(out, stepMatrixCached(CameraSpace(s), CameraSpace(s - 1)));
    }
  }
}

void Camera::stepTransform(Vec4& out, CameraSpace space, bool forward, const Vec4& in) const {
  const double vx = viewport_.x, vy = viewport_.y;
  const double vw = viewport_.width, vh = viewport_.height;
  const double x = in[0], y = in[1], z = in[2], w = in[3];
  if (forward) {
    switch (space) {
      case WindowSpace:
        // The same mapping as in stepMatrix(), with each constant multiplied by w so that it holds
        // before the division. In a viewport 800 wide starting at 0, x = 600 with w = 1 gives 0.5;
        // the reverse step turns 0.5 into (0.25 + 0.5) * 800 = 600.
        out = {(x - vx * w) * 2 / vw - w, (y - vy * w) * 2 / vh - w, 2 * z - w, w};
        return;
      case NdcSpace:
        out = themath::apply4x4(cache_[3], in);
        return;
      case EyeSpace:
        out = themath::apply4x4(cache_[1], in);
        return;
      case WorldSpace:
        out = inverseModelTransform_ ? themath::apply4x4(*inverseModelTransform_, in) : in;
        return;
      default:
        break;
    }
  } else {
    switch (space) {
      case NdcSpace:
        out = {(x / 2 + w / 2) * vw + vx * w, (y / 2 + w / 2) * vh + vy * w, z / 2 + w / 2, w};
        return;
      case EyeSpace:
        out = themath::apply4x4(cache_[2], in);
        return;
      case WorldSpace:
        out = themath::apply4x4(cache_[0], in);
        return;
      case ModelSpace:
        out = modelTransform_ ? themath::apply4x4(*modelTransform_, in) : in;
        return;
      default:
        break;
    }
  }
  out = in;
}

Vec4 Camera::transformHomogeneous(const Vec4& v, CameraSpace from, CameraSpace to) const {
  if (from == to) return v;
  Vec4 out;
  // Packs the pair into one number, unique because the space values stay below 8: model to NDC is
  // 4 * 8 + 1 = 33. The cases cover single steps and pairs with a stored product; the remaining
  // pairs walk step by step below.
  switch (from * 8 + to) {
    case NdcSpace * 8 + EyeSpace:
      return themath::apply4x4(cache_[3], v);
    case NdcSpace * 8 + ModelSpace:
      return themath::apply4x4(cache_[7], v);
    case EyeSpace * 8 + NdcSpace:
      return themath::apply4x4(cache_[2], v);
    case EyeSpace * 8 + WorldSpace:
      return themath::apply4x4(cache_[1], v);
    case EyeSpace * 8 + ModelSpace:
      return themath::apply4x4(cache_[9], v);
    case WorldSpace * 8 + EyeSpace:
      return themath::apply4x4(cache_[0], v);
    case WorldSpace * 8 + ModelSpace:
      return inverseModelTransform_ ? themath::apply4x4(*inverseModelTransform_, v) : v;
    case ModelSpace * 8 + NdcSpace:
      return themath::apply4x4(cache_[6], v);
    case ModelSpace * 8 + EyeSpace:
      return themath::apply4x4(cache_[8], v);
    case ModelSpace * 8 + WorldSpace:
      return modelTransform_ ? themath::apply4x4(*modelTransform_, v) : v;
    case WindowSpace * 8 + ModelSpace:
      // Only the window step is done by hand; the stored product then covers NDC to model in one
      // multiplication instead of three.
      stepTransform(out, WindowSpace, true, v);
      return themath::apply4x4(cache_[7], out);
    case ModelSpace * 8 + WindowSpace:
      stepTransform(out, NdcSpace, false, themath::apply4x4(cache_[6], v));
      return out;
    default:
      break;
  }
  out = v;
  if (from < to) {
    // The input is passed as a copy so that the step never reads from the vector it is writing.
    for (int s = from; s < to; ++s) stepTransform(out, CameraSpace(s), true, Vec4(out));
  } else {
    for (int s = from; s > to; --s) stepTransform(out, CameraSpace(s), false, Vec4(out));
  }
  return out;
}

Vec3 Camera::transformPoint(const Vec3& p, CameraSpace from, CameraSpace to) const {
  const Vec4 h = transformHomogeneous({p[0], p[1], p[2], 1}, from, to);
  return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

std::array<double, 9> Camera::viewAxes() const {
  const ViewBasis basis = viewBasis(eye_, center_, up_);
  const Vec3 &r = basis.right, &u = basis.up, &d = basis.forward;
  return {r[0], r[1], r[2], u[0], u[1], u[2], -d[0], -d[1], -d[2]};
}

Vec3 Camera::viewDirection(CameraSpace space) const {
  const Vec3 d = sub(center_, eye_);
  // Each space other than WorldSpace gets the same answer, in model space. Without a model
  // transform the two agree and the vector is returned unchanged.
  if (space != WorldSpace && inverseModelNormalMatrix_) {
    return applyLinear(*inverseModelNormalMatrix_, d);
  }
  return d;
}

Vec3 Camera::upDirection(CameraSpace space) const {
  if (space != WorldSpace && inverseModelNormalMatrix_) {
    return applyLinear(*inverseModelNormalMatrix_, up_);
  }
  return up_;
}

Vec3 Camera::rightDirection(CameraSpace space) const {
  // Both factors are carried into the space before the cross product, so the result is square to
  // the two vectors the other methods return for it.
  return cross(viewDirection(space), upDirection(space));
}

Vec3 Camera::eyePositionIn(CameraSpace space) const {
  if (space != WorldSpace && inverseModelTransform_) {
    return applyPoint(*inverseModelTransform_, eye_);
  }
  return eye_;
}

Vec3 Camera::eyePosition() const {
  // Reads the stored transform and eye, not cache_, so it is current even before validation.
  return inverseModelTransform_ ? applyPoint(*inverseModelTransform_, eye_) : eye_;
}

double Camera::eyeZ(const Vec3& p) const {
  // Only the z row of world to eye is needed, and no division, because that matrix leaves w at 1.
  // Points in front of the eye come out negative.
  const Matrix& m = cache_[0];
  return m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11];
}

HearingCheck Camera::setLinkedCamera(std::shared_ptr<Camera> camera) {
  // Needs the old leader still in linkedCamera_, since assigning the new one may release the last
  // hold on it. A refusal returns before link or state has changed.
  if (const HearingCheck check = hearInstead(*this, linkedCamera_.get(), camera.get()); !check) {
    return check;
  }
  linkedCamera_ = std::move(camera);
  // Takes over the leader's state at once instead of waiting for its next change. After unlinking
  // with null, the last copied state stays.
  if (linkedCamera_) copyFrom(*linkedCamera_);
  return {};
}

void Camera::onLinkedCameraModified(Modifiable* source, uint32_t /*kind*/) {
  // Notices from other sources are ignored. The cast brings both pointers to the same base type so
  // that their addresses can be compared.
  if (linkedCamera_ && source == static_cast<Modifiable*>(linkedCamera_.get())) {
    copyFrom(*linkedCamera_);
  }
}

namespace {

bool sameMatrix(const std::unique_ptr<Matrix>& a, const std::unique_ptr<Matrix>& b) {
  // Two absent matrices count as equal, an absent and a present one as different, even if the
  // present one is the identity.
  return a ? (b && *a == *b) : !b;
}

// Overwrites an existing matrix in place, so a pointer obtained from modelTransform() survives a
// copy unless the source has none.
void copyMatrix(std::unique_ptr<Matrix>& to, const std::unique_ptr<Matrix>& from) {
  if (!from) {
    to.reset();
  } else if (to) {
    *to = *from;
  } else {
    to = std::make_unique<Matrix>(*from);
  }
}

}  // namespace

bool Camera::copyCameraState(const Camera& other) {
  if (&other == this) return false;
  // The normal matrices are not compared, because setModelTransform() stores them together with
  // the transforms. A NaN in a compared field is unequal even to itself, so such a state counts as
  // changed on each copy.
  const bool same = eye_ == other.eye_ && center_ == other.center_ && up_ == other.up_ &&
                    aspect_ == other.aspect_ && zoom_ == other.zoom_ && pan_ == other.pan_ &&
                    viewport_ == other.viewport_ && near_ == other.near_ && far_ == other.far_ &&
                    sameMatrix(modelTransform_, other.modelTransform_) &&
                    sameMatrix(inverseModelTransform_, other.inverseModelTransform_) &&
                    sameMatrix(customProjection_, other.customProjection_) &&
                    sameMatrix(inverseCustomProjection_, other.inverseCustomProjection_);
  if (same) return false;
  eye_ = other.eye_;
  center_ = other.center_;
  up_ = other.up_;
  aspect_ = other.aspect_;
  zoom_ = other.zoom_;
  pan_ = other.pan_;
  viewport_ = other.viewport_;
  near_ = other.near_;
  far_ = other.far_;
  // The leader's matrices were checked when it took them: its normal
  // matrices come along with them.
  copyMatrix(modelTransform_, other.modelTransform_);
  copyMatrix(modelNormalMatrix_, other.modelNormalMatrix_);
  copyMatrix(inverseModelTransform_, other.inverseModelTransform_);
  copyMatrix(inverseModelNormalMatrix_, other.inverseModelNormalMatrix_);
  copyMatrix(customProjection_, other.customProjection_);
  copyMatrix(inverseCustomProjection_, other.inverseCustomProjection_);
  return true;
}

bool Camera::copyFrom(const Camera& other) {
  // One notice covers all copied fields, and an identical state gives none, which stops needless
  // notices along a chain of followers. The true returned below does not tell whether anything
  // changed.
  if (copyCameraState(other)) modified(kChanged);
  return true;
}

}  // namespace camera
