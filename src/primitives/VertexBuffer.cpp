/*
 * Hands vertex arrays to the fixed-function pipeline, enabling each array's client state and
 * setting its pointer from the descriptor.
 */
#include "primitives/VertexBuffer.h"

#include <GL/gl.h>

namespace primitives {

unsigned componentTypeToGL(std::int32_t type) {
  if (type < 0 || type > 6) return 0;
  // The GL enums run consecutively from GL_BYTE (0x1400), so code 6 gives 0x1406, GL_FLOAT; the
  // absent code -1 has already returned 0.
  return GL_BYTE + unsigned(type);
}

void FixedFunctionArrays::normalArray(const VertexArrayDesc& desc, const void* pointer) {
  glEnableClientState(GL_NORMAL_ARRAY);
  // Normals always have three components, so GL takes no count here.
  glNormalPointer(componentTypeToGL(desc.type), desc.stride, pointer);
}

void FixedFunctionArrays::texCoordArray(const VertexArrayDesc& desc, const void* pointer) {
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(desc.count, componentTypeToGL(desc.type), desc.stride, pointer);
}

void FixedFunctionArrays::colorArray(const VertexArrayDesc& desc, const void* pointer) {
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(desc.count, componentTypeToGL(desc.type), desc.stride, pointer);
}

void FixedFunctionArrays::positionArray(const VertexArrayDesc& desc, const void* pointer) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(desc.count, componentTypeToGL(desc.type), desc.stride, pointer);
}

}  // namespace primitives
