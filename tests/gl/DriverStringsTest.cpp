// Driver strings as data: extension lists, version texts, vendor names and
// Intel build numbers, without a context.

#include <array>
#include <cmath>
#include <cwchar>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gl/ExtensionList.h"
#include "gl/GLInfo.h"
#include "gl/GLVersion.h"
#include "gl/RenderSurface.h"

using namespace gl;

namespace {

TEST(ExtensionList, OnlyWholeNamesAreListed) {
  const std::string list =
      "GL_ARB_texture_compression_bptc GL_ARB_occlusion_query  GL_EXT_texture3D\t"
      "GL_ARB_timer_query\nGLX_ARB_create_context_profile";
  struct Case {
    const char* name;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"GL_ARB_texture_compression_bptc", true},
      {"GL_ARB_texture_compression", false},  // only a prefix of a listed name
      {"GL_EXT_texture", false},
      {"ARB_occlusion_query", true},  // table names without "GL_" find the prefixed name
      {"ARB_timer_query", true},
      {"GL_ARB_timer_quer", false},
      {"GLX_ARB_create_context", false},
      {"GLX_ARB_create_context_profile", true},
      {"ARB_create_context_profile", false},  // only "GL_" is implied
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isExtensionListed(list, c.name), c.listed) << c.name;
  EXPECT_FALSE(isExtensionListed("", "GL_EXT_texture3D"));
}

struct VersionCase {
  const char* text;
  GLVersion version;
  const wchar_t* rest;
};

TEST(GLVersionText, ParsesDriverVersions) {
  const std::vector<VersionCase> cases = {
      {"4.6.0 NVIDIA 456.71", {4, 6, 0}, L"NVIDIA 456.71"},
      {"4.50", {4, 50, 0}, L""},
      {"4.5.0 - Build 26.20.100.7262", {4, 5, 0}, L"- Build 26.20.100.7262"},
      {"4.5 (Compatibility Profile) Mesa 22.3.6",
       {4, 5, 0},
       L"(Compatibility Profile) Mesa 22.3.6"},
      {"1.20", {1, 20, 0}, L""},
      {"OpenGL ES 3.2 Mesa", {0, 0, 0}, L"ES 3.2 Mesa"},  // nothing before the first blank
      {"", {0, 0, 0}, L""},
      // Numbers too large for 32 bits read as an unknown version, never an error.
      {"4294967296.5 Driver", {0, 0, 0}, L"Driver"},
      {"4.99999999999999999999.1", {0, 0, 0}, L""},
      {"4294967295.1", {4294967295u, 1, 0}, L""},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::wstring text = L"old";
    std::wstring rest = L"old";
    GLVersion version{9, 9, 9};
    EXPECT_NO_THROW(parseGLVersionText(c.text, text, version, rest));
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(text, std::wstring(c.text, c.text + std::char_traits<char>::length(c.text)));
    EXPECT_EQ(rest, c.rest);
  }

  std::wstring text = L"kept";
  std::wstring rest = L"kept";
  GLVersion version{1, 2, 3};
  parseGLVersionText(nullptr, text, version, rest);
  EXPECT_EQ(text, L"kept");
  EXPECT_EQ(rest, L"kept");
  EXPECT_EQ(version, (GLVersion{1, 2, 3}));
}

// The render threads of two groups read their contexts' versions at once,
// as two windows made on two threads do; the thread sanitizer build runs it
// (scripts/tsan.sh). Each thread reads what it alone would.
TEST(GLVersionText, ParsedOnSeveralThreadsAtOnce) {
  std::array<GLVersion, 2> versions;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    threads.emplace_back([&versions, i] {
      std::wstring text;
      std::wstring rest;
      parseGLVersionText(i == 0 ? "4.5 (Compatibility Profile) Mesa 22.3.6" : "3.1.2 Driver", text,
                         versions[i], rest);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(versions[0], (GLVersion{4, 5, 0}));
  EXPECT_EQ(versions[1], (GLVersion{3, 1, 2}));
}

TEST(GLInfoVendor, WholeWordsDecideTheCode) {
  const std::vector<std::pair<const wchar_t*, std::int32_t>> cases = {
      {L"ATI Technologies Inc.", GLInfo::kVendorAMD},
      {L"Advanced Micro Devices, Inc.", GLInfo::kVendorOther},  // "amd" is not a word of it
      {L"AMD", GLInfo::kVendorAMD},
      {L"NVIDIA Corporation", GLInfo::kVendorNVIDIA},
      {L"Intel", GLInfo::kVendorIntel},
      {L"Intel Open Source Technology Center", GLInfo::kVendorIntel},
      {L"intel;nvidia", GLInfo::kVendorNVIDIA},  // NVIDIA is tested first
      {L"Mesa/X.org", GLInfo::kVendorOther},
      {L"Intelligent Graphics", GLInfo::kVendorOther},
      {L"", GLInfo::kVendorOther},
  };
  for (const auto& [vendor, code] : cases) {
    GLInfo info;
    info.vendor = vendor;
    EXPECT_EQ(info.detectVendor(), code) << std::string(vendor, vendor + std::wcslen(vendor));
  }
}

TEST(GLInfoIntel, BuildNumberAndWorkarounds) {
  struct Case {
    const char* version;
    std::int32_t build;
    bool workaround;
  };
  const std::vector<Case> cases = {
      {"4.5.0 - Build 26.20.100.7262", 1007262, false},
      {"4.5.0 - Build 10.18.10.4425", 4425, true},
      {"3.1.0 - Build 9.17.10.4459", 4459, true},
      {"3.1.0 - Build 9.17.10.4460", 4460, false},
      {"4.5.0", GLInfo::kUnknownIntelBuild, false},  // no rest: build unknown
      {"4.5.0 - Build unknown", GLInfo::kUnknownIntelBuild, false},
      // A build too large for 32 bits is unknown, not an error.
      {"4.5.0 - Build 1.2.300.99999999999", GLInfo::kUnknownIntelBuild, false},
      {"4.5.0 - Build 1.2.99999999999999999999999.1", GLInfo::kUnknownIntelBuild, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    GLInfo info;
    info.vendor = L"Intel";
    info.vendorCode = info.detectVendor();
    parseGLVersionText(c.version, info.glVersionText, info.glVersion, info.glVersionRest);
    // As the driver query does it: unknown unless the rest states a build.
    info.intelBuild = GLInfo::kUnknownIntelBuild;
    if (!info.glVersionRest.empty()) {
      ASSERT_NO_THROW(info.intelBuild = parseIntelBuild(info.glVersionRest));
    }
    EXPECT_EQ(info.intelBuild, c.build);
    const DriverWorkarounds w = driverWorkaroundsFor(info);
    EXPECT_EQ(!w.switchA, c.workaround);
  }

  // Other vendors always get the normal settings, whatever the build field.
  GLInfo other;
  other.intelBuild = 10;
  const DriverWorkarounds normal = driverWorkaroundsFor(other);
  EXPECT_TRUE(normal.switchA);
  EXPECT_TRUE(normal.switchB);
  EXPECT_TRUE(std::isnan(normal.floatLimit));
  EXPECT_EQ(normal.intLimit, -1);
  const DriverWorkarounds workaround = DriverWorkarounds::workaround();
  EXPECT_FALSE(workaround.switchA);
  EXPECT_FALSE(workaround.switchB);
  EXPECT_EQ(workaround.floatLimit, 1.0f);
  EXPECT_EQ(workaround.intLimit, 0);
}

TEST(GLInfoLimits, WorkGroupTotalDoesNotOverflow) {
  EXPECT_EQ(GLInfo::workGroupTotal({65535, 65535, 65535}), 281462092005375);
  EXPECT_EQ(GLInfo::workGroupTotal({0, 65535, 65535}), 0);
  EXPECT_EQ(GLInfo::workGroupTotal({2147483647, 2147483647, 2147483647}),
            std::numeric_limits<std::int64_t>::max());
}

TEST(GLInfoDefaults, DefaultRecord) {
  const GLInfo info;
  EXPECT_TRUE(info.vendor.empty());
  EXPECT_EQ(info.glVersion, GLVersion{});
  EXPECT_EQ(info.vendorCode, GLInfo::kVendorOther);
  EXPECT_EQ(info.intelBuild, -1);
  EXPECT_EQ(info.maxTextureSize, 0);
  EXPECT_EQ(info.maxViewportDims[1], 0);
  EXPECT_EQ(info.maxTextureMaxAnisotropy, 0.0f);
  EXPECT_EQ(info.maxComputeWorkGroupTotal, 0);
}

}  // namespace
