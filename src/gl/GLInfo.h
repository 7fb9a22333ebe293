#pragma once

// What a context's driver is: its strings, the OpenGL and GLSL versions as
// numbers, a vendor code, the build number of Intel drivers and the
// implementation limits. One record lives per context group and is refreshed
// from each surface that initialises its context.

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "gl/GLLimitTable.h"
#include "gl/GLVersion.h"

namespace gl {

class RenderSurface;

struct GLInfo {
  // Vendor codes.
  static constexpr std::int32_t kVendorAMD = 0;  // AMD or ATI
  static constexpr std::int32_t kVendorNVIDIA = 1;
  static constexpr std::int32_t kVendorIntel = 2;
  static constexpr std::int32_t kVendorOther = 3;
  // The build number of an Intel driver that does not state one it can be
  // read from.
  static constexpr std::int32_t kUnknownIntelBuild = 2147483647;

  std::wstring vendor;
  std::wstring renderer;
  std::wstring glVersionText;
  GLVersion glVersion;
  std::wstring glVersionRest;
  std::wstring glslVersionText;
  GLVersion glslVersion;
  std::wstring glslVersionRest;
  std::int32_t vendorCode = kVendorOther;
  // −1 unless the vendor is Intel.
  std::int32_t intelBuild = -1;

#define VANDRILE_GL_INT(field, enumerant) std::int32_t field = 0;
#define VANDRILE_GL_FLOAT(field, enumerant, row) float field = 0;
#define VANDRILE_GL_INT_IF(field, enumerant, row) std::int32_t field = 0;
#define VANDRILE_GL_INT2(field, enumerant) std::array<std::int32_t, 2> field{};
  VANDRILE_GL_LIMITS(VANDRILE_GL_INT, VANDRILE_GL_INT_IF, VANDRILE_GL_FLOAT, VANDRILE_GL_INT2)
#undef VANDRILE_GL_INT
#undef VANDRILE_GL_FLOAT
#undef VANDRILE_GL_INT_IF
#undef VANDRILE_GL_INT2

  // workGroupTotal of the counts.
  std::int64_t maxComputeWorkGroupTotal = 0;
  std::array<std::int32_t, 3> maxComputeWorkGroupCount{};
  std::array<std::int32_t, 3> maxComputeWorkGroupSize{};
  std::int32_t maxDebugGroupStackDepth = 0;
  std::int32_t maxAttribStackDepth = 0;

  // The vendor code of `vendor`: its words (split at tab, line feed, blank
  // and semicolon, lower-cased) decide: "nvidia" 1, else "amd" or "ati" 0,
  // else "intel" 2, else 3. Only whole words count.
  std::int32_t detectVendor() const;
  // count x × count y × count z in 64 bits, saturated at the largest 64-bit
  // value rather than overflowing for a driver that answers absurd counts.
  static std::int64_t workGroupTotal(const std::array<std::int32_t, 3>& counts);
};

// The build number an Intel driver states in the rest of its version text
// ("- Build 26.20.100.7262" gives 1007262, "- Build 10.18.10.4425" gives
// 4425); kUnknownIntelBuild when there is none or it does not fit 32 bits.
std::int32_t parseIntelBuild(const std::wstring& versionRest);

// Fills a record from the surface's context, made current for the query (the
// previous context is current again afterwards). A context that cannot be
// made current gives the default record. Limits the driver does not know stay
// 0 and leave a GL error behind.
GLInfo queryContextCaps(RenderSurface& surface);

}  // namespace gl
