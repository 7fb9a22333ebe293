// Textures without a GL context: the format choice, the stored size of an
// upload, the cache of shared data, sampling parameters, pixel access and
// alpha coverage.

#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TestPictures.h"
#include "TestTextures.h"
#include "gl/SharedContext.h"
#include "imaging/Texture.h"
#include "imaging/TextureFormatChoice.h"
#include "support/LogCapture.h"

namespace texture_test {

using namespace imaging;
using texturetest::PixelImage;

// A 32-bit bitmap whose pixel (x, y) has the alpha alphaAt(x, y).
template <class AlphaAt>
std::shared_ptr<ImageBuffer> rgbaBuffer(unsigned w, unsigned h, AlphaAt alphaAt) {
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), 32);
  for (unsigned y = 0; y < h; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < w; ++x) {
      // The FI_RGBA_ macros give FreeImage's byte offset of each colour on the current platform,
      // because the order in memory differs between platforms. Fixed offsets could swap red and
      // blue.
      line[4 * x + FI_RGBA_RED] = 10;
      line[4 * x + FI_RGBA_GREEN] = 20;
      line[4 * x + FI_RGBA_BLUE] = 30;
      line[4 * x + FI_RGBA_ALPHA] = static_cast<BYTE>(alphaAt(x, y));
    }
  }
  return std::make_shared<ImageBuffer>(dib);
}

std::shared_ptr<ImageBuffer> floatBuffer(unsigned w, unsigned h, float alpha) {
  FIBITMAP* dib = FreeImage_AllocateT(FIT_RGBAF, static_cast<int>(w), static_cast<int>(h));
  for (unsigned y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
    for (unsigned x = 0; x < w; ++x) line[x] = {0.5f, 0.5f, 0.5f, alpha};
  }
  return std::make_shared<ImageBuffer>(dib);
}

std::shared_ptr<ImageBuffer> rgbBuffer(unsigned w, unsigned h) {
  return std::make_shared<ImageBuffer>(
      FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), 24));
}

// The other fields keep their defaults, which select the whole picture: the cache test gets the
// full pattern size from such a source.
TexSource sourceOf(const std::shared_ptr<IImage>& image) {
  TexSource s;
  s.image = image;
  return s;
}

// Counts matches of start anywhere in text, not just at line starts. The search goes on one
// character after the last hit, so overlapping matches count too: "aa" is found twice in "aaa".
int countLines(const std::string& text, const std::string& start) {
  int n = 0;
  for (std::size_t pos = text.find(start); pos != std::string::npos;
       pos = text.find(start, pos + 1)) {
    ++n;
  }
  return n;
}

// Counts notifications whatever their sender or flags. The tests register it by address and remove
// it before it goes out of scope, so that no later change is reported to a dead object.
struct ChangeCounter : IModifiedListener {
  int count = 0;
  void modified(Modifiable*, uint32_t) override { ++count; }
};

TEST(TextureFormatChoice, ChoiceTable) {
  struct Row {
    bool supported;
    TexFormat requested;
    unsigned channels;
    bool compress;
    TexFormat expected;
  };
  // Request 0 means that none was made, and the channel count then picks the format. Four channels
  // give 98 with compression wanted and supported, else 19; three give 95 or 18; one and two give
  // 16 and 17 even with compress set; 0 and 5 channels fall back to 19.
  const Row rows[] = {
      {true, 0, 4, true, 98},    {false, 0, 4, true, 19}, {true, 0, 4, false, 19},
      {true, 0, 3, true, 95},    {false, 0, 3, true, 18}, {true, 0, 2, true, 17},
      {true, 0, 1, true, 16},    {true, 0, 0, true, 19},  {true, 0, 5, true, 19},
      {true, 3, 1, true, 83},    {false, 3, 1, true, 3},  {true, 1, 4, true, 81},
      {true, 4, 2, true, 84},    {true, 2, 1, false, 2},  {true, 46, 4, true, 46},
      {false, 46, 4, false, 46}, {true, 19, 4, true, 19}, {true, 98, 3, false, 98},
  };
  for (const Row& r : rows) {
    // Requests 1, 3 and 4 move up by 80 when compression is wanted and supported, so 3 becomes 83
    // but stays 3 without support. Requests 46, 19 and 98 come back unchanged.
    EXPECT_EQ(chooseTextureFormat(r.supported, r.requested, r.channels, r.compress), r.expected)
        << "supported " << r.supported << " requested " << r.requested << " channels " << r.channels
        << " compress " << r.compress;
  }
  // A null group keeps the request, even none; a group without surfaces
  // has no extension table and so no compression.
  EXPECT_EQ(chooseTextureFormat(static_cast<const gl::SharedContext*>(nullptr), 0, 4, true), 0);
  EXPECT_EQ(chooseTextureFormat(static_cast<const gl::SharedContext*>(nullptr), 3, 1, true), 3);
  gl::SharedContext empty;
  EXPECT_FALSE(empty.supportsTextureCompression());
  EXPECT_EQ(chooseTextureFormat(&empty, 0, 4, true), 19);
}

TEST(TextureFormatChoice, UncompressedEquivalents) {
  // The rows cover 81 to 102 without a gap, plus the neighbours 80 and 103, which must map to
  // themselves. Several compressed codes share one plain format, 96 to 99 giving 19, so the
  // mapping can't be undone.
  const std::pair<TexFormat, TexFormat> rows[] = {
      {81, 1},   {82, 2},  {83, 3},  {84, 4},  {85, 16}, {86, 17},   {87, 18},
      {88, 19},  {89, 45}, {90, 46}, {91, 16}, {92, 21}, {93, 17},   {94, 25},
      {95, 18},  {96, 19}, {97, 19}, {98, 19}, {99, 19}, {100, 46},  {101, 53},
      {102, 53}, {0, 0},   {19, 19}, {46, 46}, {80, 80}, {103, 103}, {-1, -1}};
  for (const auto& [compressed, plain] : rows) {
    EXPECT_EQ(uncompressedTextureFormat(compressed), plain) << compressed;
    EXPECT_EQ(isCompressedFormat(compressed), compressed >= 81 && compressed <= 102) << compressed;
  }
}

TEST(TextureFormatChoice, FormatsWithAlpha) {
  // RGB10_A2 (41), its integer form (42) and the BPTC alpha formats (99,
  // 100) have alpha too.
  const TexFormat withAlpha[] = {1,  2,  4,  19, 36, 37, 38, 39, 40, 41, 42, 43, 44, 46, 50, 54,
                                 75, 76, 77, 78, 79, 80, 81, 84, 88, 90, 96, 97, 98, 99, 100};
  const TexFormat without[] = {3, 5, 16, 17, 18, 20, 31, 45, 53, 74, 82, 83, 89, 95, 101, 102};
  // The channel count passed contradicts the expected result, 3 with the alpha formats and 4 with
  // the others, so a pass shows that a nonzero format outweighs the channel count.
  for (TexFormat f : withAlpha) EXPECT_TRUE(textureFormatHasAlpha(f, 3)) << f;
  for (TexFormat f : without) EXPECT_FALSE(textureFormatHasAlpha(f, 4)) << f;
  EXPECT_TRUE(textureFormatHasAlpha(0, 4));
  EXPECT_FALSE(textureFormatHasAlpha(0, 3));

  auto rgba =
      std::make_shared<PixelImage>(rgbaBuffer(2, 2, [](unsigned, unsigned) { return 255; }));
  auto rgb = std::make_shared<PixelImage>(rgbBuffer(2, 2));
  EXPECT_TRUE(Texture(sourceOf(rgba)).hasAlpha());
  EXPECT_FALSE(Texture(sourceOf(rgb)).hasAlpha());
  TexSource explicitAlpha = sourceOf(rgb);
  explicitAlpha.format = 41;
  EXPECT_TRUE(Texture(explicitAlpha).hasAlpha());
}

TEST(TextureUploadPlan, ClampedRectangleAndStoredSize) {
  struct Row {
    std::int32_t x, y, width, height;
    bool powerOfTwo, multipleOfFour;
    // 0 means no limit. Otherwise the limit applies to each side by itself, so 300 x 200 with 128
    // becomes 128 x 128 and loses its proportions.
    std::uint32_t maxSize;
    bool planned;
    unsigned rw, rh, tw, th;
  };
  // On a 300 x 200 image.
  const Row rows[] = {
      {0, 0, -1, -1, false, false, 4096, true, 300, 200, 300, 200},
      {0, 0, 300, 200, true, false, 256, true, 300, 200, 256, 256},
      {0, 0, 30, 17, false, true, 4096, true, 30, 17, 32, 20},
      {0, 0, 32, 20, false, true, 4096, true, 32, 20, 32, 20},
      {10, 20, 1, 1, true, false, 256, true, 1, 1, 1, 1},
      {250, 150, 100, 100, false, false, 0, true, 50, 50, 50, 50},
      {0, 0, 300, 200, false, false, 128, true, 300, 200, 128, 128},
      // Outside the image: nothing to store (the power-of-two rule once
      // divided by the empty width here).
      {400, 0, 10, 10, true, false, 256, false, 0, 10, 0, 0},
      {0, 250, 10, 10, true, false, 256, false, 10, 0, 0, 0},
      {-5, 0, 10, 10, true, false, 256, false, 0, 10, 0, 0},
  };
  for (const Row& r : rows) {
    TexSource s;
    s.x = r.x;
    s.y = r.y;
    s.width = r.width;
    s.height = r.height;
    // A width and height of -1 reach to the image's far edge, and 100 pixels from x = 250 are cut
    // to 50. A start at x = -5 empties the width instead of keeping the 5 pixels that lie inside.
    const ImageRect rect = clampSourceRect({300, 200}, s);
    EXPECT_EQ(rect.width, r.rw) << r.x << "," << r.y;
    EXPECT_EQ(rect.height, r.rh) << r.x << "," << r.y;
    // The stored size starts from the clamped rectangle. With multipleOfFour, 30 x 17 is rounded
    // up to 32 x 20, while 32 x 20 stays; with powerOfTwo and a limit of 256, 300 x 200 becomes
    // 256 x 256.
    const auto plan = planTextureUpload(rect, r.powerOfTwo, r.multipleOfFour, r.maxSize);
    ASSERT_EQ(plan.has_value(), r.planned) << r.x << "," << r.y;
    if (!plan) continue;
    EXPECT_EQ(plan->stored.x, r.tw) << r.x << "," << r.y << " " << r.width;
    EXPECT_EQ(plan->stored.y, r.th) << r.x << "," << r.y << " " << r.height;
    EXPECT_EQ(plan->rescaled(), r.tw != r.rw || r.th != r.rh);
  }
}

TEST(TextureUploadPlan, LevelPartsOfAChangedRegion) {
  struct Row {
    ImageRect changed;
    int level;
    bool blocks;
    ImageRect expected;
  };
  // A 37 x 23 texture: levels 37x23, 18x11, 9x5, 4x2, 2x1, 1x1.
  const Row rows[] = {
      {{5, 3, 2, 2}, 0, false, {5, 3, 2, 2}},
      // Texels 5 and 6 of level 0 fall in texels 2 and 3 of level 1.
      {{5, 3, 2, 2}, 1, false, {2, 1, 2, 2}},
      {{5, 3, 2, 2}, 5, false, {0, 0, 1, 1}},
      // Compressed storage: whole 4 x 4 blocks, the last ones cut at the edge.
      {{5, 3, 2, 2}, 0, true, {4, 0, 4, 8}},
      {{35, 21, 2, 2}, 0, true, {32, 20, 5, 3}},
      {{5, 3, 2, 2}, 3, true, {0, 0, 4, 2}},
      {{36, 22, 1, 1}, 0, false, {36, 22, 1, 1}},
      // Level 2 is 9 x 5 made from all 37 x 23 pixels: the last pixel is in
      // its last texel.
      {{36, 22, 1, 1}, 2, false, {8, 4, 1, 1}},
  };
  for (const Row& r : rows) {
    // For {5, 3, 2, 2} at level 1, columns 5 to 6 halve to 2 to 3 and rows 3 to 4 to 1 to 2, hence
    // {2, 1, 2, 2}. At level 0 with blocks, rows 3 and 4 lie in different blocks, so the part
    // grows to rows 0 to 7, while columns 5 and 6 share the block that starts at 4.
    const auto part = levelUpdateRect({37, 23}, r.changed, r.level, r.blocks);
    ASSERT_TRUE(part.has_value()) << r.changed.x << " level " << r.level;
    EXPECT_EQ(*part, r.expected) << r.changed.x << " level " << r.level << " blocks " << r.blocks
                                 << ": " << part->x << "," << part->y << " " << part->width << "x"
                                 << part->height;
  }
}

TEST(TextureCache, EqualSourcesShareData) {
  auto image = std::make_shared<PixelImage>(imagingtest::patternBuffer());
  // The cache is shared by the whole process and may hold keys from elsewhere, so later counts are
  // taken relative to this one.
  const std::uint64_t keysBefore = textureCache().keyCount();
  TexSource key = sourceOf(image);
  auto a = std::make_shared<Texture>(key);
  auto b = std::make_shared<Texture>(key);
  EXPECT_EQ(a->data(), b->data());
  EXPECT_EQ(a->size().x, imagingtest::kWidth);
  EXPECT_EQ(a->size().y, imagingtest::kHeight);

  TexSource uncompressed = key;
  uncompressed.compress = false;
  TexSource part = key;
  part.width = 5;
  Texture c(uncompressed);
  Texture d(part);
  EXPECT_NE(c.data(), a->data());
  EXPECT_NE(d.data(), a->data());
  EXPECT_EQ(d.size().x, 5u);
  EXPECT_EQ(textureCache().keyCount(), keysBefore + 3);

  // An equal source changes nothing; another one is a change.
  ChangeCounter changes;
  a->addListener(&changes);
  a->setSource(key);
  EXPECT_EQ(changes.count, 0);
  a->setSource(part);
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(a->data(), d.data());
  a->removeListener(&changes);

  // A source rectangle outside the image has no size.
  TexSource outside = key;
  outside.x = 100;
  EXPECT_EQ(Texture(outside).size().x, 0u);

  // The data dies with its last texture and leaves the cache.
  std::weak_ptr<TextureData> shared = b->data();
  a.reset();
  b.reset();
  EXPECT_TRUE(shared.expired());
  EXPECT_EQ(textureCache().keyCount(), keysBefore + 2);
}

TEST(TextureParams, ChangesAndComparison) {
  Texture t(TexSource{});
  EXPECT_EQ(t.channelCount(), 0);
  EXPECT_EQ(t.size().x, 0u);
  ChangeCounter changes;
  t.addListener(&changes);
  t.setParams(TexParams{});
  EXPECT_EQ(changes.count, 0);
  TexParams nan;
  nan.maxAnisotropy = std::numeric_limits<float>::quiet_NaN();
  t.setParams(nan);
  t.setParams(nan);
  EXPECT_EQ(changes.count, 2);  // a NaN never equals
  TexParams other;
  other.wrapS = 1;
  // The first call replaces the NaN and counts; the second finds equal parameters, so the total
  // goes from 2 to 3.
  t.setParams(other);
  t.setParams(other);
  EXPECT_EQ(changes.count, 3);
  t.removeListener(&changes);
  EXPECT_FALSE(TexParams::invalid().sameAs(TexParams{}));
  EXPECT_TRUE(TexParams::invalid().sameAs(TexParams::invalid()));
}

TEST(TextureParams, GLCodes) {
  // Code, mipmapped min filter, plain min filter, mag filter, wrap, wrap
  // on OpenGL 1.1.
  struct Row {
    // In the expected columns -1 marks a code without a GL constant, except for env, where the
    // answer is 0.
    std::int32_t code, mipMin, plainMin, mag, wrap, legacyWrap, env;
  };
  // The first part of a mipmapped filter's name is the filter within a level, the last part the
  // one between levels. Without mipmaps the first part remains, so code 1 turns from
  // GL_NEAREST_MIPMAP_LINEAR into GL_NEAREST.
  const Row rows[] = {
      {0, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER,
       GL_MODULATE},
      {1, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP, GL_REPLACE},
      {2, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, -1, GL_REPEAT, GL_REPEAT, GL_DECAL},
      {3, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, -1, -1, -1, GL_BLEND},
      {4, -1, -1, -1, -1, -1, 0},
      {-1, -1, -1, -1, -1, -1, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(glMinFilter(r.code, true), r.mipMin) << r.code;
    EXPECT_EQ(glMinFilter(r.code, false), r.plainMin) << r.code;
    EXPECT_EQ(glMagFilter(r.code), r.mag) << r.code;
    EXPECT_EQ(glWrap(r.code, false), r.wrap) << r.code;
    // GL_CLAMP_TO_EDGE came with OpenGL 1.2, so on 1.1 code 1 falls back to GL_CLAMP.
    EXPECT_EQ(glWrap(r.code, true), r.legacyWrap) << r.code;
    EXPECT_EQ(glEnvMode(r.code), r.env) << r.code;
  }
}

TEST(TextureParams, IntersectRects) {
  struct Row {
    IntRect a, b;
    bool meets;
    IntRect expected;
  };
  // The far edge isn't part of a rectangle: one that ends at x = 10 doesn't meet one that begins
  // there, and a zero width meets nothing. Of a rectangle from -5 with width 10, the 5 pixels from
  // 0 on remain.
  const Row rows[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, false, {}},
      {{-5, -5, 10, 10}, {0, 0, 100, 100}, true, {0, 0, 5, 5}},
      {{0, 0, 10, 10}, {2, 3, 1, 1}, true, {2, 3, 1, 1}},
      {{0, 0, 0, 10}, {0, 0, 10, 10}, false, {}},
  };
  for (const Row& r : rows) {
    const auto overlap = intersectRects(r.a, r.b);
    ASSERT_EQ(overlap.has_value(), r.meets);
    if (overlap) {
      EXPECT_EQ(*overlap, r.expected);
    }
  }
}

TEST(TextureCoverage, ClassificationTable) {
  struct Row {
    const char* name;
    std::shared_ptr<IImageBuffer> buffer;
    std::uint64_t channel;
    AlphaCoverage expected;
    bool visits;
  };
  // Opaque needs the full value in each pixel, Translucent has no pixel at the full value, and
  // Mixed has both kinds, as with one 254 among 255s. The ramp x * 15 ends at 225, so none of its
  // pixels is full. A float of 1.5 counts as full, while NaN doesn't.
  const Row rows[] = {
      {"opaque", rgbaBuffer(16, 8, [](unsigned, unsigned) { return 255; }), 3, render::Opaque,
       true},
      {"one 254",
       rgbaBuffer(16, 8, [](unsigned x, unsigned y) { return x == 9 && y == 5 ? 254 : 255; }), 3,
       render::Mixed, true},
      {"all below 255", rgbaBuffer(16, 8, [](unsigned x, unsigned) { return x * 15; }), 3,
       render::Translucent, true},
      {"red of an opaque picture", rgbaBuffer(4, 4, [](unsigned, unsigned) { return 255; }), 0,
       render::Translucent, true},
      {"alpha of three channels", rgbBuffer(4, 4), 3, render::Opaque, false},
      {"float 1.5", floatBuffer(4, 4, 1.5f), 3, render::Opaque, true},
      {"float NaN", floatBuffer(4, 4, std::numeric_limits<float>::quiet_NaN()), 3,
       render::Translucent, true},
  };
  for (const Row& r : rows) {
    auto image = std::make_shared<PixelImage>(r.buffer);
    TexSource s = sourceOf(image);
    s.compress = false;
    Texture t(s);
    LogCapture capture;
    EXPECT_EQ(t.getAlphaCoverage(nullptr, r.channel, false), r.expected) << r.name;
    // Read before the scans below, so that nothing they log can enter the count.
    const std::string out = capture.messages();
    EXPECT_EQ(countLines(out, "Calculated AC="), r.visits ? 1 : 0) << r.name << ": " << out;
    if (r.visits) {
      EXPECT_NE(out.find("Calculated AC=" + std::to_string(r.expected) + " ("), std::string::npos)
          << out;
    }
    EXPECT_EQ(image->locks, 0) << r.name;
    // The interface's own scan (no cache) agrees.
    EXPECT_EQ(t.render::ITexture::getAlphaCoverage(nullptr, r.channel, false), r.expected)
        << r.name;
    // So does a scan on several threads.
    if (r.visits) {
      for (std::uint32_t threads : {1u, 2u, 8u}) {
        // The rectangle is far larger than the pictures and must be cut to them. Eight threads
        // also outnumber the 4 rows of the smallest buffers.
        EXPECT_EQ(alphaCoverageOf(*r.buffer, {0, 0, 1000, 1000}, r.channel, threads), r.expected)
            << r.name << " on " << threads;
      }
    }
  }

  // A rectangle outside the picture visits nothing: opaque, no timing line.
  auto image = std::make_shared<PixelImage>(rgbaBuffer(4, 4, [](unsigned, unsigned) { return 0; }));
  // Every alpha is 0, so a single visited pixel would make the result something other than Opaque.
  TexSource outside = sourceOf(image);
  outside.x = 10;
  Texture t(outside);
  LogCapture capture;
  EXPECT_EQ(t.getAlphaCoverage(nullptr, 3, false), render::Opaque);
  EXPECT_EQ(capture.messages(), "");
}

TEST(TextureCoverage, ThreadsAgree) {
  // Bands of rows on several threads: the one odd pixel decides wherever it
  // lies, and a scan stopped early on one thread still says Mixed.
  for (unsigned odd : {0u, 100u * 300u + 7u, 299u * 300u + 299u}) {
    // odd is y * 300 + x: 0 is the first pixel, 30007 is x = 7 in row 100, and 89999 is the last
    // pixel. Its 17 among 255s makes the whole picture Mixed.
    auto buffer = rgbaBuffer(
        300, 300, [odd](unsigned x, unsigned y) { return y * 300 + x == odd ? 17 : 255; });
    for (std::uint32_t threads : {1u, 2u, 3u, 8u}) {
      EXPECT_EQ(alphaCoverageOf(*buffer, {0, 0, 300, 300}, 3, threads), render::Mixed)
          << odd << " on " << threads;
      // Outside the odd pixel's rows: opaque.
      const unsigned row = odd / 300;
      // Begins one row past the odd pixel, for example at row 101, and runs beyond the buffer's
      // end, so it needs cutting too. An odd pixel in the last row leaves no rows to look at,
      // hence the condition below.
      const ImageRect above{0, row + 1, 300, 300};
      if (row + 1 < 300) {
        EXPECT_EQ(alphaCoverageOf(*buffer, above, 3, threads), render::Opaque) << odd;
      }
    }
  }
  EXPECT_EQ(coverageThreadsFor({0, 0, 100, 100}), 1u);
}

TEST(TextureCoverage, CachedUntilThePictureChanges) {
  auto image = std::make_shared<PixelImage>(
      rgbaBuffer(8, 8, [](unsigned x, unsigned) { return x < 4 ? 255 : 100; }));
  Texture t(sourceOf(image));
  // Runs the queries in order and returns how many of them scanned the pixels. A cached answer
  // writes no line, so the log tells the two apart; a new capture per call keeps the counts
  // separate.
  auto scans = [&](const std::vector<std::uint64_t>& channels) {
    LogCapture capture;
    for (std::uint64_t c : channels) t.getAlphaCoverage(nullptr, c, false);
    return countLines(capture.messages(), "Calculated AC=");
  };
  EXPECT_EQ(scans({3, 3}), 1);
  EXPECT_EQ(scans({3}), 0);
  // The cache holds the result of one channel. Asking for 0 pushes out the result for 3, so both
  // queries scan.
  EXPECT_EQ(scans({0, 3}), 2);

  // A changed region drops the cache; an empty one does not.
  IImageBuffer* pixels = image->lockBuffer();
  // The region is 0 wide and 3 high, so nothing counts as changed and the cached coverage stays.
  image->unlockBuffer(pixels, {0, 0}, {0, 3});
  EXPECT_EQ(scans({3}), 0);
  pixels = image->lockBuffer();
  // The pixel is written while the buffer is locked, and the unlock then reports the 1 x 1 region
  // that drops the cache.
  static_cast<ImageBuffer*>(pixels)->setPixel({0, 0}, ImgPixel{{1, 2, 3, 50}});
  image->unlockBuffer(pixels, {0, 0}, {1, 1});
  EXPECT_EQ(scans({3}), 1);

  // Another picture (a new source) is a change too: the coverage is that of
  // the new picture.
  EXPECT_EQ(t.getAlphaCoverage(nullptr, 3, false), render::Mixed);
  ChangeCounter changes;
  t.addListener(&changes);
  image->replace(rgbaBuffer(8, 8, [](unsigned, unsigned) { return 255; }));
  EXPECT_GE(changes.count, 1);
  t.removeListener(&changes);
  LogCapture capture;
  EXPECT_EQ(t.getAlphaCoverage(nullptr, 3, false), render::Opaque);
  EXPECT_EQ(countLines(capture.messages(), "Calculated AC="), 1);
}

TEST(TexturePixels, VisitsTheSourceRectangle) {
  auto image = std::make_shared<PixelImage>(imagingtest::patternBuffer());
  TexSource s = sourceOf(image);
  s.x = 3;
  s.y = 2;
  s.width = 10;
  s.height = 7;
  Texture t(s);
  for (bool parallel : {false, true}) {
    // Atomic because the parallel pass may call the visitor from several threads at once.
    std::atomic<int> count{0};
    std::atomic<int> wrong{0};
    LogCapture capture;
    t.forEachPixel(
        [&](const themath::Scalar4<float>& p) {
          ++count;
          // Red is 6x and green 10y of the pattern.
          const float x = p.x * 255.0f / 6.0f;
          const float y = p.y * 255.0f / 10.0f;
          // The rectangle covers x 3 to 12 and y 2 to 8. The margin of one half absorbs rounding
          // when the colours are turned back into coordinates.
          if (x < 2.5f || x > 12.5f || y < 1.5f || y > 8.5f) ++wrong;
        },
        parallel);
    const std::string out = capture.messages();
    EXPECT_EQ(count.load(), 70) << parallel;
    EXPECT_EQ(wrong.load(), 0) << parallel;
    EXPECT_EQ(countLines(out, "[forEachPixel: "), 1) << out;
    EXPECT_EQ(image->locks, 0);
  }

  // A visitor's exception passes on after the timing line and the unlock.
  LogCapture capture;
  EXPECT_THROW(
      t.forEachPixel([](const themath::Scalar4<float>&) { throw std::runtime_error("x"); }, false),
      std::runtime_error);
  EXPECT_EQ(countLines(capture.messages(), "[forEachPixel: "), 1);
  EXPECT_EQ(image->locks, 0);

  // Nothing to visit: no line.
  image->decodable = false;
  LogCapture nothing;
  t.forEachPixel([](const themath::Scalar4<float>&) {}, false);
  EXPECT_EQ(nothing.messages(), "");
}

TEST(TexturePixels, ComponentConversions) {
  struct Row {
    ComponentType type;
    ImgPixel pixel;
    float expected[4];
  };
  ImgPixel u8{};
  u8.u8[0] = 255;
  u8.u8[1] = 0;
  u8.u8[2] = 51;
  u8.u8[3] = 254;
  ImgPixel u16{};
  u16.u16[0] = 65535;
  u16.u16[3] = 0;
  ImgPixel i16{};
  i16.i16[0] = -32767;
  i16.i16[1] = 32767;
  ImgPixel f32{};
  f32.f32[0] = 1.5f;
  f32.f32[3] = -2.0f;
  ImgPixel f64{};
  f64.f64[0] = 0.25;
  // Unsigned integers are divided by their maximum, so 51 becomes 51 / 255 = 0.2 and 65535 becomes
  // 1. Shorts are divided by 32767, which puts -32767 at -1. Floats pass through unclamped, 1.5
  // and -2 included.
  const Row rows[] = {
      {componenttype::kUnsignedByte, u8, {1.0f, 0.0f, 0.2f, 254.0f / 255.0f}},
      {componenttype::kUnsignedShort, u16, {1.0f, 0.0f, 0.0f, 0.0f}},
      {componenttype::kShort, i16, {-1.0f, 1.0f, 0.0f, 0.0f}},
      {componenttype::kFloat, f32, {1.5f, 0.0f, 0.0f, -2.0f}},
      {componenttype::kDouble, f64, {0.25f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Row& r : rows) {
    themath::Scalar4<float> out;
    pixelToFloats(r.type, r.pixel, out);
    EXPECT_FLOAT_EQ(out.x, r.expected[0]) << r.type;
    EXPECT_FLOAT_EQ(out.y, r.expected[1]) << r.type;
    EXPECT_FLOAT_EQ(out.z, r.expected[2]) << r.type;
    EXPECT_FLOAT_EQ(out.w, r.expected[3]) << r.type;
  }
  // A type outside the table leaves the floats as they were.
  themath::Scalar4<float> kept{7, 7, 7, 7};
  pixelToFloats(componenttype::kPaletteIndex, u8, kept);
  EXPECT_EQ(kept.x, 7.0f);
}

}  // namespace texture_test
