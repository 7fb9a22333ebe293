#include "primdata/Vertex.h"

// The GL header for the values of its modes only: nothing here calls GL.
#include <GL/gl.h>

namespace primdata {

namespace {

// Indexed by draw mode.
constexpr GLenum kGLModes[] = {GL_POINTS,       GL_LINES,      GL_TRIANGLES, GL_QUADS,
                               GL_POLYGON,      GL_LINE_STRIP, GL_LINE_LOOP, GL_TRIANGLE_STRIP,
                               GL_TRIANGLE_FAN, GL_QUAD_STRIP};
constexpr uint32_t kModeCount = sizeof kGLModes / sizeof kGLModes[0];

}  // namespace

unsigned drawModeToGL(uint32_t mode) {
  return mode < kModeCount ? kGLModes[mode] : GL_POINTS;
}

DrawMode drawModeFromGL(unsigned glMode) {
  for (uint32_t m = 0; m < kModeCount; ++m) {
    if (kGLModes[m] == glMode) return static_cast<DrawMode>(m);
  }
  return PointsMode;
}

}  // namespace primdata
