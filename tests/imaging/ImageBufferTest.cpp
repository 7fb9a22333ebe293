#include "imaging/ImageBuffer.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "imaging/TestPictures.h"

using namespace imaging;

namespace {

using imagingtest::patternAt;
using imagingtest::patternBuffer;
using imagingtest::pixelOf;

// A 2 x 1 bitmap of a type, its first pixel's bytes set to raw.
std::shared_ptr<ImageBuffer> typedBuffer(FREE_IMAGE_TYPE type, int bpp, const void* raw,
                                         std::size_t bytes) {
  FIBITMAP* dib = FreeImage_AllocateT(type, 2, 1, bpp);
  std::memcpy(FreeImage_GetScanLine(dib, 0), raw, bytes);
  return std::make_shared<ImageBuffer>(dib);
}

// What each pixel type reports and how its first pixel reads (missing alpha
// filled with the type's opaque value).
TEST(ImageBufferPixels, ReaderTable) {
  {
    const std::uint8_t bgr[3] = {10, 20, 30};
    auto b = typedBuffer(FIT_BITMAP, 24, bgr, 3);
    EXPECT_EQ(b->pixelLayout(), pixellayout::kBGR);
    EXPECT_EQ(b->componentType(), componenttype::kUnsignedByte);
    EXPECT_EQ(b->channelCount(), 3u);
    EXPECT_FALSE(b->hasAlpha());
    EXPECT_EQ(pixelOf(*b, 0, 0), (std::array<std::uint8_t, 4>{30, 20, 10, 255}));
  }
  {
    const std::uint8_t bgra[4] = {10, 20, 30, 40};
    auto b = typedBuffer(FIT_BITMAP, 32, bgra, 4);
    EXPECT_EQ(b->pixelLayout(), pixellayout::kBGRA);
    EXPECT_EQ(b->channelCount(), 4u);
    EXPECT_TRUE(b->hasAlpha());
    EXPECT_EQ(pixelOf(*b, 0, 0), (std::array<std::uint8_t, 4>{30, 20, 10, 40}));
  }
  {
    const std::uint16_t words[3] = {1, 2, 3};
    auto b = typedBuffer(FIT_RGB16, 48, words, sizeof words);
    EXPECT_EQ(b->pixelLayout(), pixellayout::kRGB);
    EXPECT_EQ(b->componentType(), componenttype::kUnsignedShort);
    EXPECT_EQ(b->imageType(), FIT_RGB16);
    ImgPixel p{};
    b->getPixel({0, 0}, p);
    EXPECT_EQ((std::vector<int>{p.u16[0], p.u16[1], p.u16[2], p.u16[3]}),
              (std::vector<int>{1, 2, 3, 0xFFFF}));
  }
  {
    const std::uint16_t words[4] = {1, 2, 3, 4};
    auto b = typedBuffer(FIT_RGBA16, 64, words, sizeof words);
    ImgPixel p{};
    b->getPixel({0, 0}, p);
    EXPECT_EQ((std::vector<int>{p.u16[0], p.u16[1], p.u16[2], p.u16[3]}),
              (std::vector<int>{1, 2, 3, 4}));
  }
  {
    const std::int16_t v = -5;
    auto b = typedBuffer(FIT_INT16, 16, &v, sizeof v);
    EXPECT_EQ(b->pixelLayout(), pixellayout::kLuminance);
    EXPECT_EQ(b->componentType(), componenttype::kShort);
    EXPECT_EQ(b->channelCount(), 1u);
    ImgPixel p{};
    b->getPixel({0, 0}, p);
    EXPECT_EQ((std::vector<int>{p.i16[0], p.i16[1], p.i16[2], p.i16[3]}),
              (std::vector<int>{-5, -5, -5, 0x7FFF}));
  }
  {
    const std::uint32_t v = 7;
    auto b = typedBuffer(FIT_UINT32, 32, &v, sizeof v);
    ImgPixel p{};
    b->getPixel({0, 0}, p);
    EXPECT_EQ(p.u32[0], 7u);
    EXPECT_EQ(p.u32[3], 0xFFFFFFFFu);
  }
  {
    const float rgb[3] = {0.25f, 0.5f, 0.75f};
    auto b = typedBuffer(FIT_RGBF, 96, rgb, sizeof rgb);
    EXPECT_EQ(b->componentType(), componenttype::kFloat);
    ImgPixel p{};
    b->getPixel({0, 0}, p);
    EXPECT_EQ((std::vector<float>{p.f32[0], p.f32[1], p.f32[2], p.f32[3]}),
              (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  }
  {
    const double v = 2.5;
    auto b = typedBuffer(FIT_DOUBLE, 64, &v, sizeof v);
    EXPECT_EQ(b->componentType(), componenttype::kDouble);
    ImgPixel p{};
    b->getPixel({0, 0}, p);
    EXPECT_EQ(p.f64[2], 2.5);
    EXPECT_EQ(p.f64[3], 1.0);
  }
  {
    // Complex pixels are not visited: the pixel stays as it was.
    const double v[2] = {1.0, 2.0};
    auto b = typedBuffer(FIT_COMPLEX, 128, v, sizeof v);
    EXPECT_EQ(b->componentType(), componenttype::kNone);
    ImgPixel p{};
    p.u8[0] = 77;
    b->getPixel({0, 0}, p);
    EXPECT_EQ(p.u8[0], 77);
    int visits = 0;
    b->forEachPixel([&](ImageSize, const ImgPixel&) { ++visits; }, {0, 0, 2, 1}, false);
    EXPECT_EQ(visits, 0);
  }
  ImageBuffer none;
  EXPECT_EQ(none.pixelLayout(), pixellayout::kNone);
  EXPECT_EQ(none.channelCount(), 0u);
  EXPECT_EQ(none.bits(), nullptr);
  EXPECT_EQ(none.resizedCopy({4, 4}, 0)->size().x, 0u);
  EXPECT_FALSE(none.resize({4, 4}, 0));
}

TEST(ImageBufferPixels, SetPixelWritesWhatGetPixelReads) {
  auto b = patternBuffer();
  ImgPixel p{};
  p.u8[0] = 1;
  p.u8[1] = 2;
  p.u8[2] = 3;
  p.u8[3] = 4;
  b->setPixel({36, 22}, p);
  EXPECT_EQ(pixelOf(*b, 36, 22), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));

  const std::uint8_t bgr[3] = {0, 0, 0};
  auto rgb = typedBuffer(FIT_BITMAP, 24, bgr, 3);
  rgb->setPixel({1, 0}, p);
  EXPECT_EQ(pixelOf(*rgb, 1, 0), (std::array<std::uint8_t, 4>{1, 2, 3, 255}))
      << "a 24-bit buffer drops alpha";

  const std::uint16_t grey = 0;
  auto lum = typedBuffer(FIT_UINT16, 16, &grey, sizeof grey);
  ImgPixel w{};
  w.u16[0] = 500;
  w.u16[1] = 9;
  lum->setPixel({1, 0}, w);
  ImgPixel r{};
  lum->getPixel({1, 0}, r);
  EXPECT_EQ(r.u16[1], 500) << "only the first component is written";
}

TEST(ImageBufferPixels, PositionsOutsideAreRefused) {
  auto b = patternBuffer();
  ImgPixel p{};
  const ImageSize outside[] = {{37, 0}, {0, 23}, {1000000, 5}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (ImageSize pos : outside) {
    EXPECT_THROW(b->getPixel(pos, p), std::out_of_range) << pos.x << "," << pos.y;
    EXPECT_THROW(b->setPixel(pos, p), std::out_of_range) << pos.x << "," << pos.y;
  }
  ImageBuffer none;
  EXPECT_THROW(none.getPixel({0, 0}, p), std::out_of_range);
}

// Pictures that GL cannot take as they are become 24- or 32-bit buffers.
TEST(ImageBufferPixels, NormalisesPalettesAndSixteenBitPictures) {
  {
    FIBITMAP* dib = FreeImage_Allocate(2, 1, 8);
    RGBQUAD* pal = FreeImage_GetPalette(dib);
    pal[3] = RGBQUAD{30, 20, 10, 0};
    BYTE alpha[256];
    std::memset(alpha, 255, sizeof alpha);
    alpha[3] = 128;
    FreeImage_SetTransparencyTable(dib, alpha, 256);
    FreeImage_GetScanLine(dib, 0)[0] = 3;
    ImageBuffer b(dib);
    EXPECT_EQ(b.bitsPerPixel(), 32u);
    EXPECT_EQ(pixelOf(b, 0, 0), (std::array<std::uint8_t, 4>{10, 20, 30, 128}));
  }
  struct Case {
    const char* name;
    unsigned redMask, greenMask, blueMask;
    std::uint16_t word;
    std::array<std::uint8_t, 4> expected;
  };
  const Case cases[] = {
      // Red 31, green 0, blue 31 in 5-6-5 and in 5-5-5.
      {"565",
       FI16_565_RED_MASK,
       FI16_565_GREEN_MASK,
       FI16_565_BLUE_MASK,
       0xF81F,
       {255, 0, 255, 255}},
      {"555", FI16_555_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK, 0x7C00, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    FIBITMAP* dib = FreeImage_Allocate(2, 1, 16, c.redMask, c.greenMask, c.blueMask);
    std::memcpy(FreeImage_GetScanLine(dib, 0), &c.word, 2);
    ImageBuffer b(dib);
    EXPECT_EQ(b.bitsPerPixel(), 24u) << c.name;
    EXPECT_EQ(b.pixelLayout(), pixellayout::kBGR) << c.name;
    EXPECT_EQ(pixelOf(b, 0, 0), c.expected) << c.name;
  }
}

TEST(ImageBufferLevels, SizesAndTheCache) {
  auto b = std::make_shared<ImageBuffer>(imagingtest::patternBitmap(10, 3));
  EXPECT_EQ(b->levelBuffer(0, 0), b);
  auto level3 = b->levelBuffer(3, 0);
  ASSERT_TRUE(level3);
  EXPECT_EQ(level3->size().x, 1u);
  EXPECT_EQ(level3->size().y, 1u);
  EXPECT_NE(b->levelBuffer(1, 0), b->levelBuffer(1, 0)) << "without a cache every call copies";

  b->setLevelCache(true);
  auto level2 = b->levelBuffer(2, 0);
  ASSERT_TRUE(level2);
  EXPECT_EQ(level2->size().x, 2u);
  EXPECT_EQ(b->levelBuffer(2, 0), level2);
  // Mark level 2: level 3 made afterwards comes from it, not from level 0.
  ImgPixel mark{};
  mark.u8[0] = 250;
  mark.u8[1] = 1;
  mark.u8[2] = 2;
  mark.u8[3] = 255;
  for (unsigned x = 0; x < 2; ++x) level2->setPixel({x, 0}, mark);
  EXPECT_EQ(pixelOf(*b->levelBuffer(3, 0), 0, 0), (std::array<std::uint8_t, 4>{250, 1, 2, 255}));

  EXPECT_TRUE(b->resize({20, 6}, 0));
  EXPECT_TRUE(b->levelCacheEnabled()) << "resizing keeps the cache on but empties it";
  EXPECT_EQ(b->levelBuffer(2, 0)->size().x, 5u);
  b->setLevelCache(false);
  EXPECT_FALSE(b->levelCacheEnabled());

  // Holds of two uploads that overlap, let go in either order: the cache
  // stays on until the last goes, then is what setLevelCache asked for.
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    b->setLevelCache(asked);
    b->holdLevelCache();
    b->holdLevelCache();
    b->letGoLevelCache();
    EXPECT_TRUE(b->levelCacheEnabled());
    b->letGoLevelCache();
    EXPECT_EQ(b->levelCacheEnabled(), asked);
  }
  b->holdLevelCache();
  b->setLevelCache(false);
  EXPECT_TRUE(b->levelCacheEnabled()) << "held by an upload";
  b->letGoLevelCache();
  EXPECT_FALSE(b->levelCacheEnabled());
}

TEST(ImageBufferLevels, AllocateKeepsAMatchingBitmap) {
  ImageBuffer b;
  ASSERT_TRUE(b.allocate({4, 3}, 24));
  std::uint8_t* bits = b.bits();
  bits[0] = 42;
  EXPECT_TRUE(b.allocate({4, 3}, 24));
  EXPECT_EQ(b.bits()[0], 42);
  EXPECT_TRUE(b.allocate({4, 3}, 32));
  EXPECT_EQ(b.bitsPerPixel(), 32u);
  EXPECT_EQ(b.byteSize(), 16u * 3u);
}

TEST(ImageBufferVisits, ClampRect) {
  auto b = std::make_shared<ImageBuffer>(imagingtest::patternBitmap(10, 10));
  const std::pair<ImageRect, ImageRect> cases[] = {
      {{8, 8, 10, 10}, {8, 8, 2, 2}},
      {{12, 0, 5, 5}, {10, 0, 0, 5}},
      {{0, 0, 10, 10}, {0, 0, 10, 10}},
      {{3, 4, 2, 1}, {3, 4, 2, 1}},
      {{0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 0, 10, 10}},
      {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1}, {10, 10, 0, 0}},
  };
  for (auto [in, out] : cases) EXPECT_EQ(b->clampRect(in), out) << in.x << "," << in.y;
  int calls = 0;
  b->forEachPixel([&](ImageSize, const ImgPixel&) { ++calls; }, {12, 0, 5, 5}, false);
  b->forEachPixel([&](ImageSize, const ImgPixel&) { ++calls; }, {12, 0, 5, 5}, true);
  EXPECT_EQ(calls, 0);
}

TEST(ImageBufferVisits, SequentialInRowOrderParallelEachPixelOnce) {
  auto b = patternBuffer();
  const ImageRect rect{3, 2, 30, 20};
  std::vector<std::pair<unsigned, unsigned>> order;
  b->forEachPixel(
      [&](ImageSize pos, const ImgPixel& p) {
        order.emplace_back(pos.x, pos.y);
        const auto c = patternAt(pos.x, pos.y);
        ASSERT_EQ((std::array<std::uint8_t, 4>{p.u8[0], p.u8[1], p.u8[2], p.u8[3]}), c);
      },
      rect, false);
  ASSERT_EQ(order.size(), 600u);
  EXPECT_EQ(order.front(), std::make_pair(3u, 2u));
  EXPECT_EQ(order[1], std::make_pair(4u, 2u));
  EXPECT_EQ(order[30], std::make_pair(3u, 3u));
  EXPECT_EQ(order.back(), std::make_pair(32u, 21u));

  std::mutex lock;
  std::multiset<std::pair<unsigned, unsigned>> seen;
  std::atomic<int> wrong{0};
  b->forEachPixel(
      [&](ImageSize pos, const ImgPixel& p) {
        if (std::array<std::uint8_t, 4>{p.u8[0], p.u8[1], p.u8[2], p.u8[3]} !=
            patternAt(pos.x, pos.y)) {
          ++wrong;
        }
        std::lock_guard guard(lock);
        seen.emplace(pos.x, pos.y);
      },
      rect, true);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(seen.size(), 600u);
  const std::set<std::pair<unsigned, unsigned>> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct.size(), 600u);

  // A visitor stops a visit by throwing, in both kinds.
  for (bool parallel : {false, true}) {
    std::atomic<int> calls{0};
    EXPECT_THROW(b->forEachPixel(
                     [&](ImageSize, const ImgPixel&) {
                       if (++calls == 5) throw std::runtime_error("stop");
                     },
                     rect, parallel),
                 std::runtime_error);
    if (!parallel) {
      EXPECT_EQ(calls.load(), 5);
    }
  }
}

// Where an upload reads: scaled into the level, and never outside it, even
// for a source position at or past the base's edge.
TEST(ImageBufferUpload, SubImageRegion) {
  struct Case {
    ImageSize base, level, source, size;
    std::optional<SubImageRegion> expected;
  };
  const Case cases[] = {
      {{16, 8}, {16, 8}, {4, 2}, {8, 8}, SubImageRegion{4, 2, 8, 6}},
      {{16, 8}, {4, 2}, {8, 4}, {16, 16}, SubImageRegion{2, 1, 2, 1}},
      // The right edge of a non-square level: the last column.
      {{16, 8}, {4, 2}, {16, 0}, {1, 1}, SubImageRegion{3, 0, 1, 1}},
      {{16, 8}, {4, 2}, {0, 8}, {1, 1}, SubImageRegion{0, 1, 1, 1}},
      // Past the edge: still the last column and row, never a wrapped width.
      {{16, 8}, {4, 2}, {1000, 1000}, {5, 5}, SubImageRegion{3, 1, 1, 1}},
      {{16, 8}, {4, 2}, {0xFFFFFFFFu, 0}, {5, 5}, SubImageRegion{3, 0, 1, 2}},
      {{16, 8}, {16, 8}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {5, 5}, SubImageRegion{15, 7, 1, 1}},
      // Halves round up.
      {{4, 4}, {2, 2}, {1, 1}, {1, 1}, SubImageRegion{1, 1, 1, 1}},
      {{0, 0}, {0, 0}, {0, 0}, {1, 1}, std::nullopt},
      {{16, 8}, {0, 0}, {0, 0}, {1, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(subImageRegion(c.base, c.level, c.source, c.size), c.expected)
        << c.source.x << "," << c.source.y << " in " << c.level.x << "x" << c.level.y;
  }
  // Without pixels nothing is uploaded (and no GL call is made).
  ImageBuffer none;
  EXPECT_FALSE(none.uploadSubImage(0x0DE1, {0, 0}, {0, 0}, {1, 1}, 0, 0));
}

}  // namespace
