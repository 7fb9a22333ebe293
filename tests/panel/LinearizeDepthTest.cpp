// Linear depth of a panel's framebuffer: a perspective camera's depth read
// back linear, the background at 1, an orthographic camera's depth answered
// as it is, the target kept between passes, and no answer from a pass that
// did not run.

#include "panel/LinearizeDepth.h"

#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraTestKinds.h"
#include "shading/ReadBackPrograms.h"
#include "shading/ShaderSources.h"
#include "surface/Framebuffer.h"
#include "surface/PbufferTestSurface.h"

#include <GL/gl.h>

namespace linearize_depth_cases {

constexpr int kSize = 64;

void loadCamera(const camera::Camera& camera) {
  camera.validate();
  const auto load = [](GLenum mode, const themath::Matrix4x4<double>& m) {
    const auto t = themath::transpose4x4(m);
    glMatrixMode(mode);
    glLoadMatrixd(t.data());
  };
  load(GL_PROJECTION, camera.getMatrix(camera::EyeSpace, camera::NdcSpace));
  load(GL_MODELVIEW, camera.getMatrix(camera::ModelSpace, camera::EyeSpace));
}

template <class Camera>
std::shared_ptr<Camera> lookingDown(double eyeZ, double nearPlane, double farPlane) {
  auto camera = std::make_shared<Camera>();
  camera->setViewport({0, 0, kSize, kSize});
  camera->setEye({0, 0, eyeZ});
  camera->setCenter({0, 0, 0});
  camera->setUp({0, 1, 0});
  camera->setClipPlanes(nearPlane, farPlane);
  return camera;
}

class LinearizeDepthGL : public testing::Test {
 protected:
  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(kSize, kSize, false);
    ASSERT_TRUE(surface_->makeCurrent());
    framebuffer_ = std::make_shared<surface::GLFramebuffer>();
    depth_ = std::make_shared<surface::GLTextureTarget>(surface::Size2{kSize, kSize}, 10);
    framebuffer_->setColorAttachment(
        std::make_shared<surface::GLTextureTarget>(surface::Size2{kSize, kSize}, 19), 0,
        surface::GLIFramebuffer::kNoKey);
    framebuffer_->setDepthAttachment(depth_);
    ASSERT_TRUE(framebuffer_->bind(surface_.get()));
    surface_->setFramebuffer(framebuffer_);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    shading::setShaderOverrides(false);
    framebuffer_->unbindFrom(surface_.get());
    surface_->setFramebuffer(nullptr);
  }

  // A square of side 2 at z = 0 in the middle of the view.
  void drawSquare(const camera::Camera& camera) {
    loadCamera(camera);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    glDisable(GL_DEPTH_TEST);
  }

  // The depth texels of a target texture, bottom row first.
  std::vector<float> texels(const surface::IFramebufferTarget& target) {
    const auto& texture = dynamic_cast<const surface::GLTextureTarget&>(target);
    const surface::Size2 size = texture.size();
    std::vector<float> values(std::size_t(size.first) * std::size_t(size.second), -1.0f);
    glBindTexture(GL_TEXTURE_2D, texture.resource().name());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, values.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return values;
  }

  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<surface::GLFramebuffer> framebuffer_;
  std::shared_ptr<surface::GLTextureTarget> depth_;
};

// Near 1, far 101, a square at eye distance 51: linear depth 0.5 where it
// was drawn, 1 around it; the second pass draws into the same target.
TEST_F(LinearizeDepthGL, PerspectiveDepthBecomesLinear) {
  auto camera = lookingDown<PerspectiveTestCamera>(51, 1, 101);
  camera->fovyRadians = 0.2;
  drawSquare(*camera);
  panel::LinearizeDepth linearize;
  render::irenderable::RInfo info;
  info.surface = surface_.get();
  info.camera = camera;
  const auto target = linearize.linearize(info);
  ASSERT_TRUE(target);
  EXPECT_NE(target, framebuffer_->depthAttachment());
  EXPECT_EQ(surface_->framebuffer(), framebuffer_);
  const std::vector<float> linear = texels(*target);
  EXPECT_NEAR(linear[std::size_t(kSize / 2 * kSize + kSize / 2)], 0.5f, 1e-3);
  EXPECT_EQ(linear[0], 1.0f);
  EXPECT_EQ(linear[std::size_t(kSize * kSize - 1)], 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  EXPECT_EQ(linearize.linearize(info), target);
}

TEST_F(LinearizeDepthGL, OrthographicDepthIsAnsweredAsItIs) {
  auto camera = lookingDown<OrthoTestCamera>(5, 1, 10);
  drawSquare(*camera);
  panel::LinearizeDepth linearize;
  render::irenderable::RInfo info;
  info.surface = surface_.get();
  info.camera = camera;
  EXPECT_EQ(linearize.linearize(info), framebuffer_->depthAttachment());
}

// A program that cannot be built gives no target, now or later; a pass
// whose program does not fit the depth texture's samples does not run.
TEST_F(LinearizeDepthGL, NoAnswerWithoutAPass) {
  auto camera = lookingDown<PerspectiveTestCamera>(51, 1, 101);
  render::irenderable::RInfo info;
  info.surface = surface_.get();
  info.camera = camera;
  {
    shading::LinearizeDepthProgram multisampled(true);
    const auto target = panel::makeLinearDepthTarget(*depth_, true, 1.0f);
    EXPECT_FALSE(panel::runLinearizeDepth(multisampled, surface_.get(), *camera, depth_,
                                          {0, 0, kSize, kSize}, target));
  }
  const std::string folder = ::testing::TempDir();
  {
    std::FILE* file = std::fopen((folder + "/LinearizeDepthFS.glsl").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("#version 330 core\nvoid main() { not glsl }\n", file);
    std::fclose(file);
  }
  shading::setShaderOverrides(true, folder);
  panel::LinearizeDepth linearize;
  testing::internal::CaptureStderr();
  EXPECT_EQ(linearize.linearize(info), nullptr);
  EXPECT_EQ(linearize.linearize(info), nullptr);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Error binding linearized depth"), std::string::npos);
  EXPECT_TRUE(linearize.programInfo()->tried);
  EXPECT_FALSE(linearize.programInfo()->usable);
  std::remove((folder + "/LinearizeDepthFS.glsl").c_str());
}

TEST(LinearDepthTarget, ScaledSizeIsAtLeastOnePixel) {
  const surface::GLTextureTarget depth(surface::Size2{100, 100}, 10);
  EXPECT_EQ(panel::makeLinearDepthTarget(depth, true, 0.001f)->size(), (surface::Size2{1, 1}));
  EXPECT_EQ(panel::makeLinearDepthTarget(depth, false, 0.5f)->size(), (surface::Size2{50, 50}));
}

}  // namespace linearize_depth_cases
