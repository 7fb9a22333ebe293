#pragma once

// Makes a surface's context current for a block and, at its end, makes the
// context that was current before current again.

#include "gl/platform/Glx.h"

namespace gl {

class RenderSurface;

class MakeCurrentScope {
 public:
  // Remembers what is current on this thread, then makes the surface
  // current; `made` tells whether that succeeded. Users test it before
  // drawing.
  explicit MakeCurrentScope(RenderSurface& surface);
  // For releasing GL objects: the surface's context is made current without
  // needing its drawable (RenderSurface::makeCurrentForRelease).
  struct ForRelease {};
  static constexpr ForRelease forRelease{};
  MakeCurrentScope(RenderSurface& surface, ForRelease);
  // When the context current now differs from the remembered one, makes the
  // remembered binding current again (releasing the thread's context when
  // nothing was current). Runs whether or not `made`.
  ~MakeCurrentScope();
  MakeCurrentScope(const MakeCurrentScope&) = delete;
  MakeCurrentScope& operator=(const MakeCurrentScope&) = delete;

  bool made = false;

 private:
  glx::Binding previous_;
};

// Leaves the calling thread without a current context for a block, and
// makes what was current before current again at its end: for freeing
// objects whose GL state died with their contexts, so that the deletes they
// still make reach no other context's objects.
class NoContextScope {
 public:
  NoContextScope();
  ~NoContextScope();
  NoContextScope(const NoContextScope&) = delete;
  NoContextScope& operator=(const NoContextScope&) = delete;

 private:
  glx::Binding previous_;
};

}  // namespace gl
