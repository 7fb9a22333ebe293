#pragma once

// The system's own codes for texture internal formats, client pixel layouts
// and pixel component types, and their translation to OpenGL enumerants. The
// codes travel through the texture and image code; GL enumerants appear only
// at the GL call. Every function here is pure: a code outside its table gives
// the fallback its comment names.

#include <cstdint>
#include <utility>

namespace imaging {

// Internal format of a texture: 0 none requested (the image decides), 1 to 102
// the formats of toGLInternalFormat's table; 81 to 102 are compressed.
using TexFormat = std::int32_t;
// How the components of one client pixel are arranged (1 to 13).
using PixelLayout = std::int32_t;
// The type of one component of client pixel data (1 to 9).
using ComponentType = std::int32_t;

namespace pixellayout {
inline constexpr PixelLayout kNone = 0;
inline constexpr PixelLayout kColorIndex = 1;
inline constexpr PixelLayout kRed = 2;
inline constexpr PixelLayout kGreen = 3;
inline constexpr PixelLayout kBlue = 4;
inline constexpr PixelLayout kAlpha = 5;
inline constexpr PixelLayout kRG = 6;
inline constexpr PixelLayout kRGB = 7;
inline constexpr PixelLayout kRGBA = 8;
inline constexpr PixelLayout kBGR = 9;
inline constexpr PixelLayout kBGRA = 10;
inline constexpr PixelLayout kLuminance = 11;
inline constexpr PixelLayout kLuminanceAlpha = 12;
inline constexpr PixelLayout kIntensity = 13;
}  // namespace pixellayout

namespace componenttype {
inline constexpr ComponentType kNone = 0;
inline constexpr ComponentType kPaletteIndex = 1;
inline constexpr ComponentType kByte = 2;
inline constexpr ComponentType kUnsignedByte = 3;
inline constexpr ComponentType kShort = 4;
inline constexpr ComponentType kUnsignedShort = 5;
inline constexpr ComponentType kInt = 6;
inline constexpr ComponentType kUnsignedInt = 7;
inline constexpr ComponentType kFloat = 8;
inline constexpr ComponentType kDouble = 9;
}  // namespace componenttype

// GL internal format; 0, 19 and every code outside 1..102 give GL_RGBA.
std::int32_t toGLInternalFormat(TexFormat format);
// GL pixel format of a layout; 0 for other codes.
std::uint32_t toGLPixelFormat(PixelLayout layout);
// GL data type of a component type; 0 for doubles (GL has none) and other codes.
std::uint32_t toGLType(ComponentType type);
// GL pack/unpack alignment: 1, 2, 4 and 8 map to themselves, anything else to 0.
std::int32_t toGLAlignment(std::uint32_t alignment);
// (GL pixel format, GL type) to read storage of the format back or to allocate
// it without data: depth and stencil formats their own pairs, integer formats
// GL_RGBA_INTEGER with GL_INT or GL_UNSIGNED_INT (GL refuses float reads of
// integer storage), every other format (GL_RGBA, GL_FLOAT).
std::pair<std::uint32_t, std::uint32_t> toGLReadFormat(TexFormat format);

}  // namespace imaging
