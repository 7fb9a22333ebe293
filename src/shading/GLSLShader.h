#pragma once

// One GLSL shader stage with its source text. It compiles itself into a GL
// shader object of a context group when the program holding it is built; a
// shader used in another group is made and compiled again there.

#include <memory>
#include <stdexcept>
#include <string>

#include "shading/GLObjectResources.h"

class IStreamSrc;

namespace gl {
class RenderSurface;
class SharedContext;
}  // namespace gl

namespace shading {

// What compiling and linking throw: the text of a failure, translated.
class ShaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a translatable message in the current language.
std::string translated(const char* text);

// All bytes of the source's stream, up to the first zero byte; throws
// "Could not load stream." when it cannot be opened.
std::string readStreamText(IStreamSrc& source);
// The info log of a shader or program object of the group.
std::string getInfoLog(gl::SharedContext* group, std::uint32_t name);
void appendInfoLog(gl::SharedContext* group, std::uint32_t name, std::string& text);

class GLSLShader {
 public:
  GLSLShader(int kind, std::wstring name);
  virtual ~GLSLShader() = default;
  GLSLShader(const GLSLShader&) = delete;
  GLSLShader& operator=(const GLSLShader&) = delete;

  virtual const std::shared_ptr<GLSLShaderRes>& resource() const { return resource_; }
  // A different source marks the shader for compiling again.
  virtual void setSource(const std::shared_ptr<IStreamSrc>& source);
  virtual const std::shared_ptr<IStreamSrc>& source() const { return source_; }
  // Compiles in the group when the shader object is new there or the
  // source changed: true when it compiled, false when there was nothing to
  // do (or no source). Messages go to log when given. Throws ShaderError.
  virtual bool compile(gl::SharedContext* group, std::string* log);
  // Compiles in the surface's group; prints the log to standard output and
  // a failure to standard error, and answers false for a failure.
  virtual bool compileAndPrint(gl::RenderSurface* surface);

  int kind() const { return resource_->kind(); }
  const std::wstring& name() const { return name_; }
  bool isDirty() const { return dirty_; }

 private:
  std::wstring name_;
  std::shared_ptr<GLSLShaderRes> resource_;
  std::shared_ptr<IStreamSrc> source_;
  bool dirty_ = true;
};

}  // namespace shading
