#pragma once

// The GL extension table of a surface: for each extension of the table in
// GLExtensionTable.h, whether the surface's context offers it and its entry
// points. Everything newer than OpenGL 1.1 is reached through this table:
// users read a row's `available` flag and call its pointers directly.
//
// A row is available only when its extension is listed by the context and
// every entry point of the row resolves. The lookup alone proves nothing here
// (GLX answers a stub for any name), so entry points are only looked up for
// listed extensions; a listed row whose lookup fails keeps the pointers that
// did resolve, but its flag is false and they must not be called.

#include <string>

#include "gl/GLExtensionTable.h"

namespace gl {

class RenderSurface;

class GLExtensions {
 public:
  // Stores the owner (not owned) and loads at once.
  explicit GLExtensions(RenderSurface& owner);

  // Every flag false, every pointer null (glGetIntegeri_v and
  // glGetInteger64i_v included), the string emptied.
  void reset();
  // Fills the table from the owner's context, made current for the purpose;
  // the previously current context is current again afterwards. When the
  // context cannot be made current the table stays empty.
  void load();
  // Whether `name` is a whole name of the extension string (a name without
  // its "GL_" prefix also finds the prefixed one).
  bool isListed(const char* name) const;

  const std::string& extensionString() const { return extensionString_; }

  // Fetched whenever the context has them: glGetIntegeri_v from OpenGL 3.0
  // or with GL_ARB_uniform_buffer_object, glGetInteger64i_v from OpenGL 3.2.
  // Null otherwise; users test the pointer.
  PFNGLGETINTEGERI_VPROC glGetIntegeri_v = nullptr;
  PFNGLGETINTEGER64I_VPROC glGetInteger64i_v = nullptr;

#define VANDRILE_GL_ROW(field, name) \
  struct {                           \
    bool available = false;
#define VANDRILE_GL_FN(field, member, lookup, type) type member = nullptr;
#define VANDRILE_GL_END(field) \
  }                            \
  field;
  VANDRILE_GL_EXTENSION_TABLE(VANDRILE_GL_ROW, VANDRILE_GL_FN, VANDRILE_GL_END)
#undef VANDRILE_GL_ROW
#undef VANDRILE_GL_FN
#undef VANDRILE_GL_END

 private:
  RenderSurface* owner_;
  std::string extensionString_;
};

}  // namespace gl
