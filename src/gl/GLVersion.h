#pragma once

// OpenGL and GLSL version strings as numbers.

#include <cstdint>
#include <string>

#include <GL/gl.h>

namespace gl {

struct GLVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t release = 0;

  friend auto operator<=>(const GLVersion&, const GLVersion&) = default;
};

// Parses a version string as drivers write it ("4.5 (Compatibility Profile)
// Mesa 22.3.6", "4.6.0 NVIDIA 456.71", "4.50"): `text` receives the whole
// string, `rest` what follows its first blank, `version` the first
// "major.minor.release" (else "major.minor", release 0) found before that
// blank. Unrecognised text leaves the version 0.0.0, and so does a number too
// large for 32 bits: a driver's string never makes this fail. A null string
// writes nothing.
void parseGLVersionText(const char* s, std::wstring& text, GLVersion& version, std::wstring& rest);

// The same for glGetString(name) of the current context.
void parseGLVersion(GLenum name, std::wstring& text, GLVersion& version, std::wstring& rest);

}  // namespace gl
