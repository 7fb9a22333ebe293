#pragma once

namespace gl {

// Reads and drops the errors the current context has recorded, so that the
// next glGetError answers for the calls made after. Stops after 64: a lost
// context answers GL_CONTEXT_LOST to every read.
void drainErrors();

}  // namespace gl
