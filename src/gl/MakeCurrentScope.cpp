/*
 * Both scopes save the thread's GLX binding on entry and put it back on exit, so nested scopes
 * must end in reverse order. A failed restore is logged, not thrown, and the thread then goes on
 * with whatever is bound.
 */
#include "gl/MakeCurrentScope.h"

#include "core/text/Log.h"
#include "gl/RenderSurface.h"

namespace gl {

MakeCurrentScope::MakeCurrentScope(RenderSurface& surface) : previous_(glx::currentBinding()) {
  made = surface.makeCurrent();
}

MakeCurrentScope::MakeCurrentScope(RenderSurface& surface, ForRelease)
    : previous_(glx::currentBinding()) {
  made = surface.makeCurrentForRelease();
}

MakeCurrentScope::~MakeCurrentScope() {
  const glx::Binding now = glx::currentBinding();
  // The drawables are compared too: the same context left on another drawable would send the
  // caller's later drawing there.
  if (now.context == previous_.context && now.draw == previous_.draw &&
      now.read == previous_.read) {
    return;
  }
  if (!glx::restoreBinding(previous_)) {
    logMessage(LogSeverity::warning, "Cannot make the previous GL context current again");
  }
}

NoContextScope::NoContextScope() : previous_(glx::currentBinding()) {
  if (previous_.context && !glx::restoreBinding({})) {
    logMessage(LogSeverity::warning, "Cannot release the current GL context");
  }
}

NoContextScope::~NoContextScope() {
  if (!previous_.context || glx::currentBinding().context == previous_.context) return;
  if (!glx::restoreBinding(previous_)) {
    logMessage(LogSeverity::warning, "Cannot make the previous GL context current again");
  }
}

}  // namespace gl
