/*
 * Clears pending GL errors by polling glGetError.
 */
#include "gl/GLErrors.h"

#include <GL/gl.h>

namespace gl {

void drainErrors() {
  // Each read clears one flag; several may be set.
  constexpr int kMostErrors = 64;
  for (int i = 0; i < kMostErrors && glGetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace gl
