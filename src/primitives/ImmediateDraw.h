#pragma once

// Immediate-mode GL drawing of primitive sources, for the render thread with
// its context current. The sources themselves make no GL call.

#include "primdata/IPrimitiveSource.h"

#include <cstdint>

namespace primitives {

// glBegin with the GL mode of the draw mode (GL_POINTS outside the table).
void beginImmediate(uint32_t mode);
// The vertices of primitive i of the source as glColor4ubv, glNormal3fv,
// glTexCoord2fv, glEdgeFlag and glVertex3fv calls (sendPrimitiveVertices);
// the caller brackets the batch with beginImmediate and endImmediate.
void drawPrimitiveImmediate(const primdata::IPrimitiveSource& source, uint64_t i, uint32_t format);
void endImmediate();

}  // namespace primitives
