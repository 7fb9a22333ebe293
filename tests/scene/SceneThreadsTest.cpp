// One textured scene drawn at once by two context groups, each on a render
// thread of its own, as two windows made without a share surface (or a
// window and a worker's buffer) show one model. Shared between the threads:
// the picture (an image decoded from PNG bytes, with mipmaps), its raster
// object with the raster image's tiles, textures and materials, and the
// default light model of the model scenes. Each thread has its own surface,
// camera, scene renderer and model scene. Every frame of each thread shows
// the picture. Both threads make their links to the shared objects at once,
// after their contexts are made. The thread sanitizer build runs it
// (scripts/tsan.sh).

#include <FreeImage.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/OrthoCamera.h"
#include "gl/SharedContext.h"
#include "imaging/Image.h"
#include "imaging/ImageBuffer.h"
#include "imaging/TexSource.h"
#include "io/StreamSrc.h"
#include "io/VectorWriteStream.h"
#include "scene/ModelScene.h"
#include "scene/RasterObj.h"
#include "scene/SceneRenderer.h"
#include "surface/PbufferTestSurface.h"

namespace scenethreadstest {

constexpr int kSize = 32;
constexpr int kFrames = 24;
constexpr std::array<int, 4> kPictureColour = {200, 120, 40, 255};

// A picture of one colour as the bytes of a PNG file.
std::vector<char> pngPicture() {
  FIBITMAP* dib = FreeImage_Allocate(kSize, kSize, 32);
  for (int y = 0; y < kSize; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < kSize; ++x) {
      line[4 * x + FI_RGBA_RED] = static_cast<BYTE>(kPictureColour[0]);
      line[4 * x + FI_RGBA_GREEN] = static_cast<BYTE>(kPictureColour[1]);
      line[4 * x + FI_RGBA_BLUE] = static_cast<BYTE>(kPictureColour[2]);
      line[4 * x + FI_RGBA_ALPHA] = static_cast<BYTE>(kPictureColour[3]);
    }
  }
  imaging::ImageBuffer buffer(dib);
  VectorWriteStream out;
  buffer.save(out, imaging::kImagePNG, 0, -1.0f);
  return *out.data();
}

bool showsPicture(const std::array<int, 4>& pixel) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::abs(pixel[i] - kPictureColour[i]) > 2) return false;
  }
  return true;
}

// Draws a plain triangle and waits for it.
void drawTriangle() {
  glBegin(GL_TRIANGLES);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(0, 1);
  glEnd();
  glFinish();
}

// Draws the frames of one window: its own group, camera, renderer and
// model scene over the shared raster and a raster of its own, of a source no
// raster had before (the threads look it up in the raster image cache at
// once). Answers how many frames showed the picture; `ownImage` is what the
// cache gave the thread's own raster.
int drawFrames(const std::shared_ptr<scene::RasterObj>& raster, const imaging::TexSource& ownSource,
               std::mutex& warmUp, std::barrier<>& start,
               std::shared_ptr<scene::RasterImg>& ownImage) {
  // Mesa sets up its process-wide state at the first context and LLVM's at
  // the first shader compile, with synchronisation the sanitizer does not
  // see: the threads make their contexts and draw a triangle of no scene in
  // turn before they draw the scene at once.
  std::unique_ptr<PbufferTestSurface> made;
  {
    const std::lock_guard turn(warmUp);
    made = std::make_unique<PbufferTestSurface>(kSize, kSize, true);
    if (made->makeCurrent()) drawTriangle();
  }
  PbufferTestSurface& surface = *made;
  // Both threads link their objects to the shared raster at once: the scene
  // starts hearing it, and the links' checks walk it, on both threads.
  start.arrive_and_wait();
  auto own = std::make_shared<scene::RasterObj>();
  own->setSource(ownSource);
  own->setTransform(raster->transform());
  ownImage = own->rasterImg();
  auto camera = std::make_shared<camera::OrthoCamera>();
  camera->setEye({0, 0, 10});
  camera->setCenter({0, 0, 0});
  camera->setUp({0, 1, 0});
  camera->setViewHeight(4, true);
  auto model = std::make_shared<scene::ModelScene>();
  model->addRenderables({raster, own});
  auto renderer = std::make_shared<scene::SceneRenderer>();
  renderer->setCamera(camera);
  renderer->add(model);
  renderer->setBounds(&surface, {0, 0, kSize, kSize});
  int shown = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    if (!surface.makeCurrent()) continue;
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!renderer->bind(&surface)) continue;
    glFinish();
    if (showsPicture(readRgba(kSize / 2, kSize / 2))) ++shown;
  }
  // The camera's transform buffers go while the context is there.
  surface.sharedContext()->bufferPool(gl::SharedContext::kCameraTransformsPool).clear();
  model->removeRenderables({raster, own});
  return shown;
}

TEST(SceneThreadsGL, TwoGroupsDrawOneTexturedSceneAtOnce) {
  auto image = std::make_shared<imaging::Image>();
  image->setSource(std::make_shared<VectorStreamSrc>(pngPicture()));
  imaging::TexSource source;
  source.image = image;
  source.mipmaps = true;
  source.compress = false;
  auto raster = std::make_shared<scene::RasterObj>();
  raster->setSource(source);
  // The picture's 32 pixels span -1 to 1: the middle of the 4-unit view.
  const float scale = 2.0f / kSize;
  raster->setTransform({scale, 0, 0, -1, 0, scale, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1});

  imaging::TexSource ownSource = source;
  ownSource.mipmaps = false;

  std::mutex warmUp;
  std::barrier start(2);
  int shownFirst = 0;
  int shownSecond = 0;
  std::shared_ptr<scene::RasterImg> ownFirst;
  std::shared_ptr<scene::RasterImg> ownSecond;
  std::thread first([&] { shownFirst = drawFrames(raster, ownSource, warmUp, start, ownFirst); });
  std::thread second(
      [&] { shownSecond = drawFrames(raster, ownSource, warmUp, start, ownSecond); });
  first.join();
  second.join();
  EXPECT_EQ(shownFirst, kFrames);
  EXPECT_EQ(shownSecond, kFrames);
  // One source, one raster image: the cache made it once.
  EXPECT_EQ(ownFirst, ownSecond);
  EXPECT_EQ(image->lockCount(), 0);
}

}  // namespace scenethreadstest
