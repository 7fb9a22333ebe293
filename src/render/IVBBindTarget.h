#pragma once

// Where vertex data goes while a material program draws: client arrays as
// the primitive buffers describe them, or one vertex at a time. Each program
// hands out the target that suits it (client arrays and immediate mode for
// the fixed-function pipeline, generic attributes for shader programs).

#include <cstdint>
#include <memory>

namespace render {

// One client array of vertex data: the component type code (0 byte,
// 1 unsigned byte, 2 short, 3 unsigned short, 4 int, 5 unsigned int,
// 6 float), the components per vertex, the stride in bytes and whether
// integer components are normalized. A normal array uses type and stride
// only.
struct VertexArrayDesc {
  int32_t componentType = 6;
  uint8_t count = 0;
  uint8_t stride = 0;
  uint8_t normalized = 0;
};

// What setTexCoordTransform leaves set until it is ended.
class TexCoordTransformScope {
 public:
  virtual ~TexCoordTransformScope() = default;
};

class IVBBindTarget {
 public:
  virtual ~IVBBindTarget() = default;

  virtual void normalArray(const VertexArrayDesc& desc, const void* data) = 0;
  virtual void colorArray(const VertexArrayDesc& desc, const void* data) = 0;
  virtual void texCoordArray(const VertexArrayDesc& desc, const void* data) = 0;
  virtual void vertexArray(const VertexArrayDesc& desc, const void* data) = 0;
  virtual void edgeFlagArray(uint8_t stride, const void* data) = 0;
  virtual void attribArray(uint32_t index, const VertexArrayDesc& desc, const void* data) = 0;

  virtual void normal3fv(const float* n) = 0;
  virtual void texCoord1f(float s) = 0;
  virtual void texCoord2fv(const float* st) = 0;
  virtual void texCoord3fv(const float* str) = 0;
  virtual void texCoord4fv(const float* strq) = 0;
  virtual void vertex2fv(const float* p) = 0;
  virtual void vertex2f(float x, float y) = 0;
  virtual void vertex2dv(const double* p) = 0;
  virtual void vertex2d(double x, double y) = 0;
  virtual void vertex3fv(const float* p) = 0;
  virtual void vertex3f(float x, float y, float z) = 0;
  virtual void vertex3dv(const double* p) = 0;
  virtual void vertex3d(double x, double y, double z) = 0;
  virtual void vertex4fv(const float* p) = 0;
  virtual void vertex4dv(const double* p) = 0;
  virtual void color3ubv(const uint8_t* rgb) = 0;
  virtual void color3fv(const float* rgb) = 0;
  virtual void color4ubv(const uint8_t* rgba) = 0;
  virtual void color4fv(const float* rgba) = 0;
  virtual void edgeFlag(bool flag) = 0;

  // The texture coordinates drawn until the scope ends are carried by the
  // row-major 4×4 matrix.
  virtual std::unique_ptr<TexCoordTransformScope> setTexCoordTransform(const float* rowMajor) = 0;

  // Generic attributes of one vertex.
  virtual void vertexAttrib1d(uint32_t index, double v) = 0;
  virtual void vertexAttrib1f(uint32_t index, float v) = 0;
  virtual void vertexAttrib1s(uint32_t index, int16_t v) = 0;
  virtual void vertexAttrib2dv(uint32_t index, const double* v) = 0;
  virtual void vertexAttrib2fv(uint32_t index, const float* v) = 0;
  virtual void vertexAttrib2sv(uint32_t index, const int16_t* v) = 0;
  virtual void vertexAttrib3dv(uint32_t index, const double* v) = 0;
  virtual void vertexAttrib3fv(uint32_t index, const float* v) = 0;
  virtual void vertexAttrib3sv(uint32_t index, const int16_t* v) = 0;
  virtual void vertexAttrib4dv(uint32_t index, const double* v) = 0;
  virtual void vertexAttrib4fv(uint32_t index, const float* v) = 0;
  virtual void vertexAttrib4sv(uint32_t index, const int16_t* v) = 0;
  virtual void vertexAttrib4ubv(uint32_t index, const uint8_t* v) = 0;
  virtual void vertexAttrib4bv(uint32_t index, const int8_t* v) = 0;
};

}  // namespace render
