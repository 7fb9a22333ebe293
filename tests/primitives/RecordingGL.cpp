/*
 * Defines GL entry points that append a line of text to one shared list instead of drawing. Each
 * stub hands its name and arguments to a single template, which joins them with spaces. Nothing
 * here empties the list, so a test clears it before counting calls.
 */
#include "primitives/RecordingGL.h"

#include <GL/gl.h>

#include <sstream>

namespace recordinggl {

std::vector<std::string>& calls() {
  static std::vector<std::string> list;
  return list;
}

}  // namespace recordinggl

namespace {

template <class... T>
void record(const char* name, const T&... values) {
  std::ostringstream out;
  out << name;
  ((out << ' ' << values), ...);
  recordinggl::calls().push_back(out.str());
}

}  // namespace

void GLAPIENTRY glBegin(GLenum mode) {
  record("glBegin", mode);
}
void GLAPIENTRY glEnd() {
  record("glEnd");
}
void GLAPIENTRY glColor4ubv(const GLubyte* c) {
  // Unary plus promotes each GLubyte to int; streamed directly, a byte of 65 would be recorded as
  // A.
  record("glColor4ubv", +c[0], +c[1], +c[2], +c[3]);
}
void GLAPIENTRY glNormal3fv(const GLfloat* n) {
  record("glNormal3fv", n[0], n[1], n[2]);
}
void GLAPIENTRY glTexCoord2fv(const GLfloat* t) {
  record("glTexCoord2fv", t[0], t[1]);
}
void GLAPIENTRY glEdgeFlag(GLboolean flag) {
  record("glEdgeFlag", +flag);
}
void GLAPIENTRY glVertex3fv(const GLfloat* p) {
  record("glVertex3fv", p[0], p[1], p[2]);
}

// What a font library calls when it makes glyphs as GL textures: recorded,
// so a test can tell that measuring text makes no GL call.
void GLAPIENTRY glGenTextures(GLsizei n, GLuint* names) {
  record("glGenTextures", n);
  // Names start at 1 because GL reserves 0 for the default texture; numbering restarts on each
  // call, so two calls return the same names.
  for (GLsizei i = 0; i < n; ++i) names[i] = GLuint(i + 1);
}
void GLAPIENTRY glBindTexture(GLenum target, GLuint name) {
  record("glBindTexture", target, name);
}
void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void*) {
  record("glTexImage2D", target, level, internalFormat, width, height, border, format, type);
}
void GLAPIENTRY glGetIntegerv(GLenum name, GLint* values) {
  record("glGetIntegerv", name);
  // Whatever is queried, only the first element is written.
  values[0] = 1024;
}
void GLAPIENTRY glGetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* values) {
  record("glGetTexLevelParameteriv", target, level, name);
  values[0] = 1024;
}
