// Binding cameras for drawing on a real context (Mesa under Xvfb): the
// fixed-function matrices, the transforms block read back from a GL uniform
// buffer, the context group's pool, nested begins and the camera a child
// draws with.

#include "camera/CameraBinding.h"
#include "camera/PerspectiveCamera.h"
#include "camera/TransformsBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/SharedContext.h"
#include "surface/PbufferTestSurface.h"

namespace camera_frame_test {

using namespace camera;
using Matrix = Camera::Matrix;

// A GL uniform buffer behind the camera's buffer handle. The camera never
// looks inside a handle; the pool only keeps it, so the handle points at
// this record.
struct UniformBuffer {
  // Zero marks a name not generated yet, since glGenBuffers does not hand out 0.
  GLuint name = 0;
  // Runs when the last handle is released and needs the owning context to be current at that
  // moment.
  ~UniformBuffer() {
    if (name != 0) glDeleteBuffers(1, &name);
  }
};

// Stands in for the renderer's buffers and counts its calls, so a test can tell a reused buffer
// (written rises, created does not) from a new one.
class UniformBufferSink : public ITransformsBufferSink {
 public:
  int created = 0;
  int written = 0;

  std::shared_ptr<gl::IGPUBuffer> create(gl::RenderSurface& /*surface*/) override {
    auto buffer = std::make_shared<UniformBuffer>();
    glGenBuffers(1, &buffer->name);
    ++created;
    // The aliasing constructor shares ownership with the record while exposing its address under
    // the handle type. Dropping the last handle therefore runs ~UniformBuffer, although no
    // IGPUBuffer object exists.
    return std::shared_ptr<gl::IGPUBuffer>(buffer, reinterpret_cast<gl::IGPUBuffer*>(buffer.get()));
  }
  bool write(gl::RenderSurface& /*surface*/, const std::shared_ptr<gl::IGPUBuffer>& handle,
             TransformsBytes block) override {
    glBindBuffer(GL_UNIFORM_BUFFER, of(handle).name);
    // Respecifies the whole store on each write, so a buffer taken from the pool needs no
    // particular earlier size.
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(block.size()), block.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    ++written;
    return true;
  }

  // Reverses the cast made in create(), so it is valid just for handles that came from there; a
  // null handle must not reach it.
  static const UniformBuffer& of(const std::shared_ptr<gl::IGPUBuffer>& handle) {
    return *reinterpret_cast<const UniformBuffer*>(handle.get());
  }
  // The 48 floats are three 4x4 matrices, 192 bytes: model-view from index 0, normal from 16,
  // projection from 32. Were the store smaller, GL would raise an error and the array would stay
  // zero.
  static std::array<float, 48> readBack(const std::shared_ptr<gl::IGPUBuffer>& handle) {
    std::array<float, 48> floats{};
    glBindBuffer(GL_UNIFORM_BUFFER, of(handle).name);
    glGetBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof floats, floats.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    return floats;
  }
};

// Installs a sink for a test and puts the previous one back.
class ScopedSink {
 public:
  // The setter returns the sink it replaces, which is what the destructor puts back. Nested scopes
  // must end in reverse order, as locals do. A null sink is allowed and stands for none.
  explicit ScopedSink(std::shared_ptr<ITransformsBufferSink> sink)
      : previous_(setTransformsBufferSink(std::move(sink))) {}
  ~ScopedSink() { setTransformsBufferSink(previous_); }

 private:
  std::shared_ptr<ITransformsBufferSink> previous_;
};

// The GL matrix of the mode as our row-major form.
Matrix glMatrix(GLenum which) {
  // GL keeps a translation in elements 12 to 14; after the transpose its x is at index 3, where
  // the tests look for it.
  double columnMajor[16];
  glGetDoublev(which, columnMajor);
  Matrix m;
  for (int i = 0; i < 16; ++i) m[i] = columnMajor[i];
  return themath::transpose4x4(m);
}

// GL counts the current matrix too, so an untouched stack reports 1. The tests compare with a
// depth taken beforehand instead of a fixed number.
int stackDepth(GLenum which) {
  GLint depth = 0;
  glGetIntegerv(which, &depth);
  return depth;
}

// GL keeps the matrices in floats.
void expectNear(const Matrix& ours, const Matrix& reference) {
  // The tolerance is absolute up to 1 and relative above: an element of 50 may differ by 0.00005.
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(ours[i], reference[i], 1e-6 * std::max(1.0, std::fabs(reference[i]))) << i;
  }
}

std::shared_ptr<PerspectiveCamera> sceneCamera() {
  auto c = std::make_shared<PerspectiveCamera>();
  // EXPECT is used because ASSERT returns without a value and would not compile in a function that
  // returns one.
  EXPECT_TRUE(c->setViewport({0, 0, 64, 64}));
  c->setEye({3, 4, 10});
  c->setCenter({0, 0, 0});
  c->setUp({0, 1, 0});
  c->setClipPlanes(0.5, 50);
  // Row-major: scales by 2, 1 and 0.5 and translates by (1, -2, 3). The uneven scale makes the
  // inverse transpose differ from the matrix itself, so a block with the plain model-view in the
  // normal's place would fail.
  const Matrix model = {2, 0, 0, 1, 0, 1, 0, -2, 0, 0, 0.5, 3, 0, 0, 0, 1};
  EXPECT_TRUE(c->setModelTransform(&model, nullptr));
  return c;
}

// Gives each test its own current surface. The pool is emptied before the surface goes, because
// buffer names can be deleted only in a live context.
class CameraFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(64, 64, false);
    ASSERT_TRUE(surface_->makeCurrent());
  }
  void TearDown() override {
    // The pooled buffers are GL objects of this context: delete them while
    // it is current.
    surface_->sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
    surface_.reset();
  }
  // Returns the pool by reference, so successive calls in a test see buffers leave and come back.
  gl::SharedContext::BufferStack& pool() {
    return surface_->sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool);
  }

  std::unique_ptr<PbufferTestSurface> surface_;
};

// Follows one buffer through two cameras: created for the first, pooled when its scope closes,
// then taken and rewritten by the second.
TEST_F(CameraFrame, BeginLoadsTheMatricesAndTheBlock) {
  auto sink = std::make_shared<UniformBufferSink>();
  ScopedSink installed(sink);
  auto cam = sceneCamera();
  const int projectionDepth = stackDepth(GL_PROJECTION_STACK_DEPTH);
  const int modelViewDepth = stackDepth(GL_MODELVIEW_STACK_DEPTH);
  {
    Camera::FrameScope scope = cam->begin(*surface_);
    ASSERT_EQ(scope.camera(), cam.get());
    const Matrix p = cam->stepMatrixCached(EyeSpace, NdcSpace);
    const Matrix mv = cam->getMatrix(ModelSpace, EyeSpace);
    expectNear(glMatrix(GL_PROJECTION_MATRIX), p);
    expectNear(glMatrix(GL_MODELVIEW_MATRIX), mv);
    GLint mode = 0;
    // begin() has to leave the model-view stack selected, since drawing code that multiplies
    // matrices would otherwise change the projection.
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(stackDepth(GL_PROJECTION_STACK_DEPTH), projectionDepth + 1);
    EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), modelViewDepth + 1);

    ASSERT_NE(cam->transformsBuffer(), nullptr);
    const std::array<float, 48> block = UniformBufferSink::readBack(cam->transformsBuffer());
    // Starts as a copy because the inverse transpose is computed in place, while mv is still
    // needed for the comparison below.
    Matrix normal = mv;
    ASSERT_TRUE(themath::inverseTranspose4x4(normal));
    for (int i = 0; i < 16; ++i) {
      // Model-view and projection must match exactly, both sides being the same double narrowed to
      // float. The normal matrix is computed separately here, so it gets a tolerance.
      EXPECT_EQ(block[i], static_cast<float>(mv[i])) << "model-view " << i;
      EXPECT_NEAR(block[16 + i], normal[i], 1e-6 * std::max(1.0, std::fabs(normal[i])))
          << "normal " << i;
      EXPECT_EQ(block[32 + i], static_cast<float>(p[i])) << "projection " << i;
    }
    // While the camera is begun it holds the buffer itself; the pool receives it at the end.
    EXPECT_TRUE(pool().empty());
  }
  EXPECT_EQ(stackDepth(GL_PROJECTION_STACK_DEPTH), projectionDepth);
  EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), modelViewDepth);
  EXPECT_EQ(cam->transformsBuffer(), nullptr);
  EXPECT_FALSE(cam->isBegun());
  ASSERT_EQ(pool().size(), 1u);
  // The next begin in the group takes that buffer and writes it again.
  const std::shared_ptr<gl::IGPUBuffer> pooled = pool().back();
  auto other = sceneCamera();
  other->setEye({-3, 1, 8});
  {
    Camera::FrameScope scope = other->begin(*surface_);
    EXPECT_EQ(other->transformsBuffer(), pooled);
    EXPECT_TRUE(pool().empty());
    const std::array<float, 48> block = UniformBufferSink::readBack(other->transformsBuffer());
    // The second camera has a different eye, so contents left from the first camera would show in
    // this translation element.
    EXPECT_EQ(block[3], static_cast<float>(other->getMatrix(ModelSpace, EyeSpace)[3]));
  }
  EXPECT_EQ(sink->created, 1);
  EXPECT_EQ(sink->written, 2);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A begun camera must not be pushed twice, and an end without a begin must not pop what somebody
// else pushed.
TEST_F(CameraFrame, NestedBeginsAndStrayEnds) {
  auto sink = std::make_shared<UniformBufferSink>();
  ScopedSink installed(sink);
  auto cam = sceneCamera();
  const int depth = stackDepth(GL_MODELVIEW_STACK_DEPTH);
  cam->end(*surface_);  // not begun: no pop
  EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), depth);
  Camera::FrameScope outer = cam->begin(*surface_);
  {
    // The second begin returns a scope without a camera, which is why closing it leaves the stacks
    // and the buffer alone.
    Camera::FrameScope inner = cam->begin(*surface_);
    EXPECT_EQ(inner.camera(), nullptr);
    EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), depth + 1);
  }
  // Releasing the inner scope ended nothing.
  EXPECT_TRUE(cam->isBegun());
  EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), depth + 1);
  EXPECT_TRUE(pool().empty());
  // Moving hands over the duty to end the camera. The source must come out empty, or both scopes
  // would try to end it.
  Camera::FrameScope moved = std::move(outer);
  EXPECT_EQ(outer.camera(), nullptr);
  moved.release();
  EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), depth);
  EXPECT_EQ(pool().size(), 1u);
  EXPECT_EQ(sink->created, 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// With no sink there is nowhere to get a buffer from: the fixed-function matrices are still
// loaded, the camera has no block and the pool stays empty.
TEST_F(CameraFrame, WithoutASinkOnlyTheMatrices) {
  ScopedSink none(nullptr);
  auto cam = sceneCamera();
  {
    Camera::FrameScope scope = cam->begin(*surface_);
    expectNear(glMatrix(GL_MODELVIEW_MATRIX), cam->getMatrix(ModelSpace, EyeSpace));
    EXPECT_EQ(cam->transformsBuffer(), nullptr);
  }
  EXPECT_TRUE(pool().empty());
}

// Checks that binding for a child clones the frame's camera, begins the clone on top of it and
// undoes just that when the binding scope closes.
TEST_F(CameraFrame, AChildDrawsWithAnAdjustedClone) {
  auto sink = std::make_shared<UniformBufferSink>();
  ScopedSink installed(sink);
  auto cam = sceneCamera();
  const int depth = stackDepth(GL_MODELVIEW_STACK_DEPTH);
  Camera::FrameScope frame = cam->begin(*surface_);
  render::irenderable::RInfo info;
  info.surface = surface_.get();
  info.camera = cam;
  info.cameraContext = std::make_shared<render::CameraContext>();
  auto key = std::make_shared<int>(7);
  const Matrix shift = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // bindCamera replaces the camera and the context in the info it is given, so it works on a copy
  // and info keeps the frame's own.
  render::irenderable::RInfo copy = info;
  {
    CameraBindingScope scope = bindCamera(
        copy, key, [&](Camera& clone) { ASSERT_TRUE(clone.setModelTransform(&shift, nullptr)); });
    ASSERT_NE(scope.binding(), nullptr);
    ASSERT_NE(copy.camera, cam);
    EXPECT_TRUE(copy.camera->isBegun());
    // The clone's transform is replaced, not combined: its element 3 is 10, while the scene's
    // matrix times shift would give 2 * 10 + 1 = 21.
    EXPECT_EQ(*copy.camera->modelTransform(), shift);
    EXPECT_EQ((*cam->modelTransform())[3], 1) << "the frame's camera keeps its own";
    // One level belongs to the frame's camera and one to the clone.
    EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), depth + 2);
    expectNear(glMatrix(GL_MODELVIEW_MATRIX), copy.camera->getMatrix(ModelSpace, EyeSpace));
    // The context kept for the key holds the clone's matrix.
    EXPECT_EQ(copy.cameraContext, info.cameraContext->child(key, false));
    EXPECT_EQ(copy.cameraContext->camera(), copy.camera.get());
    // The context stores floats, so the double has to be narrowed the same way before an exact
    // comparison.
    EXPECT_EQ(copy.cameraContext->transform()[3],
              static_cast<float>(copy.camera->modelToNdcMatrix()[3]));
    // A scope that holds a binding keeps it on assignment.
    CameraBindingScope other;
    // Were the empty scope to overwrite this one, the clone would end here, or not at all, instead
    // of at the closing brace.
    scope = std::move(other);
    EXPECT_NE(scope.binding(), nullptr);
  }
  EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), depth + 1);
  // The copy still points at the clone after the scope has closed; the frame's own camera remains
  // begun, as the depth above shows.
  EXPECT_FALSE(copy.camera->isBegun());
  EXPECT_EQ(copy.cameraContext->camera(), nullptr);
  EXPECT_EQ(pool().size(), 1u) << "the clone's buffer";
  frame.release();
  // Two buffers exist because the frame's was in use when the clone needed one, so the pool had
  // none to offer.
  EXPECT_EQ(pool().size(), 2u);
  // Without a camera nothing is bound.
  render::irenderable::RInfo empty;
  empty.surface = surface_.get();
  // The adjusting function may be null here, as there is no camera to clone and adjust.
  CameraBindingScope none = bindCamera(empty, key, nullptr);
  EXPECT_EQ(none.binding(), nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace camera_frame_test
