#pragma once

// Where a primitive source hands its vertices when a material program, not
// the fixed-function pipeline, takes them. Per vertex, each call only when
// its attribute is selected: colour, normal, texture coordinate, edge flag;
// then always the position.

#include <cstdint>

namespace primitives {

class IVBBindTarget {
 public:
  virtual ~IVBBindTarget() = default;
  virtual void color4ubv(const uint8_t* rgba) = 0;
  virtual void normal3fv(const float* n) = 0;
  virtual void texCoord2fv(const float* st) = 0;
  virtual void edgeFlag(bool flag) = 0;
  virtual void vertex3fv(const float* p) = 0;
};

}  // namespace primitives
