// Linear depth of a panel's framebuffer: a perspective camera's depth read
// back linear, the background at 1, an orthographic camera's depth answered
// as it is, the target kept between passes, and no answer from a pass that
// did not run; a panel's own entry, single- and multisampled, sharing one
// linearisation per surface.

#include "panel/LinearizeDepth.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraTestKinds.h"
#include "gl/GLExtensions.h"
#include "gl/platform/Glx.h"
#include "panel/OverlayLayout.h"
#include "panel/RenderComponent.h"
#include "panel/RenderPanel.h"
#include "shading/ReadBackPrograms.h"
#include "shading/ShaderSources.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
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

// The depth texels of a single-sampled target texture, bottom row first.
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

  static void drawSquare(const camera::Camera& camera) {
    linearize_depth_cases::drawSquare(camera);
  }
  static std::vector<float> texels(const surface::IFramebufferTarget& target) {
    return linearize_depth_cases::texels(target);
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
  // A folder of the test's own: in the shared temporary folder, the same test of another build
  // tree could remove the broken text before this one reads it.
  TempDir dir;
  const std::string folder = dir.str();
  {
    std::FILE* file = std::fopen((folder + "/LinearizeDepthFS.glsl").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("#version 330 core\nvoid main() { not glsl }\n", file);
    std::fclose(file);
  }
  shading::setShaderOverrides(true, folder);
  panel::LinearizeDepth linearize;
  LogCapture capture;
  EXPECT_EQ(linearize.linearize(info), nullptr);
  EXPECT_EQ(linearize.linearize(info), nullptr);
  const std::string errors = capture.messages();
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

// Counts the notices of one property id.
struct PropertyNotices : gl::rendersurface::Properties::IPropertySetListener {
  explicit PropertyNotices(unsigned int watched) : id(watched) {}
  void propertyChanged(gl::rendersurface::Properties& /*set*/,
                       const unsigned int& changed) override {
    if (changed == id) ++count;
  }
  unsigned int id;
  int count = 0;
};

// Asks for linear depth and, when drawn, calls the test's function.
class AskingComponent : public panel::ARenderComponent {
 public:
  AskingComponent(std::function<void(gl::RenderSurface*)> call, std::uint64_t samples)
      : call_(std::move(call)), samples_(samples) {}
  bool bind(gl::RenderSurface* surface) override {
    gl::IBindable::bind(surface);
    call_(surface);
    return true;
  }
  void requestFramebuffer(gl::FramebufferRequest& request) override {
    request.linearDepth = true;
    request.samples = samples_;
  }

 private:
  std::function<void(gl::RenderSurface*)> call_;
  std::uint64_t samples_;
};

// Linear depth through a panel's own entry: the root panel of a surface and
// a panel nested in it ask for linear depth of their framebuffers, drawn
// with the samples of the case.
class PanelLinearDepth : public testing::TestWithParam<std::uint64_t> {
 protected:
  void SetUp() override {
    panel::installRootPanelFactory();
    surface_ = std::make_unique<PbufferTestSurface>(kSize, kSize, true);
    surface_->setSwapAfterRender(false);
    ASSERT_TRUE(surface_->makeCurrent());
    const auto& extensions = surface_->glExtensions();
    if (!extensions->ARB_framebuffer_object.available) GTEST_SKIP() << "no framebuffer objects";
    if (GetParam() != 0 && !extensions->ARB_texture_multisample.available) {
      GTEST_SKIP() << "no multisample textures";
    }
    root_ = std::dynamic_pointer_cast<panel::RenderPanel>(surface_->panel());
    ASSERT_NE(root_, nullptr);
    camera_ = lookingDown<PerspectiveTestCamera>(51, 1, 101);
    camera_->fovyRadians = 0.2;
  }
  void TearDown() override {
    if (root_) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    root_.reset();
    surface_.reset();
    gl::glx::restoreBinding({});
  }

  // A component that asks for linear depth and, when drawn, draws the square
  // and asks its panel for the linear depth the way `ask` says.
  std::shared_ptr<AskingComponent> asking(
      std::function<void(gl::RenderSurface*, const render::irenderable::RInfo&)> ask) {
    return std::make_shared<AskingComponent>(
        [this, ask = std::move(ask)](gl::RenderSurface* surface) {
          glClear(GL_DEPTH_BUFFER_BIT);
          drawSquare(*camera_);
          render::irenderable::RInfo info = frameInfo();
          info.surface = surface;
          ask(surface, info);
        },
        GetParam());
  }

  // What a component drawn on the surface with the camera would pass.
  render::irenderable::RInfo frameInfo() const {
    render::irenderable::RInfo info;
    info.surface = surface_.get();
    info.camera = camera_;
    return info;
  }

  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<panel::RenderPanel> root_;
  std::shared_ptr<PerspectiveTestCamera> camera_;
};

// The first ask with `create` runs the pass (a multisampled depth texture is
// resolved by its farthest sample, so a pixel the square's edge crosses
// reads as background, never between); later asks of the draw answer the
// same target; the next draw reuses it; after the draw nothing is answered.
TEST_P(PanelLinearDepth, RootPanelLinearisesItsDepth) {
  std::vector<std::shared_ptr<surface::IFramebufferTarget>> answers;
  std::vector<float> linear;
  root_->setComponent(
      asking([&](gl::RenderSurface* /*surface*/, const render::irenderable::RInfo& info) {
        answers.push_back(root_->linearDepth(info, false));
        answers.push_back(root_->linearDepth(info, true));
        answers.push_back(root_->linearDepth(info, true));
        answers.push_back(root_->linearDepth(info, false));
        if (answers[1]) linear = texels(*answers[1]);
      }));
  const auto properties = surface_->properties();
  ASSERT_NE(properties, nullptr);
  PropertyNotices notices(panel::kSharedLinearizeDepth.id);
  properties->addListener(&notices);
  ASSERT_TRUE(surface_->render({0, 0, kSize, kSize}));
  properties->removeListener(&notices);

  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], nullptr);
  ASSERT_NE(answers[1], nullptr);
  EXPECT_EQ(answers[2], answers[1]);
  EXPECT_EQ(answers[3], answers[1]);
  const auto framebuffer = root_->offscreenFramebuffer();
  ASSERT_NE(framebuffer, nullptr);
  EXPECT_EQ(framebuffer->depthAttachment()->samples() != 0, GetParam() != 0);
  EXPECT_NE(answers[1], framebuffer->depthAttachment());
  EXPECT_EQ(notices.count, 1);
  EXPECT_NE(properties->get(panel::kSharedLinearizeDepth), nullptr);

  ASSERT_EQ(linear.size(), std::size_t(kSize * kSize));
  EXPECT_NEAR(linear[std::size_t(kSize / 2 * kSize + kSize / 2)], 0.5f, 1e-3);
  EXPECT_EQ(linear[0], 1.0f);
  int square = 0;
  for (std::size_t i = 0; i < linear.size(); ++i) {
    const bool near = std::abs(linear[i] - 0.5f) < 1e-3f;
    square += near ? 1 : 0;
    if (!near) {
      ASSERT_EQ(linear[i], 1.0f) << "texel " << i;
    }
  }
  // The square covers about 12.5 × 12.5 pixels of the 64 × 64.
  EXPECT_GT(square, 100);
  EXPECT_LT(square, 200);

  EXPECT_EQ(root_->linearDepth(frameInfo(), false), nullptr);
  const auto first = answers[1];
  answers.clear();
  ASSERT_TRUE(surface_->render({0, 0, kSize, kSize}));
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[1], first);
}

// Two panels on one surface share the surface's one linearisation and each
// keeps its own target; a panel whose request asks for no linear depth
// answers nothing, and makes nothing.
TEST_P(PanelLinearDepth, PanelsOfASurfaceShareOneLinearisation) {
  auto nested = std::make_shared<panel::RenderPanel>();
  std::shared_ptr<surface::IFramebufferTarget> nestedAnswer;
  std::shared_ptr<surface::IFramebufferTarget> rootAnswer;
  nested->setComponent(
      asking([&](gl::RenderSurface* /*surface*/, const render::irenderable::RInfo& info) {
        nestedAnswer = nested->linearDepth(info, true);
      }));
  root_->setComponent(nested);
  const render::irenderable::RInfo info = frameInfo();
  EXPECT_EQ(root_->linearDepth(info, true), nullptr);
  EXPECT_EQ(surface_->properties()->get(panel::kSharedLinearizeDepth), nullptr);
  ASSERT_TRUE(surface_->render({0, 0, kSize, kSize}));
  EXPECT_FALSE(root_->currentRequest().linearDepth);
  EXPECT_EQ(root_->linearDepth(info, true), nullptr);
  ASSERT_NE(nestedAnswer, nullptr);
  const auto made = surface_->properties()->get(panel::kSharedLinearizeDepth);
  ASSERT_NE(made, nullptr);

  // Now the root asks too: its own component beside the nested panel.
  auto box = std::make_shared<panel::OverlayLayout>();
  root_->setLayout(box);
  box->add(nested, 0, 1.0f, 1.0f);
  box->add(asking([&](gl::RenderSurface* /*surface*/, const render::irenderable::RInfo& info) {
             rootAnswer = root_->linearDepth(info, true);
           }),
           0, 1.0f, 1.0f);
  nestedAnswer.reset();
  ASSERT_TRUE(surface_->render({0, 0, kSize, kSize}));
  ASSERT_NE(nestedAnswer, nullptr);
  ASSERT_NE(rootAnswer, nullptr);
  EXPECT_NE(nestedAnswer, rootAnswer);
  const auto shared = surface_->properties()->get(panel::kSharedLinearizeDepth);
  EXPECT_EQ(shared, made);
  EXPECT_EQ(root_->targetCache().entries.count(shared->programInfo().get()), 1u);
  EXPECT_EQ(nested->targetCache().entries.count(shared->programInfo().get()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Samples, PanelLinearDepth, testing::Values(0u, 4u),
                         [](const testing::TestParamInfo<std::uint64_t>& p) {
                           return p.param == 0 ? std::string("SingleSampled")
                                               : std::string("Multisampled");
                         });

}  // namespace linearize_depth_cases
