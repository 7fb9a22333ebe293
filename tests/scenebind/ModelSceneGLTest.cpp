// A model scene built through the bridge and drawn off screen, as Java draws an export: render
// buffers that share one pbuffer's context group are made, drawn once and dropped in turn, the
// model scene and its camera living on between them. And a scene drawn into a window and the
// buffers that share it, before and after the window's context is made again.

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BridgeBatch.h"
#include "camera/OrthoCamera.h"
#include "gl/SharedContext.h"
#include "gl/platform/Glx.h"
#include "panel/OverlayLayout.h"
#include "panel/RenderPanel.h"
#include "panel/VirtualRenderSurface.h"
#include "primdata/GeomStreamWriter.h"
#include "primdata/PrimAttrSetBuf.h"
#include "scene/Backgrounds.h"
#include "scene/SceneRenderer.h"
#include "scenebind/GeomDisplayClasses.h"
#include "scenebind/ModelSceneClasses.h"
#include "scenebind/SceneClasses.h"
#include "shading/MatPgmAllocators.h"
#include "shading/PPLMatPgm.h"
#include "support/LoadRoutineDrawing.h"
#include "surface/PbufferTestSurface.h"
#include "surface/RenderWindow.h"
// Last: Xlib's macros clash with names in the headers above.
#include "surface/XTestWindow.h"

namespace model_scene_gl_test {

using bridgebatch::Batch;
using bridgebatch::nativebuffered;

constexpr int kSize = 32;

// One red triangle about the origin, drawn with the material of the key (0 for none): the
// view's centre lies inside it, its corners outside.
std::vector<uint8_t> redTriangle(uint32_t material = 0) {
  geomstream::Writer w(6);
  geomstream::Face face;
  face.attr.color = {1, 0, 0, 1};
  face.attr.material = material;
  w.header(0, 1);
  w.triangle(face, {-1, -1, 0}, {1, -1, 0}, {0, 1, 0});
  w.end();
  return w.bytes;
}

std::array<uint8_t, 3> pixel(const std::vector<uint8_t>& rgb, int x, int y) {
  const size_t at = 3 * (size_t(y) * kSize + size_t(x));
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// A panel that draws the scene through the camera over a blue background.
std::shared_ptr<panel::RenderPanel> overBlue(
    const std::shared_ptr<camera::Camera>& view,
    const std::shared_ptr<scenebind::CompoundModelScene>& scene) {
  auto renderer = std::make_shared<scene::SceneRenderer>();
  renderer->setCamera(view);
  renderer->add(scene);
  auto background = std::make_shared<scene::ClearableBackground>();
  background->setColor({0, 0, 1, 1});
  background->setClearColor(true);
  auto layout = std::make_shared<panel::OverlayLayout>();
  layout->add(background, 0, 1, 1);
  layout->add(renderer, 0, 1, 1);
  auto panel = std::make_shared<panel::RenderPanel>();
  panel->setLayout(layout);
  return panel;
}

TEST(BridgedModelSceneGL, BuffersDrawnAndDroppedInTurnShowTheScene) {
  scenebind::registerNativeClasses();
  testsupport::installLoadRoutineDrawing();
  auto parent = std::make_shared<PbufferTestSurface>(kSize, kSize, false);
  ASSERT_TRUE(parent->makeCurrent());

  const uint32_t display = 93001, model = 93002, camera = 93003;
  const std::array<double, 6> box{-1, -1, 0, 1, 1, 0};
  Batch build;
  build.create(nativebuffered("GeomDisplay"), display).init(display).append(redTriangle());
  build.create(nativebuffered("ModelScene"), model);
  build.call(nativebuffered("ModelScene"), model, 2).u32(1).u32(display);  // addSceneObjects
  build.create(nativebuffered("OrthoCamera"), camera);
  build.call(nativebuffered("Camera"), camera, 15).put(box);           // fitToBox
  build.call(nativebuffered("Camera"), camera, 24).put(box).put(0.1);  // fitClipRangeToBox
  build.call(nativebuffered("Scene"), model, 0).u32(camera);           // setCamera
  build.run();
  std::shared_ptr<scenebind::CompoundModelScene> scene =
      scenebind::ModelSceneNatives::header()->get(model);
  ASSERT_NE(scene, nullptr);
  std::shared_ptr<camera::Camera> view = scenebind::CameraNatives::header()->get(camera);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::shared_ptr<panel::RenderPanel> panel = overBlue(view, scene);
    auto buffer = std::make_shared<panel::RenderBuffer>(parent, nullptr,
                                                        gl::RenderSurface::Size{kSize, kSize});
    buffer->setPanel(panel);
    std::vector<uint8_t> rgb(size_t(kSize) * kSize * 3, 7);
    ASSERT_TRUE(
        buffer->setBuffer(rgb.data(), rgb.size(), kSize * 3, 1, imaging::pixellayout::kRGB));
    ASSERT_TRUE(buffer->render({0, 0, kSize, kSize}));
    const std::array<uint8_t, 3> centre = pixel(rgb, kSize / 2, kSize / 2);
    EXPECT_GT(centre[0], 100);
    EXPECT_LT(centre[1], 40);
    EXPECT_LT(centre[2], 40);
    for (auto [x, y] : {std::pair{0, 0}, {kSize - 1, 0}, {0, kSize - 1}, {kSize - 1, kSize - 1}}) {
      EXPECT_EQ(pixel(rgb, x, y), (std::array<uint8_t, 3>{0, 0, 255})) << x << ", " << y;
    }
    // The next round draws through a new buffer; this one, and the surface the light block of
    // the group was first written through, are gone.
  }

  Batch drop;
  drop.remove(model).remove(display).remove(camera).run();
  scene.reset();
  parent->sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
  parent.reset();
  gl::glx::restoreBinding({});
}

// The keys of one model scene's objects: a display of the red triangle in a model scene seen
// through a camera fitted to its box, and when given (not 0) the opaque red material the
// triangle is drawn with.
struct SceneKeys {
  uint32_t display;
  uint32_t model;
  uint32_t camera;
  uint32_t material = 0;
};

std::shared_ptr<panel::RenderPanel> redTriangleOverBlue(const SceneKeys& keys) {
  const std::array<double, 6> box{-1, -1, 0, 1, 1, 0};
  Batch build;
  if (keys.material != 0) {
    geomstream::Writer record(6);
    geomstream::Writer::Material red;
    red.ambient.color = red.diffuse.color = {1, 0, 0, 1};
    red.opacity.color = {1, 1, 1, 1};
    record.material(red);
    build.create(nativebuffered("NativeMaterial"), keys.material)
        .init(keys.material)
        .append(record.bytes);
  }
  build.create(nativebuffered("GeomDisplay"), keys.display)
      .init(keys.display)
      .append(redTriangle(keys.material));
  build.create(nativebuffered("ModelScene"), keys.model);
  build.call(nativebuffered("ModelScene"), keys.model, 2).u32(1).u32(keys.display);
  build.create(nativebuffered("OrthoCamera"), keys.camera);
  build.call(nativebuffered("Camera"), keys.camera, 15).put(box);
  build.call(nativebuffered("Camera"), keys.camera, 24).put(box).put(0.1);
  build.call(nativebuffered("Scene"), keys.model, 0).u32(keys.camera);
  build.run();
  return overBlue(scenebind::CameraNatives::header()->get(keys.camera),
                  scenebind::ModelSceneNatives::header()->get(keys.model));
}

// The RGB rows a buffer draws of the panel.
std::vector<uint8_t> drawn(panel::RenderBuffer& buffer,
                           const std::shared_ptr<panel::RenderPanel>& panel) {
  buffer.setPanel(panel);
  std::vector<uint8_t> rgb(size_t(kSize) * kSize * 3, 7);
  EXPECT_TRUE(buffer.setBuffer(rgb.data(), rgb.size(), kSize * 3, 1, imaging::pixellayout::kRGB));
  EXPECT_TRUE(buffer.render({0, 0, kSize, kSize}));
  buffer.releaseBuffer();
  return rgb;
}

// The depth at the window's centre once it drew the panel.
float depthAtTheCentre(surface::RenderWindow& window,
                       const std::shared_ptr<panel::RenderPanel>& panel) {
  window.setPanel(panel);
  EXPECT_TRUE(window.render({0, 0, kSize, kSize}));
  return window.readDepth(kSize / 2, kSize / 2);
}

// The ways a window's context is made again: destroyed first, or made once more over the one it
// has.
enum class Remake { DestroyThenInit, InitAgain };

TEST(BridgedModelSceneGL, AWindowsContextMadeAgainDrawsWhatItDrewBefore) {
  scenebind::registerNativeClasses();
  testsupport::installLoadRoutineDrawing();
  gl::PixelFormatSpec request;
  request.buffers = 2;
  uint32_t nextKey = 93100;
  for (Remake remake : {Remake::DestroyThenInit, Remake::InitAgain}) {
    SCOPED_TRACE(remake == Remake::DestroyThenInit ? "destroyed, then made" : "made again");
    XTestWindow x(kSize, kSize);
    auto window = std::make_shared<surface::RenderWindow>();
    ASSERT_TRUE(window->initContext(x.id(), request, nullptr));
    window->setSize(1, {kSize, kSize});
    const SceneKeys before{nextKey, nextKey + 1, nextKey + 2};
    const SceneKeys after{nextKey + 3, nextKey + 4, nextKey + 5};
    nextKey += 6;
    const std::shared_ptr<panel::RenderPanel> oldScene = redTriangleOverBlue(before);
    auto oldBuffer = std::make_shared<panel::RenderBuffer>(window, nullptr,
                                                           gl::RenderSurface::Size{kSize, kSize});
    const std::vector<uint8_t> expected = drawn(*oldBuffer, oldScene);
    const std::array<uint8_t, 3> centre = pixel(expected, kSize / 2, kSize / 2);
    EXPECT_GT(centre[0], 100);
    EXPECT_LT(centre[2], 40);
    EXPECT_EQ(pixel(expected, 0, 0), (std::array<uint8_t, 3>{0, 0, 255}));
    EXPECT_NEAR(depthAtTheCentre(*window, oldScene), 0.5f, 1e-3f);

    if (remake == Remake::DestroyThenInit) window->destroyContext();
    ASSERT_TRUE(window->initContext(x.id(), request, nullptr));
    window->setSize(1, {kSize, kSize});

    EXPECT_EQ(drawn(*oldBuffer, oldScene), expected) << "the old scene in the old buffer";
    auto newBuffer = std::make_shared<panel::RenderBuffer>(window, nullptr,
                                                           gl::RenderSurface::Size{kSize, kSize});
    EXPECT_EQ(drawn(*newBuffer, oldScene), expected) << "the old scene in a new buffer";
    EXPECT_NEAR(depthAtTheCentre(*window, oldScene), 0.5f, 1e-3f) << "the old scene";
    const std::shared_ptr<panel::RenderPanel> newScene = redTriangleOverBlue(after);
    EXPECT_EQ(drawn(*oldBuffer, newScene), expected) << "a new scene in the old buffer";
    EXPECT_EQ(drawn(*newBuffer, newScene), expected) << "a new scene in the new buffer";
    EXPECT_NEAR(depthAtTheCentre(*window, newScene), 0.5f, 1e-3f) << "the new scene";

    Batch drop;
    for (const SceneKeys& keys : {before, after}) {
      drop.remove(keys.model).remove(keys.display).remove(keys.camera);
    }
    drop.run();
    window->setPanel(nullptr);
    oldBuffer.reset();
    newBuffer.reset();
    window->sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
    window.reset();
  }
  gl::glx::restoreBinding({});
}

// A model scene drawn in a context group of its own: a pbuffer, and a render buffer sharing it
// that draws the scene into memory. Made, drawn and dropped on one thread, the group's.
class SceneInItsOwnGroup {
 public:
  explicit SceneInItsOwnGroup(const SceneKeys& keys)
      : keys_(keys),
        panel_(redTriangleOverBlue(keys)),
        parent_(std::make_shared<PbufferTestSurface>(kSize, kSize, false)),
        buffer_(std::make_shared<panel::RenderBuffer>(parent_, nullptr,
                                                      gl::RenderSurface::Size{kSize, kSize})) {}
  SceneInItsOwnGroup(const SceneInItsOwnGroup&) = delete;
  SceneInItsOwnGroup& operator=(const SceneInItsOwnGroup&) = delete;
  ~SceneInItsOwnGroup() {
    Batch drop;
    drop.remove(keys_.model).remove(keys_.display).remove(keys_.camera);
    if (keys_.material != 0) drop.remove(keys_.material);
    drop.run();
    buffer_->setPanel(nullptr);
    panel_.reset();
    buffer_.reset();
    parent_->sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
    parent_.reset();
    gl::glx::restoreBinding({});
  }

  // The pixel at the centre of the scene drawn now.
  std::array<uint8_t, 3> centre() {
    const std::vector<uint8_t> rgb = drawn(*buffer_, panel_);
    EXPECT_EQ(pixel(rgb, 0, 0), (std::array<uint8_t, 3>{0, 0, 255})) << "the blue corner";
    return pixel(rgb, kSize / 2, kSize / 2);
  }

 private:
  SceneKeys keys_;
  std::shared_ptr<panel::RenderPanel> panel_;
  std::shared_ptr<PbufferTestSurface> parent_;
  std::shared_ptr<panel::RenderBuffer> buffer_;
};

bool isRed(const std::array<uint8_t, 3>& rgb) {
  return rgb[0] > 100 && rgb[1] < 40 && rgb[2] < 40;
}

std::string text(const std::array<uint8_t, 3>& rgb) {
  return std::to_string(rgb[0]) + ", " + std::to_string(rgb[1]) + ", " + std::to_string(rgb[2]);
}

// A thread of its own that runs the work it is given, one piece at a time, the caller waiting
// for each: the render thread of the groups made in that work.
class WorkerThread {
 public:
  WorkerThread() : thread_([this] { loop(); }) {}
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void run(const std::function<void()>& work) {
    std::unique_lock lock(mutex_);
    work_ = &work;
    changed_.notify_all();
    changed_.wait(lock, [&] { return work_ == nullptr; });
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || work_ != nullptr; });
      if (stop_) return;
      (*work_)();
      work_ = nullptr;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* work_ = nullptr;
  bool stop_ = false;
  std::thread thread_;
};

// Two model scenes, each in a context group of its own (shared with no other), drawn on two
// threads in turn: the test's thread keeps its group through every round; a worker thread makes
// its group once and keeps it, or makes and drops one each round. Both draw the triangle every
// time, whichever thread drew first, with or without a material of the bridge.
TEST(BridgedModelSceneGL, ScenesOfTwoGroupsDrawnOnTwoThreadsInTurnBothShowTheTriangle) {
  scenebind::registerNativeClasses();
  testsupport::installLoadRoutineDrawing();
  uint32_t nextKey = 93200;
  auto keys = [&](bool withMaterial) {
    const SceneKeys made{nextKey, nextKey + 1, nextKey + 2, withMaterial ? nextKey + 3 : 0};
    nextKey += 4;
    return made;
  };
  for (bool withMaterial : {true, false}) {
    for (bool workerFirst : {false, true}) {
      for (bool workerKeepsItsGroup : {true, false}) {
        SCOPED_TRACE(std::string(withMaterial ? "a material" : "no material") +
                     (workerFirst ? ", the worker first" : ", the test's thread first") +
                     (workerKeepsItsGroup ? ", one worker group" : ", a worker group a round"));
        SceneInItsOwnGroup here(keys(withMaterial));
        WorkerThread worker;
        std::unique_ptr<SceneInItsOwnGroup> there;
        for (int round = 0; round < 3; ++round) {
          SCOPED_TRACE(round);
          if (!workerFirst) {
            const std::array<uint8_t, 3> centre = here.centre();
            EXPECT_TRUE(isRed(centre)) << "here, before the worker: " << text(centre);
          }
          const SceneKeys workerKeys = keys(withMaterial);
          std::array<uint8_t, 3> drawnThere{};
          worker.run([&] {
            if (!there) there = std::make_unique<SceneInItsOwnGroup>(workerKeys);
            drawnThere = there->centre();
            if (!workerKeepsItsGroup) there.reset();
          });
          EXPECT_TRUE(isRed(drawnThere)) << "on the worker: " << text(drawnThere);
          const std::array<uint8_t, 3> centre = here.centre();
          EXPECT_TRUE(isRed(centre)) << "here, after the worker: " << text(centre);
        }
        worker.run([&] { there.reset(); });
      }
    }
  }
}

// A surface of a context group of its own (a pbuffer shared with no other) and a render buffer
// sharing it, made, drawn with and dropped on one thread: the group's render thread.
class OwnGroup {
 public:
  OwnGroup()
      : parent_(std::make_shared<PbufferTestSurface>(kSize, kSize, false)),
        buffer_(std::make_shared<panel::RenderBuffer>(parent_, nullptr,
                                                      gl::RenderSurface::Size{kSize, kSize})) {}
  OwnGroup(const OwnGroup&) = delete;
  OwnGroup& operator=(const OwnGroup&) = delete;
  ~OwnGroup() {
    buffer_->setPanel(nullptr);
    buffer_.reset();
    parent_->sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
    parent_.reset();
    gl::glx::restoreBinding({});
  }

  std::vector<uint8_t> draw(const std::shared_ptr<panel::RenderPanel>& panel) {
    return drawn(*buffer_, panel);
  }

 private:
  std::shared_ptr<PbufferTestSurface> parent_;
  std::shared_ptr<panel::RenderBuffer> buffer_;
};

// One scene (a material, a display, a model scene, its camera, a panel) drawn through two
// context groups that share nothing, in turn: A, then B, then A again, B drawn on the test's
// thread or on a thread of its own, the panel drawing directly or off screen (its framebuffer
// and texture made again in each group it draws in). Every frame shows the triangle over blue,
// and each group draws the same pixels every time.
TEST(BridgedModelSceneGL, OneSceneDrawnThroughTwoGroupsInTurnShowsTheTriangleInEach) {
  scenebind::registerNativeClasses();
  testsupport::installLoadRoutineDrawing();
  uint32_t nextKey = 93300;
  for (const auto& [otherThread, offscreen] :
       {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(otherThread ? "B on a thread of its own" : "B on the test's thread");
    SCOPED_TRACE(offscreen ? "the panel drawn off screen" : "the panel drawn directly");
    const SceneKeys keys{nextKey, nextKey + 1, nextKey + 2, nextKey + 3};
    nextKey += 4;
    std::shared_ptr<panel::RenderPanel> panel = redTriangleOverBlue(keys);
    if (offscreen) {
      gl::FramebufferRequest request;
      request.forceOffscreen = true;
      request.colorTexture = true;
      panel->setBaseRequest(request);
      panel->setCompositeMode(panel::RenderPanel::kBlendedQuad);
    }
    auto a = std::make_unique<OwnGroup>();
    WorkerThread worker;
    std::unique_ptr<OwnGroup> b;
    auto onB = [&](const std::function<void()>& work) {
      if (otherThread) {
        worker.run(work);
      } else {
        work();
      }
    };
    const std::vector<uint8_t> first = a->draw(panel);
    EXPECT_TRUE(isRed(pixel(first, kSize / 2, kSize / 2))) << "A first";
    EXPECT_EQ(pixel(first, 0, 0), (std::array<uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ(panel->offscreenFramebuffer() != nullptr, offscreen);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      std::vector<uint8_t> inB;
      onB([&] {
        if (!b) b = std::make_unique<OwnGroup>();
        inB = b->draw(panel);
      });
      EXPECT_TRUE(inB == first) << "B, centre " << text(pixel(inB, kSize / 2, kSize / 2));
      const std::vector<uint8_t> again = a->draw(panel);
      EXPECT_TRUE(again == first) << "A again, centre " << text(pixel(again, kSize / 2, kSize / 2));
    }
    onB([&] { b.reset(); });
    panel.reset();
    Batch drop;
    drop.remove(keys.model).remove(keys.display).remove(keys.camera).remove(keys.material).run();
    a.reset();
  }
}

}  // namespace model_scene_gl_test
