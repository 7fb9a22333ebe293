#include "gl/MakeCurrentScope.h"

#include "core/text/Log.h"
#include "gl/RenderSurface.h"

MakeCurrentScope::MakeCurrentScope(RenderSurface& surface) : previous_(glx::currentBinding()) {
  made = surface.makeCurrent();
}

MakeCurrentScope::~MakeCurrentScope() {
  if (glx::currentBinding().context == previous_.context) return;
  if (!glx::restoreBinding(previous_)) {
    logMessage(LogSeverity::warning, "Cannot make the previous GL context current again");
  }
}
