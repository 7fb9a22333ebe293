/*
 * Fills a surface's table of extension flags and entry points by expanding one table macro twice,
 * first to clear the rows and then to look them up. Construction runs load(), which must store the
 * extension string before anything calls isListed(), since that searches the stored copy.
 */
#include "gl/GLExtensions.h"

#include "gl/ExtensionList.h"
#include "gl/GLVersion.h"
#include "gl/MakeCurrentScope.h"
#include "gl/platform/Glx.h"

namespace gl {

namespace {

template <class Fn>
Fn lookUp(const char* name) {
  return reinterpret_cast<Fn>(glx::resolveProc(name));
}

}  // namespace

GLExtensions::GLExtensions(RenderSurface& owner) : owner_(&owner) {
  load();
}

void GLExtensions::reset() {
  extensionString_.clear();
  glGetIntegeri_v = nullptr;
  glGetInteger64i_v = nullptr;
// Assigning {} brings back a row's default initialisers, flag and pointers alike, so the
// per-function macro can be empty.
#define VANDRILE_GL_ROW(field, name) field = {};
#define VANDRILE_GL_FN(field, member, lookup, type)
#define VANDRILE_GL_END(field)
  VANDRILE_GL_EXTENSION_TABLE(VANDRILE_GL_ROW, VANDRILE_GL_FN, VANDRILE_GL_END)
#undef VANDRILE_GL_ROW
#undef VANDRILE_GL_FN
#undef VANDRILE_GL_END
}

bool GLExtensions::isListed(const char* name) const {
  return isExtensionListed(extensionString_, name);
}

void GLExtensions::load() {
  // Clearing precedes the early return, so a failed reload keeps no pointers from the previous
  // load.
  reset();
  MakeCurrentScope scope(*owner_);
  if (!scope.made) return;

  const auto* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  extensionString_ = text ? text : "";

  std::wstring versionText;
  std::wstring versionRest;
  GLVersion version;
  parseGLVersion(GL_VERSION, versionText, version, versionRest);
  if (version >= GLVersion{3, 0, 0} || isListed("GL_ARB_uniform_buffer_object")) {
    glGetIntegeri_v = lookUp<PFNGLGETINTEGERI_VPROC>("glGetIntegeri_v");
  }
  if (version >= GLVersion{3, 2, 0}) {
    glGetInteger64i_v = lookUp<PFNGLGETINTEGER64I_VPROC>("glGetInteger64i_v");
  }

#define VANDRILE_GL_ROW(field, name) \
  {                                  \
    auto& row = field;               \
    row.available = isListed(name);  \
    [[maybe_unused]] const bool listed = row.available;
// Tests the fixed `listed`, not the flag, so one failed lookup does not stop the rest: if the
// second of three fails, the first and third are still stored.
#define VANDRILE_GL_FN(field, member, lookup, type) \
  if (listed) {                                     \
    row.member = lookUp<type>(lookup);              \
    if (!row.member) row.available = false;         \
  }
#define VANDRILE_GL_END(field) }
  VANDRILE_GL_EXTENSION_TABLE(VANDRILE_GL_ROW, VANDRILE_GL_FN, VANDRILE_GL_END)
#undef VANDRILE_GL_ROW
#undef VANDRILE_GL_FN
#undef VANDRILE_GL_END
}

}  // namespace gl
