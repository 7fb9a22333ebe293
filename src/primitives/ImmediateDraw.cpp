/*
 * Sends primitives to GL vertex by vertex: GLSink turns the attribute calls of
 * sendPrimitiveVertices into GL calls, which are valid only between beginImmediate and
 * endImmediate.
 */
#include "primitives/ImmediateDraw.h"

#include <GL/gl.h>

namespace primitives {

namespace {

// Stateless, so a fresh one per primitive costs nothing.
struct GLSink {
  void color(const uint8_t* c) { glColor4ubv(c); }
  void normal(const float* n) { glNormal3fv(n); }
  void texCoord(const float* t) { glTexCoord2fv(t); }
  void edgeFlag(bool f) { glEdgeFlag(f ? GL_TRUE : GL_FALSE); }
  void vertex(const float* p) { glVertex3fv(p); }
};

}  // namespace

void beginImmediate(uint32_t mode) {
  glBegin(primdata::drawModeToGL(mode));
}

void drawPrimitiveImmediate(const primdata::IPrimitiveSource& source, uint64_t i, uint32_t format) {
  GLSink sink;
  primdata::sendPrimitiveVertices(source, i, format, sink);
}

void endImmediate() {
  glEnd();
}

}  // namespace primitives
