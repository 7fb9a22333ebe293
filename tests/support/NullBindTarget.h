/*
 * Gives each bind call an empty body and keeps no state, so calls may come in whatever order and
 * number, and a derived class sees just the calls it overrides.
 */
#pragma once

// A vertex bind target that takes every call and does nothing: test doubles
// derive from it and override the calls they record.

#include "render/IVBBindTarget.h"

namespace testsupport {

// A pure virtual call added to the interface needs an empty body here too, or the doubles that do
// not define it become abstract and no longer compile where they are made.
class NullBindTarget : public render::IVBBindTarget {
 public:
  // The pointer is never read here, so null or a buffer already freed does no harm.
  void normalArray(const render::VertexArrayDesc&, const void*) override {}
  void colorArray(const render::VertexArrayDesc&, const void*) override {}
  void texCoordArray(const render::VertexArrayDesc&, const void*) override {}
  void vertexArray(const render::VertexArrayDesc&, const void*) override {}
  void edgeFlagArray(uint8_t, const void*) override {}
  void attribArray(uint32_t, const render::VertexArrayDesc&, const void*) override {}
  void normal3fv(const float*) override {}
  void texCoord1f(float) override {}
  void texCoord2fv(const float*) override {}
  void texCoord3fv(const float*) override {}
  void texCoord4fv(const float*) override {}
  void vertex2fv(const float*) override {}
  void vertex2f(float, float) override {}
  void vertex2dv(const double*) override {}
  void vertex2d(double, double) override {}
  // No variant forwards to another: a double that overrides only vertex3fv misses a vertex sent
  // through vertex3f or vertex3dv.
  void vertex3fv(const float*) override {}
  void vertex3f(float, float, float) override {}
  void vertex3dv(const double*) override {}
  void vertex3d(double, double, double) override {}
  void vertex4fv(const float*) override {}
  void vertex4dv(const double*) override {}
  void color3ubv(const uint8_t*) override {}
  void color3fv(const float*) override {}
  void color4ubv(const uint8_t*) override {}
  void color4fv(const float*) override {}
  void edgeFlag(bool) override {}
  // The null result means there is no scope object whose destruction would end the transform; a
  // caller must not dereference it.
  std::unique_ptr<render::TexCoordTransformScope> setTexCoordTransform(const float*) override {
    return nullptr;
  }
  // The index is dropped unchecked, so no attribute number is refused here.
  void vertexAttrib1d(uint32_t, double) override {}
  void vertexAttrib1f(uint32_t, float) override {}
  void vertexAttrib1s(uint32_t, int16_t) override {}
  void vertexAttrib2dv(uint32_t, const double*) override {}
  void vertexAttrib2fv(uint32_t, const float*) override {}
  void vertexAttrib2sv(uint32_t, const int16_t*) override {}
  void vertexAttrib3dv(uint32_t, const double*) override {}
  void vertexAttrib3fv(uint32_t, const float*) override {}
  void vertexAttrib3sv(uint32_t, const int16_t*) override {}
  void vertexAttrib4dv(uint32_t, const double*) override {}
  void vertexAttrib4fv(uint32_t, const float*) override {}
  void vertexAttrib4sv(uint32_t, const int16_t*) override {}
  void vertexAttrib4ubv(uint32_t, const uint8_t*) override {}
  void vertexAttrib4bv(uint32_t, const int8_t*) override {}
};

}  // namespace testsupport
