// Textures uploaded through a real context (Mesa's llvmpipe under Xvfb): the
// pixels read back, the stored sizes, the mip chain, compression and its
// fallback, region updates, failures reported and retried, and a texture
// following its image to a new source.

#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "GLTestSurface.h"
#include "TestTextures.h"
#include "gl/GLExtensions.h"
#include "gl/SharedContext.h"
#include "imaging/Image.h"
#include "imaging/TestPictures.h"
#include "imaging/Texture.h"
#include "io/StreamSrc.h"
#include "io/VectorWriteStream.h"
#include "support/LogCapture.h"

namespace texture_gl_test {

using namespace imaging;
using texturetest::PixelImage;
using texturetest::RefusingBuffer;

using Rgba = std::array<std::uint8_t, 4>;

// A 32-bit bitmap of colourAt(x, y) (R, G, B, A).
template <class ColourAt>
std::shared_ptr<ImageBuffer> bufferOf(unsigned w, unsigned h, ColourAt colourAt) {
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), 32);
  for (unsigned y = 0; y < h; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < w; ++x) {
      const Rgba c = colourAt(x, y);
      line[4 * x + FI_RGBA_RED] = c[0];
      line[4 * x + FI_RGBA_GREEN] = c[1];
      line[4 * x + FI_RGBA_BLUE] = c[2];
      line[4 * x + FI_RGBA_ALPHA] = c[3];
    }
  }
  return std::make_shared<ImageBuffer>(dib);
}

Rgba gradient(unsigned x, unsigned y) {
  return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
          static_cast<std::uint8_t>((x + y) / 2), 255};
}

struct LevelPixels {
  int width = 0, height = 0;
  std::vector<Rgba> pixels;
  Rgba at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The level of the texture bound to GL_TEXTURE_2D, as RGBA bytes.
LevelPixels readLevel(int level) {
  LevelPixels out;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &out.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &out.height);
  out.pixels.resize(static_cast<std::size_t>(out.width * out.height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!out.pixels.empty()) {
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  }
  return out;
}

GLint storedFormat() {
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  return format;
}

std::vector<char> pngOf(FIBITMAP* dib) {
  ImageBuffer buffer(dib);
  VectorWriteStream out;
  buffer.save(out, kImagePNG, 0, -1.0f);
  return *out.data();
}

TexSource plainSource(const std::shared_ptr<IImage>& image) {
  TexSource s;
  s.image = image;
  s.mipmaps = false;
  s.compress = false;
  return s;
}

class TextureGL : public testing::Test {
 protected:
  void SetUp() override {
    surface_ = TestSurface::pbuffer(64, 64);
    ASSERT_TRUE(surface_->makeCurrent());
    surface_->loadExtensions();
    surface_->updateGLInfo();
    ASSERT_TRUE(surface_->makeCurrent());
  }

  // A context that needs power-of-two textures of at most maxSize.
  void limitTextures(std::int32_t maxSize) {
    surface_->glExtensions()->ARB_texture_non_power_of_two.available = false;
    gl::GLInfo info = surface_->glInfo();
    info.maxTextureSize = maxSize;
    surface_->group()->setGLInfo(info);
  }

  bool driverCompresses() const {
    return surface_->glExtensions()->EXT_texture_compression_s3tc.available;
  }

  std::unique_ptr<TestSurface> surface_;
};

TEST_F(TextureGL, UploadedPixelsReadBack) {
  auto image = std::make_shared<PixelImage>(imagingtest::patternBuffer());
  Texture texture(plainSource(image));
  ASSERT_TRUE(texture.bind(surface_.get()));
  const LevelPixels level = readLevel(0);
  ASSERT_EQ(level.width, static_cast<int>(imagingtest::kWidth));
  ASSERT_EQ(level.height, static_cast<int>(imagingtest::kHeight));
  for (unsigned y = 0; y < imagingtest::kHeight; ++y) {
    for (unsigned x = 0; x < imagingtest::kWidth; ++x) {
      ASSERT_EQ(level.at(static_cast<int>(x), static_cast<int>(y)), imagingtest::patternAt(x, y))
          << x << "," << y;
    }
  }
  EXPECT_EQ(texture.size().x, imagingtest::kWidth);
  EXPECT_EQ(image->locks, 0);
  texture.unbind();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureGL, PowerOfTwoAndMaximumSize) {
  limitTextures(256);
  // Red and green climb from 0 to 255 over the picture.
  auto ramp = [](unsigned x, unsigned y) {
    return Rgba{static_cast<std::uint8_t>(x * 255 / 299), static_cast<std::uint8_t>(y * 255 / 199),
                0, 255};
  };
  auto image = std::make_shared<PixelImage>(bufferOf(300, 200, ramp));
  TexSource s = plainSource(image);
  s.width = 300;
  s.height = 200;
  Texture texture(s);
  ASSERT_TRUE(texture.bind(surface_.get()));
  EXPECT_EQ(texture.size().x, 256u);
  EXPECT_EQ(texture.size().y, 256u);
  const LevelPixels level = readLevel(0);
  EXPECT_EQ(level.width, 256);
  EXPECT_EQ(level.height, 256);
  // The picture is stretched, not cut: its corners land in the corners.
  EXPECT_NEAR(level.at(0, 0)[0], 0, 2);
  EXPECT_NEAR(level.at(255, 255)[0], 255, 2);
  EXPECT_NEAR(level.at(255, 255)[1], 255, 2);

  // A part of the picture is rescaled on its own: its pixels, not the
  // whole picture's.
  TexSource part = s;
  part.x = 100;
  part.y = 50;
  part.width = 50;
  part.height = 60;
  Texture partTexture(part);
  ASSERT_TRUE(partTexture.bind(surface_.get()));
  const LevelPixels p = readLevel(0);
  EXPECT_EQ(p.width, 64);
  EXPECT_EQ(p.height, 64);
  EXPECT_NEAR(p.at(0, 0)[0], ramp(100, 50)[0], 2);
  EXPECT_NEAR(p.at(0, 0)[1], ramp(100, 50)[1], 2);
  EXPECT_NEAR(p.at(63, 63)[0], ramp(149, 109)[0], 2);
  EXPECT_NEAR(p.at(63, 63)[1], ramp(149, 109)[1], 2);
}

TEST_F(TextureGL, MipChain) {
  auto image = std::make_shared<PixelImage>(bufferOf(8, 2, gradient));
  TexSource s = plainSource(image);
  s.mipmaps = true;
  Texture texture(s);
  ASSERT_TRUE(texture.bind(surface_.get()));
  const std::array<std::array<int, 2>, 5> sizes = {{{8, 2}, {4, 1}, {2, 1}, {1, 1}, {0, 0}}};
  for (int level = 0; level < 5; ++level) {
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, sizes[level][0]) << level;
    EXPECT_EQ(h, sizes[level][1]) << level;
  }
  GLint minFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);

  // A 1 x 1 picture stores one level, also with mipmaps.
  auto dot = std::make_shared<PixelImage>(bufferOf(1, 1, gradient));
  TexSource d = plainSource(dot);
  d.mipmaps = true;
  Texture one(d);
  ASSERT_TRUE(one.bind(surface_.get()));
  GLint w = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 0);
}

TEST_F(TextureGL, ParametersSentWhereTheyDiffer) {
  auto image = std::make_shared<PixelImage>(bufferOf(4, 4, gradient));
  Texture a(plainSource(image));
  Texture b(plainSource(image));
  ASSERT_EQ(a.data(), b.data());
  TexParams nearest;
  nearest.minFilter = 0;
  nearest.wrapS = 1;
  b.setParams(nearest);
  GLint filter = 0, wrap = 0;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(a.bind(surface_.get()));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_REPEAT);
    ASSERT_TRUE(b.bind(surface_.get()));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  }
  EXPECT_EQ(b.data()->appliedParams(surface_->sharedContext()).minFilter, 0);
}

TEST_F(TextureGL, CompressionAndItsFallback) {
  // The driver's own answer: S3TC storage when it offers it.
  auto image = std::make_shared<PixelImage>(bufferOf(16, 16, gradient));
  TexSource s = plainSource(image);
  s.compress = true;
  if (driverCompresses()) {
    Texture texture(s);
    LogCapture capture;
    ASSERT_TRUE(texture.bind(surface_.get()));
    EXPECT_EQ(capture.messages(), "");
    EXPECT_EQ(storedFormat(), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    EXPECT_EQ(texture.internalFormat(surface_->sharedContext()), 98);
  }

  // A compressed upload that fails prints the message once and stores the
  // picture uncompressed: the buffer refuses its first level.
  surface_->glExtensions()->EXT_texture_compression_s3tc.available = true;
  auto inner = bufferOf(16, 16, gradient);
  auto refusing = std::make_shared<PixelImage>(std::make_shared<RefusingBuffer>(inner, 1));
  TexSource r = plainSource(refusing);
  r.compress = true;
  Texture fallback(r);
  LogCapture capture;
  EXPECT_TRUE(fallback.bind(surface_.get()));
  EXPECT_EQ(capture.messages(), "Texture compression failed.  Using no compression.\n");
  EXPECT_EQ(storedFormat(), GL_RGBA);
  EXPECT_EQ(readLevel(0).at(15, 3), gradient(15, 3));
}

TEST_F(TextureGL, RegionUpdates) {
  auto buffer = bufferOf(37, 23, gradient);
  auto image = std::make_shared<PixelImage>(buffer);
  Texture texture(plainSource(image));
  ASSERT_TRUE(texture.bind(surface_.get()));
  auto paint = [&](unsigned x0, unsigned y0, unsigned w, unsigned h, Rgba colour) {
    IImageBuffer* pixels = image->lockBuffer();
    ImgPixel p{};
    // The buffer's pixels are red, green, blue and alpha in that order.
    for (int i = 0; i < 4; ++i) p.u8[i] = colour[static_cast<std::size_t>(i)];
    for (unsigned y = y0; y < y0 + h; ++y) {
      for (unsigned x = x0; x < x0 + w; ++x) buffer->setPixel({x, y}, p);
    }
    image->unlockBuffer(pixels, {x0, y0}, {w, h});
  };
  paint(5, 3, 2, 2, {255, 0, 0, 255});
  ASSERT_TRUE(texture.data()->dirtyBox(surface_->sharedContext()).has_value());
  ASSERT_TRUE(texture.bind(surface_.get()));
  EXPECT_FALSE(texture.data()->dirtyBox(surface_->sharedContext()).has_value());
  const LevelPixels level = readLevel(0);
  EXPECT_EQ(level.at(5, 3), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(level.at(6, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(level.at(7, 4), gradient(7, 4));
  EXPECT_EQ(level.at(4, 3), gradient(4, 3));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureGL, RegionUpdateOfARescaledTexture) {
  // Stored stretched to 64 x 32: a changed region is sent with the scale of
  // the whole texture, so the texture equals a fresh upload of the picture.
  limitTextures(4096);
  auto buffer = bufferOf(37, 23, gradient);
  auto image = std::make_shared<PixelImage>(buffer);
  Texture texture(plainSource(image));
  ASSERT_TRUE(texture.bind(surface_.get()));
  ASSERT_EQ(texture.size().x, 64u);
  IImageBuffer* pixels = image->lockBuffer();
  ImgPixel red{};
  red.u8[0] = 255;
  red.u8[3] = 255;
  for (unsigned y = 10; y < 14; ++y) {
    for (unsigned x = 3; x < 9; ++x) buffer->setPixel({x, y}, red);
  }
  image->unlockBuffer(pixels, {3, 10}, {6, 4});
  ASSERT_TRUE(texture.bind(surface_.get()));
  const LevelPixels updated = readLevel(0);

  TexSource fresh = plainSource(image);
  fresh.width = 37;  // another key: its own data, uploaded whole
  Texture reference(fresh);
  ASSERT_TRUE(reference.bind(surface_.get()));
  const LevelPixels expected = readLevel(0);
  ASSERT_EQ(updated.width, expected.width);
  EXPECT_EQ(updated.pixels, expected.pixels);
}

// In a process of its own: the driver's work on compressed sub-images leaves
// threads behind that the sanitizer build's leak checker trips over at exit.
TEST(TextureGLCompressed, RegionAtAnOddOffset) {
  expectInFreshProcess({}, []() -> std::string {
    auto surface = TestSurface::pbuffer(64, 64);
    if (!surface->makeCurrent()) return "cannot make the surface current";
    surface->loadExtensions();
    surface->updateGLInfo();
    if (!surface->makeCurrent()) return "cannot make the surface current";
    // Without S3TC in the driver there is nothing to check.
    if (!surface->glExtensions()->EXT_texture_compression_s3tc.available) return "";
    auto buffer = bufferOf(37, 23, gradient);
    auto image = std::make_shared<PixelImage>(buffer);
    TexSource s = plainSource(image);
    s.compress = true;
    Texture texture(s);
    if (!texture.bind(surface.get())) return "first upload failed";
    IImageBuffer* pixels = image->lockBuffer();
    ImgPixel red{};
    red.u8[0] = 255;
    red.u8[3] = 255;
    buffer->setPixel({5, 3}, red);
    image->unlockBuffer(pixels, {5, 3}, {1, 1});
    while (glGetError() != GL_NO_ERROR) {
    }
    // Sent as whole 4 x 4 blocks: no GL error, and the pixel shows.
    std::string failures;
    if (!texture.bind(surface.get())) failures += "region update failed; ";
    if (glGetError() != GL_NO_ERROR) failures += "GL error; ";
    const Rgba shown = readLevel(0).at(5, 3);
    if (shown[0] <= 200 || shown[1] >= 60) failures += "the changed pixel does not show; ";
    return failures;
  });
}

TEST_F(TextureGL, AnotherPictureOfTheSameSizeFillsTheLevels) {
  auto image = std::make_shared<PixelImage>(bufferOf(16, 8, gradient));
  TexSource s = plainSource(image);
  s.mipmaps = true;
  Texture texture(s);
  ASSERT_TRUE(texture.bind(surface_.get()));
  const auto red = [](unsigned, unsigned) { return Rgba{255, 0, 0, 255}; };
  image->replace(bufferOf(16, 8, red));
  ASSERT_TRUE(texture.bind(surface_.get()));
  for (int level = 0; level < 5; ++level) {
    const LevelPixels pixels = readLevel(level);
    EXPECT_EQ(pixels.width, std::max(1, 16 >> level)) << level;
    EXPECT_EQ(pixels.at(pixels.width - 1, pixels.height - 1), (Rgba{255, 0, 0, 255})) << level;
  }
  // A picture of another size gets new levels.
  image->replace(bufferOf(4, 4, red));
  ASSERT_TRUE(texture.bind(surface_.get()));
  EXPECT_EQ(readLevel(0).width, 4);
  GLint w = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureGL, FailuresAreReportedAndRetried) {
  auto image = std::make_shared<PixelImage>(bufferOf(4, 4, gradient));
  image->decodable = false;
  Texture texture(plainSource(image));
  EXPECT_FALSE(texture.bind(surface_.get()));
  // The same stamp as before: the next bind still tries again.
  image->decodable = true;
  const int before = image->lockCalls;
  EXPECT_TRUE(texture.bind(surface_.get()));
  EXPECT_EQ(image->lockCalls, before + 1);
  EXPECT_EQ(readLevel(0).at(3, 2), gradient(3, 2));
  // Once sent, a bind sends nothing.
  EXPECT_TRUE(texture.bind(surface_.get()));
  EXPECT_EQ(image->lockCalls, before + 1);

  // Without an image there is nothing to send: not a failure.
  Texture empty(TexSource{});
  EXPECT_TRUE(empty.bind(surface_.get()));
  EXPECT_EQ(empty.size().x, 0u);
}

TEST_F(TextureGL, FollowsTheImageToANewSource) {
  auto image = std::make_shared<Image>();
  image->setSource(std::make_shared<VectorStreamSrc>(
      pngOf(imagingtest::patternBitmap(imagingtest::kWidth, imagingtest::kHeight))));
  Texture texture(plainSource(image));
  ASSERT_TRUE(texture.bind(surface_.get()));
  EXPECT_EQ(readLevel(0).at(5, 7), imagingtest::patternAt(5, 7));

  FIBITMAP* other = FreeImage_Allocate(8, 4, 32);
  for (unsigned y = 0; y < 4; ++y) {
    BYTE* line = FreeImage_GetScanLine(other, static_cast<int>(y));
    for (unsigned x = 0; x < 8; ++x) {
      line[4 * x + FI_RGBA_RED] = 1;
      line[4 * x + FI_RGBA_GREEN] = 2;
      line[4 * x + FI_RGBA_BLUE] = 3;
      line[4 * x + FI_RGBA_ALPHA] = 4;
    }
  }
  image->setSource(std::make_shared<VectorStreamSrc>(pngOf(other)));
  ASSERT_TRUE(texture.bind(surface_.get()));
  const LevelPixels level = readLevel(0);
  EXPECT_EQ(level.width, 8);
  EXPECT_EQ(level.height, 4);
  EXPECT_EQ(level.at(2, 1), (Rgba{1, 2, 3, 4}));
  EXPECT_EQ(texture.size().x, 8u);
}

// Two surfaces made without sharing: each is a context group of its own,
// as two windows made without a share surface are.
class TextureGLGroups : public testing::Test {
 protected:
  void SetUp() override {
    for (std::unique_ptr<TestSurface>* s : {&a_, &b_}) {
      *s = TestSurface::pbuffer(16, 16);
      ASSERT_TRUE((*s)->makeCurrent());
      (*s)->loadExtensions();
      (*s)->updateGLInfo();
    }
    ASSERT_NE(a_->sharedContext(), b_->sharedContext());
  }
  void TearDown() override { gl::glx::restoreBinding({}); }

  // Binds the texture in the surface's context and reads its level 0 back.
  LevelPixels bindAndRead(Texture& texture, TestSurface& surface) {
    EXPECT_TRUE(surface.makeCurrent());
    EXPECT_TRUE(texture.bind(&surface));
    return readLevel(0);
  }

  std::unique_ptr<TestSurface> a_;
  std::unique_ptr<TestSurface> b_;
};

// Two textures of one picture bound in turn in two groups: each group
// makes its own GL object and receives the picture once, and later binds
// send nothing, whichever group bound last. A changed region waits for
// each group and is sent to each once.
TEST_F(TextureGLGroups, EachGroupKeepsItsOwnObjectAndUploadsOnce) {
  auto buffer = bufferOf(8, 4, gradient);
  auto image = std::make_shared<PixelImage>(buffer);
  Texture inA(plainSource(image));
  Texture inB(plainSource(image));
  ASSERT_EQ(inA.data(), inB.data());
  const std::shared_ptr<TextureData>& data = inA.data();
  std::uint32_t nameA = gl::GLResource::kNoName;
  std::uint32_t nameB = gl::GLResource::kNoName;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(bindAndRead(inA, *a_).at(5, 3), gradient(5, 3));
    EXPECT_EQ(bindAndRead(inB, *b_).at(5, 3), gradient(5, 3));
    if (round == 0) {
      nameA = data->name(a_->sharedContext());
      nameB = data->name(b_->sharedContext());
    }
    EXPECT_EQ(data->name(a_->sharedContext()), nameA);
    EXPECT_EQ(data->name(b_->sharedContext()), nameB);
  }
  EXPECT_NE(nameA, gl::GLResource::kNoName);
  EXPECT_NE(nameB, gl::GLResource::kNoName);
  EXPECT_EQ(image->lockCalls, 2);
  EXPECT_EQ(data->groupCount(), 2u);

  // A region painted once is sent to each group's object, and once only.
  IImageBuffer* pixels = image->lockBuffer();
  ImgPixel red{};
  red.u8[0] = 255;
  red.u8[3] = 255;
  buffer->setPixel({2, 1}, red);
  image->unlockBuffer(pixels, {2, 1}, {1, 1});
  EXPECT_TRUE(data->dirtyBox(a_->sharedContext()).has_value());
  EXPECT_TRUE(data->dirtyBox(b_->sharedContext()).has_value());
  const int locksBefore = image->lockCalls;
  EXPECT_EQ(bindAndRead(inA, *a_).at(2, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_FALSE(data->dirtyBox(a_->sharedContext()).has_value());
  EXPECT_TRUE(data->dirtyBox(b_->sharedContext()).has_value());
  EXPECT_EQ(bindAndRead(inB, *b_).at(2, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(bindAndRead(inA, *a_).at(2, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(image->lockCalls, locksBefore + 2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A texture dropped on a thread that is no group's render thread makes no
// GL call there: the name of each group waits in that group's queue of
// pending releases and is deleted in that group when its thread makes it
// current.
TEST_F(TextureGLGroups, ADroppedTextureReleasesEachGroupsNameThroughItsQueue) {
  auto image = std::make_shared<PixelImage>(bufferOf(4, 4, gradient));
  auto texture = std::make_unique<Texture>(plainSource(image));
  bindAndRead(*texture, *a_);
  bindAndRead(*texture, *b_);
  const std::uint32_t nameA = texture->data()->name(a_->sharedContext());
  const std::uint32_t nameB = texture->data()->name(b_->sharedContext());
  const std::weak_ptr<TextureData> data = texture->data();
  std::thread([&] { texture.reset(); }).join();
  EXPECT_TRUE(data.expired());
  for (TestSurface* surface : {a_.get(), b_.get()}) {
    EXPECT_EQ(surface->group()->pendingReleases(), 1u);
    EXPECT_TRUE(surface->group()->empty());
  }
  ASSERT_TRUE(a_->makeCurrent());
  EXPECT_TRUE(glIsTexture(nameA));
  ASSERT_TRUE(b_->makeCurrent());
  EXPECT_TRUE(glIsTexture(nameB));

  ASSERT_TRUE(a_->group()->makeCurrent());
  EXPECT_EQ(a_->group()->pendingReleases(), 0u);
  EXPECT_FALSE(glIsTexture(nameA));
  EXPECT_EQ(b_->group()->pendingReleases(), 1u);
  ASSERT_TRUE(b_->group()->makeCurrent());
  EXPECT_EQ(b_->group()->pendingReleases(), 0u);
  EXPECT_FALSE(glIsTexture(nameB));
}

}  // namespace texture_gl_test
