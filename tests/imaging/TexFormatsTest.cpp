/*
 * Pins the tables that turn the library's numeric format, type and alignment codes into OpenGL
 * constants. The functions are called with plain numbers and no context is made, so the tests need
 * no display. Unknown storage codes fall back to GL_RGBA, whereas the pixel format, type and
 * alignment lookups answer 0.
 */
#include "imaging/TexFormats.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <utility>

using namespace imaging;

namespace {

TEST(TexFormats, InternalFormatsAcrossTheGroupsAndFallbacks) {
  // The rows sample the groups mostly at their edges, where a shifted table would show first.
  // Codes 0, -1 and 103 lie outside the range, and 19 gives GL_RGBA from within it.
  const std::pair<TexFormat, GLenum> cases[] = {
      {0, GL_RGBA},
      {-1, GL_RGBA},
      {103, GL_RGBA},
      {1, GL_ALPHA},
      {4, GL_LUMINANCE_ALPHA},
      {5, GL_DEPTH_COMPONENT},
      {11, GL_DEPTH32F_STENCIL8},
      {15, GL_STENCIL_INDEX16},
      {19, GL_RGBA},
      {20, GL_R8},
      {35, GL_RGB16_SNORM},
      {39, GL_RGBA8},
      {44, GL_RGBA16},
      {52, GL_RG32F},
      {56, GL_RGB9_E5},
      {57, GL_R8I},
      {80, GL_RGBA32UI},
      {81, GL_COMPRESSED_ALPHA},
      {90, GL_COMPRESSED_SRGB_ALPHA},
      {91, GL_COMPRESSED_RED_RGTC1},
      {95, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
      {98, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
      {99, GL_COMPRESSED_RGBA_BPTC_UNORM},
      {102, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT},
  };
  for (auto [code, gl] : cases) {
    EXPECT_EQ(toGLInternalFormat(code), static_cast<std::int32_t>(gl)) << "code " << code;
  }
}

TEST(TexFormats, PixelFormatsTypesAndAlignments) {
  EXPECT_EQ(toGLPixelFormat(1), static_cast<GLenum>(GL_COLOR_INDEX));
  EXPECT_EQ(toGLPixelFormat(9), static_cast<GLenum>(GL_BGR));
  EXPECT_EQ(toGLPixelFormat(10), static_cast<GLenum>(GL_BGRA));
  EXPECT_EQ(toGLPixelFormat(13), static_cast<GLenum>(GL_INTENSITY));
  // 14 comes right after the mapped 13; like zero and negative codes it yields 0, not a default
  // format.
  EXPECT_EQ(toGLPixelFormat(14), 0u);
  EXPECT_EQ(toGLPixelFormat(0), 0u);
  EXPECT_EQ(toGLPixelFormat(-3), 0u);

  EXPECT_EQ(toGLType(1), static_cast<GLenum>(GL_UNSIGNED_BYTE));
  // Codes 1 and 3 share one GL type, so the mapping cannot be reversed.
  EXPECT_EQ(toGLType(3), static_cast<GLenum>(GL_UNSIGNED_BYTE));
  EXPECT_EQ(toGLType(2), static_cast<GLenum>(GL_BYTE));
  EXPECT_EQ(toGLType(6), static_cast<GLenum>(GL_INT));
  EXPECT_EQ(toGLType(8), static_cast<GLenum>(GL_FLOAT));
  EXPECT_EQ(toGLType(9), 0u);
  EXPECT_EQ(toGLType(10), 0u);

  for (unsigned a : {1u, 2u, 4u, 8u}) EXPECT_EQ(toGLAlignment(a), static_cast<std::int32_t>(a));
  // 16 is a power of two but is rejected too: OpenGL's pixel store alignment accepts only 1, 2, 4
  // and 8.
  for (unsigned a : {0u, 3u, 16u}) EXPECT_EQ(toGLAlignment(a), 0) << a;
}

// Integer storage can only be read as integers; everything that is not depth,
// stencil or integer reads as floats.
TEST(TexFormats, ReadFormats) {
  using Pair = std::pair<std::uint32_t, std::uint32_t>;
  // Each pair is the format and the type for reading a texture back, and both must match. Code 42
  // needs its row here: it is an integer format outside the run from 57 to 80 that the loop below
  // covers.
  const std::pair<TexFormat, Pair> cases[] = {
      {5, {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT}},
      {7, {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT}},
      {8, {GL_DEPTH_COMPONENT, GL_FLOAT}},
      {10, {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8}},
      {11, {GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV}},
      {12, {GL_STENCIL_INDEX, GL_UNSIGNED_INT}},
      {15, {GL_STENCIL_INDEX, GL_UNSIGNED_INT}},
      {19, {GL_RGBA, GL_FLOAT}},
      {41, {GL_RGBA, GL_FLOAT}},
      {42, {GL_RGBA_INTEGER, GL_UNSIGNED_INT}},
      {57, {GL_RGBA_INTEGER, GL_INT}},
      {58, {GL_RGBA_INTEGER, GL_UNSIGNED_INT}},
      {67, {GL_RGBA_INTEGER, GL_INT}},
      {74, {GL_RGBA_INTEGER, GL_UNSIGNED_INT}},
      {79, {GL_RGBA_INTEGER, GL_INT}},
      {80, {GL_RGBA_INTEGER, GL_UNSIGNED_INT}},
      {81, {GL_RGBA, GL_FLOAT}},
      {95, {GL_RGBA, GL_FLOAT}},
      {0, {GL_RGBA, GL_FLOAT}},
  };
  for (auto [code, pair] : cases) EXPECT_EQ(toGLReadFormat(code), pair) << "code " << code;
  // Every integer code reads as integers, signed exactly where its internal
  // format is.
  for (TexFormat code = 57; code <= 80; ++code) {
    // Signed and unsigned codes alternate from 57: 57 gives remainder 0 and is signed, 58 gives 1
    // and is unsigned, and 80 (23 past the start) is unsigned. A code inserted into the run would
    // break this rule.
    const bool isSigned = (code - 57) % 2 == 0;
    // The format is GL_RGBA_INTEGER whatever the number of stored channels, even for 57, which is
    // the single-channel GL_R8I.
    EXPECT_EQ(toGLReadFormat(code), Pair(GL_RGBA_INTEGER, isSigned ? GL_INT : GL_UNSIGNED_INT))
        << "code " << code;
  }
}

}  // namespace
