// Binding a camera for drawing: the fixed-function matrix stacks and the
// transforms block in a uniform buffer of the context group's pool.

#include "camera/Camera.h"

#include "camera/TransformsBlock.h"
#include "core/util/Runtime.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"

#include <cstring>
#include <mutex>
#include <utility>

#include <GL/gl.h>

namespace camera {

namespace {

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<ITransformsBufferSink> sink = makeGLTransformsSink();
};

SinkSlot& sinkSlot() {
  static constinit runtime::Service<SinkSlot> slot(runtime::Stage::Gl);
  return slot.get();
}

// Keeps the element order, so the block is row-major like the camera's own matrices, while the
// fixed-function stacks get transposed copies in begin.
std::array<float, 16> toFloatMatrix(const themath::Matrix4x4<double>& m) {
  std::array<float, 16> out;
  for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
  return out;
}

}  // namespace

namespace pplprogram {

// Normals go through the inverse transpose of the model-view matrix. When that matrix cannot be
// inverted, the transpose of the eye-to-model matrix the camera already holds takes its place.
Transforms makeTransforms(const themath::Matrix4x4<double>& modelView,
                          const themath::Matrix4x4<double>& projection,
                          const themath::Matrix4x4<double>& eyeToModel) {
  themath::Matrix4x4<double> normal = modelView;
  if (!themath::inverseTranspose4x4(normal)) normal = themath::transpose4x4(eyeToModel);
  return {toFloatMatrix(modelView), toFloatMatrix(normal), toFloatMatrix(projection)};
}

}  // namespace pplprogram

// The swap leaves the former sink in the parameter, which is returned so that the caller can put
// it back later. A null sink is accepted: begin then fills no block and only loads the matrix
// stacks.
std::shared_ptr<ITransformsBufferSink> setTransformsBufferSink(
    std::shared_ptr<ITransformsBufferSink> sink) {
  SinkSlot& slot = sinkSlot();
  std::lock_guard lock(slot.mutex);
  std::swap(slot.sink, sink);
  return sink;
}

// Returns a counted copy, so begin can use the sink without holding the lock, and the sink
// outlives a replacement made meanwhile.
std::shared_ptr<ITransformsBufferSink> transformsBufferSink() {
  SinkSlot& slot = sinkSlot();
  std::lock_guard lock(slot.mutex);
  return slot.sink;
}

// Both members of the source end up null, so its destructor does not end the camera a second time.
Camera::FrameScope::FrameScope(FrameScope&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), camera_(std::move(other.camera_)) {}

Camera::FrameScope& Camera::FrameScope::operator=(FrameScope&& other) noexcept {
  if (this != &other) {
    release();
    surface_ = std::exchange(other.surface_, nullptr);
    camera_ = std::move(other.camera_);
  }
  return *this;
}

Camera::FrameScope::~FrameScope() {
  release();
}

void Camera::FrameScope::release() {
  if (camera_ && surface_) camera_->end(*surface_);
  camera_.reset();
  surface_ = nullptr;
}

Camera::FrameScope Camera::begin(gl::RenderSurface& surface) {
  // A camera that is already begun yields an empty scope. Its release does nothing, so the outer
  // scope's matrices stay on the stacks; bindClone tests camera() for this case.
  if (begunOn_) return {};
  validate();
  const Matrix& projection = cache_[2];
  const Matrix& modelView = cache_[8];

  if (std::shared_ptr<ITransformsBufferSink> sink = transformsBufferSink()) {
    if (gl::SharedContext* group = surface.sharedContext()) {
      gl::SharedContext::BufferStack& pool =
          group->bufferPool(gl::SharedContext::kCameraTransformsPool);
      if (!pool.empty()) {
        // The buffer leaves the pool while the camera is begun, so no other camera of the group
        // takes it and overwrites the block.
        transformsBuffer_ = std::move(pool.back());
        pool.pop_back();
      }
    }
    if (!transformsBuffer_) transformsBuffer_ = sink->create(surface);
    if (transformsBuffer_) {
      const pplprogram::Transforms block =
          pplprogram::makeTransforms(modelView, projection, cache_[9]);
      sink->write(surface, transformsBuffer_,
                  TransformsBytes(reinterpret_cast<const std::byte*>(&block), sizeof block));
    }
  }

  // glLoadMatrixd reads column-major data, and these matrices are row-major.
  const Matrix p = themath::transpose4x4(projection);
  const Matrix mv = themath::transpose4x4(modelView);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixd(p.data());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixd(mv.data());
  begunOn_ = &surface;

  std::shared_ptr<Camera> self = weak_from_this().lock();
  // A camera not held by a shared pointer (a member, a test's local) is
  // kept alive by its owner; the scope then only points at it.
  if (!self) self = std::shared_ptr<Camera>(std::shared_ptr<Camera>(), this);
  return FrameScope(&surface, std::move(self));
}

void Camera::end(gl::RenderSurface& /*surface*/) {
  // Keeps pops paired with pushes: one begin is undone once, however often end is called.
  if (!begunOn_) return;
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // The buffer goes back to the group it was taken for.
  if (transformsBuffer_) {
    if (gl::SharedContext* group = begunOn_->sharedContext()) {
      group->bufferPool(gl::SharedContext::kCameraTransformsPool)
          .push_back(std::move(transformsBuffer_));
    }
    // Without a context group the buffer has no pool to return to and is dropped here.
    transformsBuffer_.reset();
  }
  begunOn_ = nullptr;
}

}  // namespace camera
