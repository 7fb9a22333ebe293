// The lights of one light model as each camera sees them, when several
// cameras draw in one context group: a 96 × 32 pbuffer of the GL tests' Xvfb
// server split into three renderers side by side, drawn with the material
// programs the library installs when it loads.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

#include <GL/gl.h>

#include "camera/OrthoCamera.h"
#include "gl/SharedContext.h"
#include "gl/platform/Glx.h"
#include "panel/OverlayLayout.h"
#include "panel/RenderPanel.h"
#include "scene/Backgrounds.h"
#include "scene/GenericActor.h"
#include "scene/ModelScene.h"
#include "scene/SceneRenderer.h"
#include "shading/LightModel.h"
#include "support/LoadRoutineDrawing.h"
#include "surface/PbufferTestSurface.h"

namespace camera_lights_test {

using shading::LightSource;
using Vec4 = LightSource::Vec4;

constexpr int kThird = 32;

// An orthographic camera looking at the origin from `eye`, one world unit per
// pixel.
std::shared_ptr<camera::OrthoCamera> cameraFrom(const camera::Camera::Vec3& eye) {
  auto camera = std::make_shared<camera::OrthoCamera>();
  camera->setViewHeight(kThird, true);
  camera->setEye(eye);
  camera->setCenter({0, 0, 0});
  camera->setUp({0, 1, 0});
  return camera;
}

// A white square of side 20 about the origin facing `normal` (+z or +x).
std::shared_ptr<scene::GenericActor> squareFacing(char normal) {
  auto actor = std::make_shared<scene::GenericActor>();
  const scene::GenericActor::Colour white{1, 1, 1, 1};
  if (normal == 'z') {
    actor->addQuad(white, {-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0});
  } else {
    actor->addQuad(white, {0, -10, 10}, {0, -10, -10}, {0, 10, -10}, {0, 10, 10});
  }
  actor->updateBounds();
  return actor;
}

// One light fixed in the scene, shining along -z from +z: straight onto a
// square facing +z, along a square facing +x. No ambient and no specular
// light, so that a face's grey is its diffuse term alone.
std::shared_ptr<shading::LightModel> lightFromPlusZ() {
  auto model = std::make_shared<shading::LightModel>();
  model->setAmbient({0, 0, 0, 1});
  auto light = std::make_shared<LightSource>();
  light->set(LightSource::position, Vec4{0, 0, 1, 0});
  light->set(LightSource::diffuse, Vec4{0.6f, 0.6f, 0.6f, 1});
  light->set(LightSource::specular, Vec4{0, 0, 0, 1});
  model->addSource(light);
  return model;
}

std::shared_ptr<scene::ModelScene> sceneOf(const std::shared_ptr<gl::IRenderable>& object,
                                           const std::shared_ptr<shading::LightModel>& model) {
  auto scene = std::make_shared<scene::ModelScene>();
  scene->renderProps()->set(shading::lightModelKey(), model);
  EXPECT_TRUE(scene->addRenderables({object}));
  return scene;
}

class CameraLightsGL : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::installLoadRoutineDrawing();
    surface_ = std::make_unique<PbufferTestSurface>(3 * kThird, kThird, false);
    ASSERT_TRUE(surface_->makeCurrent());
    root_ = std::dynamic_pointer_cast<panel::RenderPanel>(surface_->panel());
    ASSERT_NE(root_, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    surface_->sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
    root_.reset();
    surface_.reset();
    gl::glx::restoreBinding({});
  }
  // The three renderers from left to right over a black background.
  void layOut(const std::array<std::shared_ptr<scene::SceneRenderer>, 3>& renderers) {
    auto background = std::make_shared<scene::ClearableBackground>();
    background->setColor({0, 0, 0, 1});
    auto layout = std::make_shared<panel::OverlayLayout>();
    layout->add(background, 0, 1.0f, 1.0f);
    using Flags = panel::OverlayLayoutConstraints;
    layout->add(renderers[0], Flags::kLeft, 1.0f / 3, 1.0f);
    layout->add(renderers[1], 0, 1.0f / 3, 1.0f);
    layout->add(renderers[2], Flags::kRight, 1.0f / 3, 1.0f);
    root_->setLayout(layout);
  }
  bool render() { return surface_->render({0, 0, 3 * kThird, kThird}); }
  // The grey of the middle of a third (0, 1, 2).
  static int greyOfThird(int third) { return readRgba(third * kThird + kThird / 2, kThird / 2)[0]; }

  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<panel::RenderPanel> root_;
};

// The left view looks down -z at a square facing +z, the middle one down -x
// at a square facing +x, both scenes lit by one light fixed along +z; the
// right view follows the left one, drawing its scene with its camera without
// a preparation of its own, after the middle view prepared. Each view shows
// the light as its own camera sees it: the right view as the left one (a
// face lit straight on), not with the light carried into the middle view's
// eye space, where it would graze the face.
TEST_F(CameraLightsGL, EachCameraDrawsWithTheLightsAsItSeesThem) {
  const std::shared_ptr<shading::LightModel> model = lightFromPlusZ();
  const auto front = sceneOf(squareFacing('z'), model);
  const auto side = sceneOf(squareFacing('x'), model);
  std::array<std::shared_ptr<scene::SceneRenderer>, 3> renderers;
  for (auto& renderer : renderers) renderer = std::make_shared<scene::SceneRenderer>();
  renderers[0]->setCamera(cameraFrom({0, 0, 20}));
  renderers[1]->setCamera(cameraFrom({20, 0, 0}));
  renderers[2]->setCamera(cameraFrom({0, 0, 20}));
  ASSERT_TRUE(renderers[0]->add(front));
  ASSERT_TRUE(renderers[1]->add(side));
  ASSERT_TRUE(renderers[2]->add(front));
  renderers[2]->setReference(renderers[0]);
  renderers[2]->setMode(scene::SceneRenderer::kFollow);
  layOut(renderers);

  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(render());
    const int left = greyOfThird(0);
    // The light straight on: 0.6 of white.
    EXPECT_NEAR(left, 153, 3) << "the left view";
    EXPECT_NEAR(greyOfThird(2), left, 2) << "the right view, with the left one's camera";
    // The light grazes the side square (the view looks at it along +x).
    EXPECT_LE(greyOfThird(1), 3) << "the middle view";
  }
}

// An actor added straight to renderers, with no model scene around it: its
// face is drawn lit by the default light model's headlight, in a renderer
// that prepares it and in one that follows another.
TEST_F(CameraLightsGL, AnActorStraightInARendererIsLit) {
  const auto square = squareFacing('z');
  std::array<std::shared_ptr<scene::SceneRenderer>, 3> renderers;
  for (auto& renderer : renderers) renderer = std::make_shared<scene::SceneRenderer>();
  renderers[0]->setCamera(cameraFrom({0, 0, 20}));
  renderers[1]->setCamera(cameraFrom({0, 0, 20}));
  renderers[2]->setCamera(cameraFrom({0, 0, 20}));
  for (auto& renderer : renderers) ASSERT_TRUE(renderer->add(square));
  renderers[2]->setReference(renderers[0]);
  renderers[2]->setMode(scene::SceneRenderer::kFollow);
  layOut(renderers);
  ASSERT_TRUE(render());
  const int left = greyOfThird(0);
  EXPECT_GT(left, 20) << "lit, not black";
  EXPECT_NEAR(greyOfThird(1), left, 2);
  EXPECT_NEAR(greyOfThird(2), left, 2);
}

}  // namespace camera_lights_test
