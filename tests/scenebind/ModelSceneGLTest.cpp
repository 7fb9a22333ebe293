// A model scene built through the bridge and drawn off screen, as Java draws an export: render
// buffers that share one pbuffer's context group are made, drawn once and dropped in turn, the
// model scene and its camera living on between them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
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
#include "surface/PbufferTestSurface.h"

namespace model_scene_gl_test {

using bridgebatch::Batch;
using bridgebatch::nativebuffered;

constexpr int kSize = 32;

// One red triangle about the origin: the view's centre lies inside it, its corners outside.
std::vector<uint8_t> redTriangle() {
  geomstream::Writer w(6);
  geomstream::Face face;
  face.attr.color = {1, 0, 0, 1};
  w.header(0, 1);
  w.triangle(face, {-1, -1, 0}, {1, -1, 0}, {0, 1, 0});
  w.end();
  return w.bytes;
}

std::array<uint8_t, 3> pixel(const std::vector<uint8_t>& rgb, int x, int y) {
  const size_t at = 3 * (size_t(y) * kSize + size_t(x));
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

TEST(ModelSceneGL, BuffersDrawnAndDroppedInTurnShowTheScene) {
  scenebind::registerNativeClasses();
  panel::installRootPanelFactory();
  shading::installMaterialPrograms();
  shading::installPerPixelPrograms();
  primdata::setMaterialAllocatorLookup(&shading::allocatorsForMaterial);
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

}  // namespace model_scene_gl_test
