// Raster objects: shared raster images, sources, bounds and the pass a
// raster draws in; and, through a real context, tiles of a picture larger
// than the largest texture drawn without a seam, tile sampling, and a
// picture that changes its source.

#include <FreeImage.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>

#include "GLTestSurface.h"
#include "gl/GLExtensions.h"
#include "gl/SharedContext.h"
#include "imaging/Image.h"
#include "imaging/ImageBuffer.h"
#include "imaging/Texture.h"
#include "scene/RasterObj.h"

namespace raster_obj_test {

using imaging::ImageBuffer;
using imaging::ImageSize;
using imaging::TexSource;
using scene::RasterObj;

// An image over a pixel buffer in memory; `replace` gives it another
// picture and a new stamp, as a new source does.
class BufferImage : public imaging::IImage {
 public:
  explicit BufferImage(std::shared_ptr<ImageBuffer> buffer) : buffer_(std::move(buffer)) {}
  imaging::IImageBuffer* lockBuffer() override { return buffer_.get(); }
  void unlockBuffer(imaging::IImageBuffer*) override {}
  void unlockBuffer(imaging::IImageBuffer*, ImageSize, ImageSize) override {}
  ImageSize size() override { return buffer_->size(); }
  unsigned int channelCount() override { return buffer_->channelCount(); }
  void addImageListener(imaging::IImageListener<IImage>*) override {}
  void removeImageListener(imaging::IImageListener<IImage>*) override {}
  bool equals(IImage* other) override { return other == this; }
  void replace(std::shared_ptr<ImageBuffer> buffer) {
    buffer_ = std::move(buffer);
    modified(1);
  }

 private:
  std::shared_ptr<ImageBuffer> buffer_;
};

template <class ColourAt>
std::shared_ptr<ImageBuffer> pictureOf(unsigned w, unsigned h, ColourAt colourAt) {
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), 32);
  for (unsigned y = 0; y < h; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < w; ++x) {
      const std::array<std::uint8_t, 4> c = colourAt(x, y);
      line[4 * x + FI_RGBA_RED] = c[0];
      line[4 * x + FI_RGBA_GREEN] = c[1];
      line[4 * x + FI_RGBA_BLUE] = c[2];
      line[4 * x + FI_RGBA_ALPHA] = c[3];
    }
  }
  return std::make_shared<ImageBuffer>(dib);
}

std::array<std::uint8_t, 4> opaqueGrey(unsigned, unsigned) {
  return {128, 128, 128, 255};
}

TexSource sourceOf(const std::shared_ptr<imaging::IImage>& image) {
  TexSource s;
  s.image = image;
  s.mipmaps = false;
  s.compress = false;
  return s;
}

struct ChangeCounter : IModifiedListener {
  int count = 0;
  void modified(Modifiable*, uint32_t) override { ++count; }
};

TEST(RasterObj, EqualSourcesShareARasterImage) {
  auto image = std::make_shared<BufferImage>(pictureOf(8, 4, opaqueGrey));
  RasterObj a, b, c, d;
  EXPECT_NE(c.rasterImg(), d.rasterImg());  // the empty source is never shared
  a.setSource(sourceOf(image));
  b.setSource(sourceOf(image));
  EXPECT_EQ(a.rasterImg(), b.rasterImg());
  TexSource other = sourceOf(image);
  other.compress = true;
  c.setSource(other);
  EXPECT_NE(c.rasterImg(), a.rasterImg());

  ChangeCounter changes;
  a.addListener(&changes);
  a.setSource(sourceOf(image));
  EXPECT_EQ(changes.count, 0);
  a.setSource(other);
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(a.rasterImg(), c.rasterImg());
  a.removeListener(&changes);
}

// Two threads that set an equal source no raster had before, at once, get
// one raster image: the cache makes it once, and each image hears it once.
TEST(RasterObj, EqualSourcesSetOnTwoThreadsAtOnceShareARasterImage) {
  constexpr int kRounds = 200;
  int apart = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto image = std::make_shared<BufferImage>(pictureOf(2, 2, opaqueGrey));
    RasterObj a, b;
    std::barrier start(2);
    std::thread other([&] {
      start.arrive_and_wait();
      b.setSource(sourceOf(image));
    });
    start.arrive_and_wait();
    a.setSource(sourceOf(image));
    other.join();
    if (a.rasterImg() != b.rasterImg()) ++apart;
    EXPECT_EQ(image->listeners().snapshot().size(), 1u);
  }
  EXPECT_EQ(apart, 0) << "rounds of " << kRounds << " with two raster images of one source";
}

// A raster image the loader makes is told to its listeners once the loader's lock is let go:
// a listener that asks the loader again (here for another source) gets its raster image instead
// of waiting on the lock its own thread holds. The other thread finds the new raster image in
// the cache as soon as it is there and starts to hear it, so in some rounds it hears it before
// the loader tells it; the rounds where it did are counted.
TEST(RasterObj, AListenerOfANewRasterImageMayAskTheLoaderAgain) {
  constexpr int kRounds = 300;
  struct Asker : IModifiedListener {
    TexSource other;
    std::shared_ptr<scene::RasterImg> got;
    void modified(Modifiable*, uint32_t) override {
      got = scene::rasterImgCache().get(other, &scene::ImgRasterImgLoader::instance());
    }
  };
  int told = 0;
  for (int round = 0; round < kRounds; ++round) {
    const TexSource source = sourceOf(std::make_shared<BufferImage>(pictureOf(2, 2, opaqueGrey)));
    Asker asker;
    asker.other = sourceOf(std::make_shared<BufferImage>(pictureOf(2, 2, opaqueGrey)));
    std::shared_ptr<scene::RasterImg> heard;
    std::barrier start(2);
    std::thread other([&] {
      start.arrive_and_wait();
      while (!(heard = scene::rasterImgCache().get(source, nullptr))) {
      }
      heard->addListener(&asker);
    });
    start.arrive_and_wait();
    const std::shared_ptr<scene::RasterImg> made =
        scene::rasterImgCache().get(source, &scene::ImgRasterImgLoader::instance());
    other.join();
    EXPECT_EQ(heard, made);
    heard->removeListener(&asker);
    if (asker.got) {
      ++told;
      EXPECT_EQ(asker.got->source(), asker.other);
    }
  }
  RecordProperty("rounds_told_while_loading", told);
}

TEST(RasterObj, Bounds) {
  auto image = std::make_shared<BufferImage>(pictureOf(100, 50, opaqueGrey));
  RasterObj r;
  themath::BoundingBox3<double> none;
  r.growBounds(none);
  EXPECT_FALSE(none.isValid());
  r.setSource(sourceOf(image));
  themath::BoundingBox3<double> box;
  r.growBounds(box);
  EXPECT_EQ(box.minX, 0);
  EXPECT_EQ(box.minY, 0);
  EXPECT_EQ(box.maxX, 100);
  EXPECT_EQ(box.maxY, 50);
  EXPECT_EQ(box.maxZ, 0);
  // Translated by (10, 20, 5) and scaled by 2.
  r.setTransform({2, 0, 0, 10, 0, 2, 0, 20, 0, 0, 1, 5, 0, 0, 0, 1});
  themath::BoundingBox3<double> moved;
  r.growBounds(moved);
  EXPECT_EQ(moved.minX, 10);
  EXPECT_EQ(moved.maxX, 210);
  EXPECT_EQ(moved.maxY, 120);
  EXPECT_EQ(moved.minZ, 5);
  // A corner carried to w = 0 bounds nothing; the others still do.
  r.setTransform({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.01f, 0, 0, 1});
  themath::BoundingBox3<double> projective;
  r.growBounds(projective);
  EXPECT_TRUE(projective.isValid());
  EXPECT_EQ(projective.maxY, 50);
}

TEST(RasterObj, PassFollowsOpacityAndPicture) {
  auto opaque = std::make_shared<BufferImage>(pictureOf(8, 8, opaqueGrey));
  auto holed = std::make_shared<BufferImage>(
      pictureOf(8, 8, [](unsigned x, unsigned y) -> std::array<std::uint8_t, 4> {
        return {10, 10, 10, static_cast<std::uint8_t>(x == 3 && y == 3 ? 0 : 255)};
      }));
  RasterObj r;
  r.setSource(sourceOf(opaque));
  EXPECT_EQ(r.drawPass(), render::irenderable::FirstOpaquePass);
  r.setColor({1, 1, 1, 0.5f});
  EXPECT_EQ(r.drawPass(), render::irenderable::TranslucentPass);
  r.setColor({1, 1, 1, 1});
  r.setSource(sourceOf(holed));
  EXPECT_EQ(r.drawPass(), render::irenderable::TranslucentPass);
  // Another picture for the same image: found again.
  holed->replace(pictureOf(8, 8, opaqueGrey));
  EXPECT_EQ(r.drawPass(), render::irenderable::FirstOpaquePass);
  // Visible while highlighted, even when hidden.
  r.setVisible(false);
  EXPECT_FALSE(r.isVisible());
  r.setHighlighted(true);
  EXPECT_TRUE(r.isVisible());
}

class RasterGL : public testing::Test {
 protected:
  void SetUp() override {
    surface_ = TestSurface::pbuffer(64, 64);
    ASSERT_TRUE(surface_->makeCurrent());
    surface_->loadExtensions();
    surface_->updateGLInfo();
    ASSERT_TRUE(surface_->makeCurrent());
  }

  void limitTextures(std::int32_t maxSize) {
    gl::GLInfo info = surface_->glInfo();
    info.maxTextureSize = maxSize;
    surface_->group()->setGLInfo(info);
  }

  // Draws the raster in its pass, the picture's rectangle (x0, y0) to (x1,
  // y1) filling the 64 x 64 surface.
  void drawRegion(RasterObj& raster, double x0, double y0, double x1, double y1) {
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x0, x1, y0, y1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    render::irenderable::RInfo info;
    info.surface = surface_.get();
    info.pass = raster.drawPass();
    raster.render(info);
    glFinish();
  }

  std::unique_ptr<TestSurface> surface_;
};

TEST_F(RasterGL, LargePictureInTwoTilesWithoutASeam) {
  limitTextures(4096);
  // Grey 200 but for the first and the last column, which are black: a tile
  // sampled as repeated would blend them into the tiles' shared edge.
  auto image = std::make_shared<BufferImage>(
      pictureOf(5000, 3000, [](unsigned x, unsigned) -> std::array<std::uint8_t, 4> {
        const std::uint8_t v = x == 0 || x == 4999 ? 0 : 200;
        return {v, v, v, 255};
      }));
  RasterObj raster;
  raster.setSource(sourceOf(image));
  render::TexParams linear;
  linear.minFilter = 2;
  linear.magFilter = 1;
  raster.setTexParams(linear);
  ASSERT_TRUE(raster.isReady(*surface_));
  const gl::Tiling2D* tiles = raster.rasterImg()->tiles();
  ASSERT_NE(tiles, nullptr);
  ASSERT_EQ(tiles->tiles.size(), 2u);
  EXPECT_EQ(tiles->tiles[0].width, 4096u);
  EXPECT_EQ(tiles->tiles[1].width, 904u);
  EXPECT_EQ(tiles->tiles[1].x0, 4096u);
  EXPECT_EQ(tiles->tiles[0].height, 3000u);

  // Sixteen picture pixels across the surface around the tiles' edge.
  drawRegion(raster, 4088, 1492, 4104, 1508);
  for (int x = 0; x < 64; ++x) {
    const std::uint32_t pixel = readPixel(x, 32);
    EXPECT_NEAR(static_cast<int>(pixel >> 24), 200, 2) << "column " << x;
  }

  // New sampling keeps the tiles clamped at their edges.
  render::TexParams repeat = linear;
  repeat.minFilter = 3;
  repeat.wrapS = 2;
  repeat.wrapT = 2;
  raster.setTexParams(repeat);
  EXPECT_EQ(raster.rasterImg()->textures()[0]->getParams().wrapS, 1);
  drawRegion(raster, 4088, 1492, 4104, 1508);
  EXPECT_NEAR(static_cast<int>(readPixel(31, 32) >> 24), 200, 2);
  EXPECT_NEAR(static_cast<int>(readPixel(32, 32) >> 24), 200, 2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RasterGL, TilesFollowThePicture) {
  auto image = std::make_shared<BufferImage>(pictureOf(16, 16, opaqueGrey));
  RasterObj raster;
  raster.setSource(sourceOf(image));
  drawRegion(raster, 0, 0, 16, 16);
  EXPECT_EQ(readPixel(10, 10), 0x808080FFu);
  ASSERT_TRUE(raster.rasterImg()->hasTiles());

  // Another picture (a new source): the next draw shows it, in its size.
  image->replace(pictureOf(32, 8, [](unsigned, unsigned) -> std::array<std::uint8_t, 4> {
    return {255, 0, 0, 255};
  }));
  drawRegion(raster, 0, 0, 32, 8);
  EXPECT_EQ(readPixel(60, 5), 0xFF0000FFu);
  EXPECT_EQ(raster.rasterImg()->tiles()->width, 32u);

  // Released tiles are built again by the next draw.
  raster.releaseTiles();
  EXPECT_FALSE(raster.rasterImg()->hasTiles());
  drawRegion(raster, 0, 0, 32, 8);
  EXPECT_EQ(readPixel(3, 60), 0xFF0000FFu);

  // A translucent raster blends in the translucent pass.
  raster.setColor({1, 1, 1, 0.5f});
  drawRegion(raster, 0, 0, 32, 8);
  const std::uint32_t blended = readPixel(10, 10);
  EXPECT_NEAR(static_cast<int>(blended >> 24), 128, 2);
}

}  // namespace raster_obj_test
