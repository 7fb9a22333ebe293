#pragma once

// The vertex record of every primitive. It is also the element of the
// interleaved GPU vertex arrays, which address its members at fixed offsets
// with a stride of 40 bytes, so its layout is a hardware format.

#include "primdata/Attributes.h"
#include "themath/Scalar.h"

#include <cstddef>
#include <cstdint>

namespace primdata {

struct Vertex {
  // Colour, red first; sent as one RGBA word.
  uint8_t r = 0, g = 0, b = 0, a = 0;
  themath::Scalar2<float> texCoord{};
  // Not required to be unit length.
  themath::Scalar3<float> normal{};
  themath::Scalar3<float> position{};
  // The edge from this vertex to the next is a boundary edge: drawn in
  // outline mode and pickable as an edge.
  bool edgeFlag = true;
};

static_assert(sizeof(Vertex) == 40, "the vertex arrays use a stride of 40 bytes");
static_assert(offsetof(Vertex, r) == 0 && offsetof(Vertex, a) == 3);
static_assert(offsetof(Vertex, texCoord) == 4);
static_assert(offsetof(Vertex, normal) == 12);
static_assert(offsetof(Vertex, position) == 24);
static_assert(offsetof(Vertex, edgeFlag) == 36);

// The mode a batch of vertices is drawn in.
enum DrawMode : uint32_t {
  PointsMode = 0,
  LinesMode = 1,
  TrianglesMode = 2,
  QuadsMode = 3,
  PolygonMode = 4,
  LineStripMode = 5,
  LineLoopMode = 6,
  TriangleStripMode = 7,
  TriangleFanMode = 8,
  QuadStripMode = 9,
};

// Which vertex attributes a drawing call sends with each position.
enum VertexFormat : uint32_t {
  ColorFormat = 1,
  NormalFormat = 2,
  TexCoordFormat = 4,
  EdgeFlagFormat = 8,
};

// 1 for points, 2 for lines, 4 for quads, 3 for triangles and any other
// value.
inline unsigned verticesPerPrim(PrimType type) {
  switch (type) {
    case PointType:
      return 1;
    case LineType:
      return 2;
    case QuadType:
      return 4;
    default:
      return 3;
  }
}

// The GL mode of a draw mode; GL_POINTS for a value outside the table.
unsigned drawModeToGL(uint32_t mode);
// The draw mode of a GL mode; points for a mode outside the table.
DrawMode drawModeFromGL(unsigned glMode);

// Colour component to byte: clamped to [0, 1] first (NaN counts as 0), then
// times 255, truncated. Values out of range saturate instead of wrapping.
template <class F>
uint8_t colorToByte(F v) {
  if (!(v > F(0))) return 0;
  if (v >= F(1)) return 255;
  return static_cast<uint8_t>(v * F(255));
}

// Sets the vertex colour from four components in [0, 1].
template <class F>
void setColor(Vertex& v, F r, F g, F b, F a) {
  v.r = colorToByte(r);
  v.g = colorToByte(g);
  v.b = colorToByte(b);
  v.a = colorToByte(a);
}

}  // namespace primdata
