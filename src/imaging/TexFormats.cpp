/*
 * Translates the system's numeric codes for formats, layouts and component types into OpenGL
 * enumerants. Three constant tables are indexed directly by code, so the order of their entries
 * gives the codes their meaning: inserting or removing one shifts those after it, and the code
 * numbers written out in the switches here must follow. Codes outside a table are caught before
 * indexing and give a fallback. Read formats are worked out from code ranges instead, since many
 * storage formats share one pair.
 */
#include "imaging/TexFormats.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>

namespace imaging {

namespace {

// Index = TexFormat code; entry 0 stands for "none requested".
constexpr std::array<GLenum, 103> kInternalFormats = {
    GL_RGBA,
    // 1..4 legacy alpha, intensity and luminance
    GL_ALPHA, GL_INTENSITY, GL_LUMINANCE, GL_LUMINANCE_ALPHA,
    // 5..15 depth and stencil
    GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32F,
    GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8, GL_DEPTH32F_STENCIL8, GL_STENCIL_INDEX1,
    GL_STENCIL_INDEX4, GL_STENCIL_INDEX8, GL_STENCIL_INDEX16,
    // 16..19 base colour formats
    GL_RED, GL_RG, GL_RGB, GL_RGBA,
    // 20..56 sized colour formats
    GL_R8, GL_R8_SNORM, GL_R16, GL_R16_SNORM, GL_RG8, GL_RG8_SNORM, GL_RG16, GL_RG16_SNORM,
    GL_R3_G3_B2, GL_RGB4, GL_RGB5, GL_RGB8, GL_RGB8_SNORM, GL_RGB10, GL_RGB12, GL_RGB16_SNORM,
    GL_RGBA2, GL_RGBA4, GL_RGB5_A1, GL_RGBA8, GL_RGBA8_SNORM, GL_RGB10_A2, GL_RGB10_A2UI, GL_RGBA12,
    GL_RGBA16, GL_SRGB8, GL_SRGB8_ALPHA8, GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F, GL_R32F,
    GL_RG32F, GL_RGB32F, GL_RGBA32F, GL_R11F_G11F_B10F, GL_RGB9_E5,
    // 57..80 integer formats
    GL_R8I, GL_R8UI, GL_R16I, GL_R16UI, GL_R32I, GL_R32UI, GL_RG8I, GL_RG8UI, GL_RG16I, GL_RG16UI,
    GL_RG32I, GL_RG32UI, GL_RGB8I, GL_RGB8UI, GL_RGB16I, GL_RGB16UI, GL_RGB32I, GL_RGB32UI,
    GL_RGBA8I, GL_RGBA8UI, GL_RGBA16I, GL_RGBA16UI, GL_RGBA32I, GL_RGBA32UI,
    // 81..90 generic compressed
    GL_COMPRESSED_ALPHA, GL_COMPRESSED_INTENSITY, GL_COMPRESSED_LUMINANCE,
    GL_COMPRESSED_LUMINANCE_ALPHA, GL_COMPRESSED_RED, GL_COMPRESSED_RG, GL_COMPRESSED_RGB,
    GL_COMPRESSED_RGBA, GL_COMPRESSED_SRGB, GL_COMPRESSED_SRGB_ALPHA,
    // 91..94 RGTC
    GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RED_RGTC1, GL_COMPRESSED_RG_RGTC2,
    GL_COMPRESSED_SIGNED_RG_RGTC2,
    // 95..98 S3TC
    GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
    GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
    // 99..102 BPTC
    GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM,
    GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT};

// Index = PixelLayout code.
constexpr std::array<GLenum, 14> kPixelFormats = {
    0,      GL_COLOR_INDEX, GL_RED, GL_GREEN, GL_BLUE,      GL_ALPHA,           GL_RG,
    GL_RGB, GL_RGBA,        GL_BGR, GL_BGRA,  GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_INTENSITY};

// Index = ComponentType code; doubles have no GL type.
constexpr std::array<GLenum, 10> kTypes = {0,        GL_UNSIGNED_BYTE,
                                           GL_BYTE,  GL_UNSIGNED_BYTE,
                                           GL_SHORT, GL_UNSIGNED_SHORT,
                                           GL_INT,   GL_UNSIGNED_INT,
                                           GL_FLOAT, 0};

// The integer formats that hold signed values.
constexpr bool isSignedInteger(TexFormat f) {
  // From 57 to 80 the table alternates signed and unsigned, so the odd codes are the signed ones:
  // 61 is GL_R32I, 62 is GL_R32UI.
  switch (f) {
    case 57:
    case 59:
    case 61:
    case 63:
    case 65:
    case 67:
    case 69:
    case 71:
    case 73:
    case 75:
    case 77:
    case 79:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::int32_t toGLInternalFormat(TexFormat format) {
  // The last valid code is 102, as the table has 103 entries. Code 0 needs no test of its own
  // because its entry is GL_RGBA too.
  if (format < 0 || static_cast<std::size_t>(format) >= kInternalFormats.size()) return GL_RGBA;
  return static_cast<std::int32_t>(kInternalFormats[static_cast<std::size_t>(format)]);
}

std::uint32_t toGLPixelFormat(PixelLayout layout) {
  // Entry 0 is 0 as well, so kNone and a code past 13 look the same to the caller.
  if (layout < 0 || static_cast<std::size_t>(layout) >= kPixelFormats.size()) return 0;
  return kPixelFormats[static_cast<std::size_t>(layout)];
}

std::uint32_t toGLType(ComponentType type) {
  if (type < 0 || static_cast<std::size_t>(type) >= kTypes.size()) return 0;
  // Codes 1 and 3 both come out as GL_UNSIGNED_BYTE, so a GL type cannot be turned back into its
  // code.
  return kTypes[static_cast<std::size_t>(type)];
}

std::int32_t toGLAlignment(std::uint32_t alignment) {
  // GL accepts just these four alignments; 0 is not one of them, so it can mark a refused value.
  switch (alignment) {
    case 1:
    case 2:
    case 4:
    case 8:
      return static_cast<std::int32_t>(alignment);
    default:
      return 0;
  }
}

std::pair<std::uint32_t, std::uint32_t> toGLReadFormat(TexFormat format) {
  switch (format) {
    case 5:
    case 6:
    case 7:
      return {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
    // Code 8 is GL_DEPTH_COMPONENT32F, hence floats here and unsigned integers for the depth codes
    // before it.
    case 8:
      return {GL_DEPTH_COMPONENT, GL_FLOAT};
    case 9:
    case 10:
      return {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    case 11:
      return {GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV};
    case 12:
    case 13:
    case 14:
    case 15:
      return {GL_STENCIL_INDEX, GL_UNSIGNED_INT};
    // This integer format sits among the sized colour formats, so the range test below would miss
    // it and give a float pair.
    case 42:  // GL_RGB10_A2UI
      return {GL_RGBA_INTEGER, GL_UNSIGNED_INT};
    default:
      break;
  }
  if (format >= 57 && format <= 80) {
    return {GL_RGBA_INTEGER, isSignedInteger(format) ? GL_INT : GL_UNSIGNED_INT};
  }
  return {GL_RGBA, GL_FLOAT};
}

}  // namespace imaging
