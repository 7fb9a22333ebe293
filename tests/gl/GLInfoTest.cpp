// The driver record read from a real context.

#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "GLTestSurface.h"
#include "core/text/StringConv.h"
#include "gl/GLInfo.h"
#include "gl/RenderSurface.h"

using namespace gl;

namespace {

// A context must be current: glGetString answers null without one, and std::string cannot be built
// from null.
std::string glString(GLenum name) {
  return reinterpret_cast<const char*>(glGetString(name));
}

std::string narrow(const std::wstring& text) {
  return toNarrowString(text, kEncodingUtf8);
}

TEST(GLInfoOnDriver, RecordMatchesTheDriver) {
  auto surface = TestSurface::pbuffer();
  surface->loadExtensions();
  const GLExtensions& table = *surface->glExtensions();
  // The record is taken before the test binds anything itself, and the query must leave no context
  // current behind it.
  const GLInfo info = queryContextCaps(*surface);
  EXPECT_EQ(glx::currentBinding().context, nullptr);

  // The direct glGet calls below ask the current context, and none is bound after the query.
  ASSERT_TRUE(surface->makeCurrent());
  EXPECT_EQ(narrow(info.vendor), glString(GL_VENDOR));
  EXPECT_EQ(narrow(info.renderer), glString(GL_RENDERER));
  EXPECT_EQ(narrow(info.glVersionText), glString(GL_VERSION));
  EXPECT_EQ(narrow(info.glslVersionText), glString(GL_SHADING_LANGUAGE_VERSION));
  GLint major = 0;
  GLint minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // The numbers parsed into the record are held against GL's integer queries, which need no text
  // parsing. The release part is expected to be 0, so a driver of major 4 and minor 5 must give
  // {4, 5, 0}.
  EXPECT_EQ(info.glVersion,
            (GLVersion{static_cast<std::uint32_t>(major), static_cast<std::uint32_t>(minor), 0}));
  EXPECT_GE(info.glslVersion.major, 1u);
  EXPECT_EQ(info.vendorCode, info.detectVendor());
  // intelBuild must be -1 for each vendor other than Intel.
  EXPECT_EQ(info.intelBuild, info.vendorCode == GLInfo::kVendorIntel ? info.intelBuild : -1);

  // Every limit is the driver's own answer.
#define INT(field, enumerant)                   \
  {                                             \
    GLint value = 0;                            \
    glGetIntegerv(enumerant, &value);           \
    EXPECT_EQ(info.field, value) << #enumerant; \
  }
// For limits that belong to an extension: the enumerant is asked only when the table's row is
// available, since an unknown one raises a GL error. Otherwise value stays 0, and the record must
// hold 0 too.
#define INT_IF(field, enumerant, row)                          \
  {                                                            \
    GLint value = 0;                                           \
    if (table.row.available) glGetIntegerv(enumerant, &value); \
    EXPECT_EQ(info.field, value) << #enumerant;                \
  }
#define FLOAT_IF(field, enumerant, row)                      \
  {                                                          \
    GLfloat value = 0;                                       \
    if (table.row.available) glGetFloatv(enumerant, &value); \
    EXPECT_EQ(info.field, value) << #enumerant;              \
  }
// For limits that GL answers as a pair, such as a width and a height; both elements are compared.
#define INT2(field, enumerant)                        \
  {                                                   \
    GLint value[2] = {};                              \
    glGetIntegerv(enumerant, value);                  \
    EXPECT_EQ(info.field[0], value[0]) << #enumerant; \
    EXPECT_EQ(info.field[1], value[1]) << #enumerant; \
  }
  // The list macro applies one of the four checkers to each limit. Each expansion is a block of
  // its own, so the repeated name value does not clash.
  VANDRILE_GL_LIMITS(INT, INT_IF, FLOAT_IF, INT2)
#undef INT
#undef INT_IF
#undef FLOAT_IF
#undef INT2
  ASSERT_NE(table.glGetIntegeri_v, nullptr);
  // The product needs 64 bits: three counts of 65535 multiply to 281462092005375, far beyond a
  // 32-bit integer.
  std::int64_t total = 1;
  for (GLuint i = 0; i < 3; ++i) {
    GLint count = 0;
    GLint size = 0;
    // Work group limits are indexed by dimension (x, y, z), so they need the indexed query from
    // the extension table instead of glGetIntegerv.
    table.glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, i, &count);
    table.glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, i, &size);
    EXPECT_EQ(info.maxComputeWorkGroupCount[i], count);
    EXPECT_EQ(info.maxComputeWorkGroupSize[i], size);
    total *= count;
  }
  EXPECT_EQ(info.maxComputeWorkGroupTotal, total);
  GLint attribStack = 0;
  glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &attribStack);
  EXPECT_EQ(info.maxAttribStackDepth, attribStack);
  EXPECT_GT(info.maxTextureSize, 0);
  EXPECT_GT(info.maxClipPlanes, 0);
  // GL_MAX_CLIP_DISTANCES and GL_MAX_CLIP_PLANES are the same enumerant, so both fields must
  // agree.
  EXPECT_EQ(info.maxClipDistances, info.maxClipPlanes);

  // From here on the values are only printed, so that a test log shows which driver was met;
  // nothing is expected of the workarounds.
  const DriverWorkarounds workarounds = driverWorkaroundsFor(info);
  std::cout << "vendor: " << narrow(info.vendor) << " (code " << info.vendorCode << ", Intel build "
            << info.intelBuild << ")\nrenderer: " << narrow(info.renderer) << "\nGL version: \""
            << narrow(info.glVersionText) << "\" = " << info.glVersion.major << '.'
            << info.glVersion.minor << '.' << info.glVersion.release << ", rest \""
            << narrow(info.glVersionRest) << "\"\nGLSL version: \"" << narrow(info.glslVersionText)
            << "\" = " << info.glslVersion.major << '.' << info.glslVersion.minor << '.'
            << info.glslVersion.release << ", rest \"" << narrow(info.glslVersionRest)
            << "\"\nmax texture size " << info.maxTextureSize << ", max viewport "
            << info.maxViewportDims[0] << " x " << info.maxViewportDims[1] << ", clip planes "
            << info.maxClipPlanes << ", max 3-D texture size " << info.max3dTextureSize
            << ", max anisotropy " << info.maxTextureMaxAnisotropy << ", compute work groups "
            << info.maxComputeWorkGroupCount[0] << " x " << info.maxComputeWorkGroupCount[1]
            << " x " << info.maxComputeWorkGroupCount[2] << " = " << info.maxComputeWorkGroupTotal
            << ", attribute stack " << info.maxAttribStackDepth
            << "\nworkarounds: " << (workarounds.switchA ? "normal" : "applied") << '\n';
  // Unbinds the context before the surface is destroyed at the end of the test.
  glx::restoreBinding({});
}

}  // namespace
