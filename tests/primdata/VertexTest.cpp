#include "primdata/Vertex.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace primdata;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace vertex_cases {

TEST(Vertex, DefaultsHaveTheEdgeFlagSet) {
  const Vertex v;
  EXPECT_EQ(v.r | v.g | v.b | v.a, 0);
  EXPECT_EQ(v.texCoord.x, 0.0f);
  EXPECT_EQ(v.normal.z, 0.0f);
  EXPECT_EQ(v.position.x, 0.0f);
  EXPECT_TRUE(v.edgeFlag);
}

TEST(VerticesPerPrim, UnknownTypesCountAsTriangles) {
  struct Case {
    uint32_t type;
    unsigned vertices;
  };
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{3, 4}, Case{7, 3}}) {
    EXPECT_EQ(verticesPerPrim(static_cast<PrimType>(c.type)), c.vertices) << c.type;
  }
}

TEST(DrawModes, MapBothWaysWithPointsOutsideTheTable) {
  const GLenum modes[] = {GL_POINTS,       GL_LINES,      GL_TRIANGLES, GL_QUADS,
                          GL_POLYGON,      GL_LINE_STRIP, GL_LINE_LOOP, GL_TRIANGLE_STRIP,
                          GL_TRIANGLE_FAN, GL_QUAD_STRIP};
  for (uint32_t m = 0; m < 10; ++m) {
    EXPECT_EQ(drawModeToGL(m), modes[m]) << m;
    EXPECT_EQ(drawModeFromGL(modes[m]), m) << m;
  }
  EXPECT_EQ(drawModeToGL(12), static_cast<unsigned>(GL_POINTS));
  EXPECT_EQ(drawModeToGL(0xFFFFFFFFu), static_cast<unsigned>(GL_POINTS));
  EXPECT_EQ(drawModeFromGL(0x000A), PointsMode);  // lines with adjacency
}

TEST(ColorToByte, ClampsBeforeScaling) {
  struct Case {
    float in;
    uint8_t out;
  };
  const Case cases[] = {
      // Nominal values truncate as before.
      {0.0f, 0},
      {0.5f, 127},
      {0.999f, 254},
      {1.0f, 255},
      // Out of range saturates instead of wrapping (2.0 once gave 254,
      // -0.5 gave 0x81).
      {2.0f, 255},
      {1.5f, 255},
      {-0.5f, 0},
      {-0.0f, 0},
      {std::numeric_limits<float>::infinity(), 255},
      {-std::numeric_limits<float>::infinity(), 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colorToByte(c.in), c.out) << c.in;
    EXPECT_EQ(colorToByte(static_cast<double>(c.in)), c.out) << c.in;
  }
  Vertex v;
  setColor(v, 1.0, 2.0, -1.0, 0.5);
  EXPECT_EQ(v.r, 255);
  EXPECT_EQ(v.g, 255);
  EXPECT_EQ(v.b, 0);
  EXPECT_EQ(v.a, 127);
}

}  // namespace vertex_cases
