#pragma once

// The GPU buffers of drawable primitives: interleaved Vertex records with
// the descriptors of their arrays, 16-bit index lists, and where the arrays
// go when drawn: the classic client-state arrays of the fixed-function
// pipeline, or a material program's own target.

#include <cstddef>
#include <cstdint>

#include "gl/GPUBuffer.h"
#include "primdata/Vertex.h"

namespace primitives {

// One array inside the interleaved vertices. Component type codes: 0 byte,
// 1 unsigned byte, 2 short, 3 unsigned short, 4 int, 5 unsigned int,
// 6 float; -1 when the array is absent.
struct VertexArrayDesc {
  std::int32_t type = -1;
  std::uint8_t count = 0;
  std::uint8_t stride = 0;
  std::size_t offset = 0;
};

// The GL type of a component type code; 0 for an unknown code.
unsigned componentTypeToGL(std::int32_t type);

class VertexBuffer : public gl::GLBuffer<primdata::Vertex> {
 public:
  explicit VertexBuffer(int usage) : gl::GLBuffer<primdata::Vertex>(usage, gl::ArrayTarget) {}

  // Filled by the buffer's owner; every one absent at construction.
  VertexArrayDesc normal;
  VertexArrayDesc texCoord;
  VertexArrayDesc position;
  VertexArrayDesc color;
};

class IndexBuffer : public gl::GLBuffer<std::uint16_t> {
 public:
  IndexBuffer(int usage, int target) : gl::GLBuffer<std::uint16_t>(usage, target) {}
};

// Where the arrays of a vertex buffer are handed before a draw call; each
// pointer is what the GL array calls take (an offset into the bound buffer
// object, or a memory address).
class IVertexArrayTarget {
 public:
  virtual ~IVertexArrayTarget() = default;
  virtual void normalArray(const VertexArrayDesc& desc, const void* pointer) = 0;
  virtual void texCoordArray(const VertexArrayDesc& desc, const void* pointer) = 0;
  virtual void colorArray(const VertexArrayDesc& desc, const void* pointer) = 0;
  virtual void positionArray(const VertexArrayDesc& desc, const void* pointer) = 0;
};

// The fixed-function client-state arrays (glNormalPointer and the like,
// each with its client state enabled). The caller keeps the client
// attributes pushed around its use.
class FixedFunctionArrays final : public IVertexArrayTarget {
 public:
  void normalArray(const VertexArrayDesc& desc, const void* pointer) override;
  void texCoordArray(const VertexArrayDesc& desc, const void* pointer) override;
  void colorArray(const VertexArrayDesc& desc, const void* pointer) override;
  void positionArray(const VertexArrayDesc& desc, const void* pointer) override;
};

}  // namespace primitives
