// The scene renderer: its object list and notices, the manual clock, and,
// on a pbuffer of the GL tests' Xvfb server, what each mode calls on its
// objects and in which order, the camera update, the regions handed down
// and the blend state of each pass.

#include "scene/SceneRenderer.h"

#include "camera/OrthoCamera.h"
#include "gl/SharedContext.h"
#include "render/CameraContext.h"
#include "scene/Scene.h"
#include "themath/ClipRegion.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "surface/PbufferTestSurface.h"

namespace scenerenderertest {

using scene::SceneRenderer;
using Log = std::vector<std::string>;
using Box = themath::BoundingBox3<double>;

struct Counting : IModifiedListener {
  void modified(Modifiable*, uint32_t flags) override { codes.push_back(flags); }
  std::vector<uint32_t> codes;
};

// Writes each call it gets into a log shared by the objects of a test, with
// what it saw of the frame.
class Recorder : public gl::IRenderable {
 public:
  Recorder(std::string name, Log& log, Box bounds = Box()) : name_(std::move(name)), log_(log) {
    bounds_ = bounds;
  }

  void setViewport(gl::RenderSurface*, const IntRect& viewport) override {
    log_.push_back(name_ + ".viewport");
    lastViewport = viewport;
  }
  void setTime(float time) override {
    log_.push_back(name_ + ".time");
    lastTime = time;
  }
  bool prepare(const render::PrepareInfo& info) override {
    log_.push_back(name_ + ".prepare");
    prepared = info;
    return true;
  }
  void render(const render::irenderable::RInfo& info) override {
    log_.push_back(name_ + ".render" + std::to_string(info.pass));
    blendInPass[info.pass] = glIsEnabled(GL_BLEND) == GL_TRUE;
    drawn = info;
    contextCamera = info.cameraContext ? info.cameraContext->camera() : nullptr;
  }
  void growBounds(Box& box) const override {
    if (bounds_.isValid()) box.expandBox(bounds_);
  }

  IntRect lastViewport{};
  float lastTime = -1;
  render::PrepareInfo prepared;
  render::irenderable::RInfo drawn;
  camera::Camera* contextCamera = nullptr;
  bool blendInPass[3] = {};

 private:
  std::string name_;
  Log& log_;
  Box bounds_;
};

TEST(FakeClock, TicksUnlessPaused) {
  scene::FakeClock<float> clock;
  EXPECT_FLOAT_EQ(clock.time(), 0.0f);
  EXPECT_FLOAT_EQ(clock.step(), 0.1f);
  clock.tick();
  clock.tick();
  EXPECT_FLOAT_EQ(clock.time(), 0.2f);
  EXPECT_FLOAT_EQ(clock.pause(), 0.2f);
  EXPECT_TRUE(clock.isPaused());
  clock.tick();
  EXPECT_FLOAT_EQ(clock.time(), 0.2f);
  clock.setStep(1.0f);
  EXPECT_FLOAT_EQ(clock.resume(), 0.2f);
  clock.tick();
  EXPECT_FLOAT_EQ(clock.time(), 1.2f);
  clock.setTime(-3.0f);
  EXPECT_FLOAT_EQ(clock.time(), -3.0f);
  EXPECT_FALSE(clock.isRealTime());
}

TEST(SceneRenderer, ListNoticesAndVisibility) {
  Log log;
  auto renderer = std::make_shared<SceneRenderer>();
  Counting heard;
  renderer->addListener(&heard);
  auto a = std::make_shared<Recorder>("a", log);
  auto b = std::make_shared<Recorder>("b", log);

  // No visible object: not visible, whatever its own flag.
  EXPECT_FALSE(renderer->isVisible());
  EXPECT_TRUE(renderer->add(a));
  EXPECT_FALSE(renderer->add(a));
  EXPECT_FALSE(renderer->add(nullptr));
  EXPECT_TRUE(renderer->add(b));
  EXPECT_EQ(heard.codes.size(), 2u);
  EXPECT_TRUE(renderer->isVisible());
  a->setVisible(false);
  b->setVisible(false);
  EXPECT_FALSE(renderer->isVisible());
  // The objects' changes reach the renderer's listeners.
  EXPECT_EQ(heard.codes, (std::vector<uint32_t>{0, 0, Object3D::kVisibilityChanged,
                                                Object3D::kVisibilityChanged}));
  // An overlay does not make the renderer visible.
  auto overlay = std::make_shared<Recorder>("o", log);
  renderer->setOverlay(overlay);
  renderer->setOverlay(overlay);
  EXPECT_FALSE(renderer->isVisible());
  b->setVisible(true);
  renderer->setVisible(false);
  EXPECT_FALSE(renderer->isVisible());
  renderer->setVisible(true);
  heard.codes.clear();

  // The mode notifies every time; the depth range only on a change.
  renderer->setMode(0);
  renderer->setMode(0);
  renderer->setAutoDepthRange(true);
  renderer->setAutoDepthRange(false);
  EXPECT_EQ(heard.codes.size(), 3u);
  heard.codes.clear();

  std::vector<Object3D*> visited;
  renderer->forEachObject([&](const std::shared_ptr<Object3D>& o) {
    visited.push_back(o.get());
    return true;
  });
  EXPECT_EQ(visited, (std::vector<Object3D*>{a.get(), b.get()}));
  EXPECT_THROW(renderer->forEachObject({}), std::bad_function_call);

  // Removing an absent object answers false without a notice; removed
  // objects are no longer listened to.
  EXPECT_FALSE(renderer->remove(overlay.get()));
  EXPECT_TRUE(renderer->remove(a.get()));
  EXPECT_EQ(heard.codes.size(), 1u);
  a->setVisible(true);
  EXPECT_EQ(heard.codes.size(), 1u);
  renderer->clear();
  renderer->clear();
  EXPECT_EQ(heard.codes.size(), 2u);
  b->setVisible(false);
  EXPECT_EQ(heard.codes.size(), 2u);
  EXPECT_TRUE(renderer->objects().empty());
  renderer->removeListener(&heard);
}

TEST(SceneRenderer, BoundsOfVisibleObjectsAndViewportsOnSetBounds) {
  Log log;
  SceneRenderer renderer;
  auto a = std::make_shared<Recorder>("a", log, Box(0, 0, 0, 1, 1, 1));
  auto b = std::make_shared<Recorder>("b", log, Box(5, 5, 5, 6, 6, 6));
  renderer.add(a);
  renderer.add(b);
  Box box;
  renderer.computeBounds(box);
  EXPECT_EQ(box.maxX, 6);
  b->setVisible(false);
  box = Box();
  renderer.computeBounds(box);
  EXPECT_EQ(box.maxX, 1);
  // Every object gets the bounds, visible or not.
  renderer.setBounds(nullptr, {1, 2, 30, 40});
  EXPECT_EQ(a->lastViewport, (IntRect{1, 2, 30, 40}));
  EXPECT_EQ(b->lastViewport, (IntRect{1, 2, 30, 40}));
}

TEST(SceneRoot, ViewportAndCameraNotices) {
  auto root = std::make_shared<scene::Scene>();
  Counting heard;
  root->addListener(&heard);
  EXPECT_EQ(root->viewport(), (IntRect{0, 0, 0, 0}));
  auto cam = std::make_shared<camera::OrthoCamera>();
  root->setViewport(nullptr, {0, 0, 40, 20});
  root->setCamera(cam);
  EXPECT_EQ(cam->viewport(), (IntRect{0, 0, 40, 20}));
  // The scene's two notices, then the camera's two of a viewport of a new
  // aspect, heard through the scene.
  EXPECT_EQ(heard.codes.size(), 4u);
  // The camera held already: no notice, but the viewport is passed again.
  ASSERT_TRUE(cam->setViewport({0, 0, 10, 10}));
  heard.codes.clear();
  root->setCamera(cam);
  EXPECT_EQ(cam->viewport(), (IntRect{0, 0, 40, 20}));
  EXPECT_FALSE(heard.codes.empty());  // the camera's own changes come through
  const std::size_t fromCamera = heard.codes.size();
  root->setViewport(nullptr, {0, 0, 40, 20});
  EXPECT_EQ(heard.codes.size(), fromCamera);
  // A replaced camera is no longer heard.
  root->setCamera(nullptr);
  heard.codes.clear();
  cam->setEye({1, 2, 3});
  EXPECT_TRUE(heard.codes.empty());
  root->removeListener(&heard);
}

class SceneRendererGL : public testing::Test {
 protected:
  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(64, 64, false);
    ASSERT_TRUE(surface_->makeCurrent());
    camera_ = std::make_shared<camera::OrthoCamera>();
    camera_->setEye({0, 0, 10});
    camera_->setCenter({0, 0, 0});
    camera_->setUp({0, 1, 0});
    camera_->setViewHeight(4, true);
    renderer_ = std::make_shared<SceneRenderer>();
    renderer_->setCamera(camera_);
    renderer_->setCameraCallback([this](camera::Camera* cam) {
      log_.push_back("camera");
      EXPECT_EQ(cam, camera_.get());
    });
    a_ = std::make_shared<Recorder>("a", log_, Box(-1, -1, -2, 1, 1, 2));
    b_ = std::make_shared<Recorder>("b", log_);
    overlay_ = std::make_shared<Recorder>("o", log_);
    renderer_->add(a_);
    renderer_->add(b_);
    renderer_->setOverlay(overlay_);
    renderer_->setBounds(surface_.get(), {0, 0, 64, 64});
    log_.clear();
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    surface_->sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
  }

  Log log_;
  std::unique_ptr<PbufferTestSurface> surface_;
  std::shared_ptr<camera::OrthoCamera> camera_;
  std::shared_ptr<SceneRenderer> renderer_;
  std::shared_ptr<Recorder> a_;
  std::shared_ptr<Recorder> b_;
  std::shared_ptr<Recorder> overlay_;
};

TEST_F(SceneRendererGL, ModeTable) {
  const Log push = {"a.viewport", "a.time", "b.viewport", "b.time", "o.viewport", "o.time"};
  const Log prepare = {"a.prepare", "b.prepare", "o.prepare"};
  const Log draw = {"a.render0", "b.render0", "a.render1", "b.render1",
                    "o.render1", "a.render2", "b.render2"};
  auto join = [](std::initializer_list<Log> parts) {
    Log all;
    for (const Log& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    int mode;
    Log calls;
  };
  const Case cases[] = {
      {0, join({push, {"camera"}, prepare, draw})},
      {1, {"camera"}},
      {2, join({push, {"camera"}, prepare})},
      {7, {"camera"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    log_.clear();
    renderer_->setMode(c.mode);
    EXPECT_TRUE(renderer_->bind(surface_.get()));
    EXPECT_EQ(log_, c.calls);
  }
  // The time is the clock's; the passes' blend state: off, off, on.
  auto clock = std::make_shared<scene::FakeClock<float>>();
  clock->setTime(2.5f);
  renderer_->setClock(clock);
  renderer_->setMode(0);
  ASSERT_TRUE(renderer_->bind(surface_.get()));
  EXPECT_FLOAT_EQ(a_->lastTime, 2.5f);
  EXPECT_FLOAT_EQ(a_->drawn.time, 2.5f);
  EXPECT_FALSE(a_->blendInPass[0]);
  EXPECT_FALSE(a_->blendInPass[1]);
  EXPECT_TRUE(a_->blendInPass[2]);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // The camera was bound for the passes and its context set, then detached.
  EXPECT_EQ(a_->drawn.camera, camera_);
  EXPECT_EQ(a_->contextCamera, camera_.get());
  EXPECT_EQ(renderer_->cameraContext()->camera(), nullptr);
  EXPECT_FALSE(camera_->isBegun());
  // Prepared with the frustum's region, which the passes get too.
  const auto& view = a_->prepared.viewRegion;
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->planes.size(), 6u);
  EXPECT_TRUE(view->containsPoint({0, 0, 0}, 1e-9));
  EXPECT_FALSE(view->containsPoint({3, 0, 0}, 1e-9));
  EXPECT_EQ(a_->drawn.viewRegion, view);
  ASSERT_EQ(a_->prepared.cullRegions->size(), 1u);
  EXPECT_EQ((*a_->prepared.cullRegions)[0], view);
  ASSERT_EQ(a_->prepared.clipRegions->size(), 1u);
  EXPECT_TRUE((*a_->prepared.clipRegions)[0]->planes.empty());
  // Invisible objects are prepared but not drawn.
  b_->setVisible(false);
  log_.clear();
  ASSERT_TRUE(renderer_->bind(surface_.get()));
  EXPECT_EQ(
      log_,
      join({push, {"camera"}, prepare, {"a.render0", "a.render1", "o.render1", "a.render2"}}));
}

TEST_F(SceneRendererGL, AutomaticDepthRangeEnclosesTheObjects) {
  camera_->setClipPlanes(100, 200);
  renderer_->setAutoDepthRange(false);
  ASSERT_TRUE(renderer_->bind(surface_.get()));
  EXPECT_EQ(camera_->nearDistance(), 100);
  renderer_->setAutoDepthRange(true);
  ASSERT_TRUE(renderer_->bind(surface_.get()));
  // The box spans z from -2 to 2, the eye sits at z = 10: depths 8 to 12.
  EXPECT_LE(camera_->nearDistance(), 8);
  EXPECT_GT(camera_->nearDistance(), 0);
  EXPECT_GE(camera_->farDistance(), 12);
  EXPECT_LT(camera_->farDistance(), 100);
  EXPECT_EQ(camera_->viewport(), (IntRect{0, 0, 64, 64}));
}

TEST_F(SceneRendererGL, FollowerDrawsWithTheReferencesCameraAndRegion) {
  auto follower = std::make_shared<SceneRenderer>();
  auto own = std::make_shared<camera::OrthoCamera>();
  follower->setCamera(own);
  bool called = false;
  follower->setCameraCallback([&](camera::Camera*) { called = true; });
  auto c = std::make_shared<Recorder>("c", log_);
  follower->add(c);
  follower->setOverlay(std::make_shared<Recorder>("fo", log_));
  follower->setBounds(surface_.get(), {0, 0, 32, 32});
  follower->setMode(SceneRenderer::kFollow);
  // Without a reference: false, and nothing is called.
  log_.clear();
  EXPECT_FALSE(follower->bind(surface_.get()));
  EXPECT_TRUE(log_.empty());

  ASSERT_TRUE(renderer_->bind(surface_.get()));
  follower->setReference(renderer_);
  log_.clear();
  EXPECT_TRUE(follower->bind(surface_.get()));
  EXPECT_FALSE(called);
  EXPECT_EQ(log_, (Log{"c.render0", "c.render1", "fo.render1", "c.render2"}));
  EXPECT_EQ(own->eye(), camera_->eye());
  EXPECT_EQ(own->viewport(), (IntRect{0, 0, 32, 32}));
  EXPECT_EQ(c->drawn.camera, own);
  EXPECT_EQ(c->drawn.viewRegion, renderer_->preparedInfo().viewRegion);
}

// Without a camera nothing is bound and no frustum exists: the view region
// and the culling entry are the whole space rather than missing, so that
// what culls against them draws everything.
TEST_F(SceneRendererGL, WithoutACameraTheViewRegionIsTheWholeSpace) {
  renderer_->setCamera(nullptr);
  ASSERT_TRUE(renderer_->bind(surface_.get()));
  const auto& view = a_->prepared.viewRegion;
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->planes.empty());
  ASSERT_EQ(a_->prepared.cullRegions->size(), 1u);
  ASSERT_NE((*a_->prepared.cullRegions)[0], nullptr);
  EXPECT_TRUE((*a_->prepared.cullRegions)[0]->containsPoint({1e6, -1e6, 1e6}, 0));
  EXPECT_EQ(a_->drawn.viewRegion, view);
  EXPECT_EQ(a_->drawn.camera, nullptr);
  EXPECT_EQ(a_->contextCamera, nullptr);
}

TEST(SceneRenderer, PassesNeedAVisitor) {
  EXPECT_THROW(SceneRenderer::runPasses({}, {}), std::bad_function_call);
}

}  // namespace scenerenderertest
