/*
 * Turns a shader's source stream into a compiled GL shader object and reports failures as
 * ShaderError. The compile step first asks the resource for an object in the group, and reads the
 * stream only when that object has to be compiled; the text then goes to the ARB_shader_objects
 * entry points and the info log comes back through getInfoLog. The dirty flag links a new source
 * to the next compile and is cleared only after success. A wrapper for a surface turns the
 * exceptions into log messages and a bool.
 */
#include "shading/GLSLShader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/text/Log.h"
#include "core/text/StringConv.h"
#include "core/text/StringMap.h"
#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"
#include "io/StreamSrc.h"

namespace shading {

std::string translated(const char* text) {
  const std::wstring wide = widenCLocale(text);
  return narrowCLocale(translate(wide.c_str()));
}

std::string readStreamText(IStreamSrc& source) {
  const std::shared_ptr<ReadStream> stream = source.open();
  if (!stream) throw ShaderError(translated("Could not load stream."));
  std::string text;
  char chunk[16384];
  try {
    // Reads take exactly what they ask for: ask for what is left.
    while (!stream->atEnd()) {
      // A negative size means the length is unknown, and available() is used instead. With a known
      // size of 40000 the reads are 16384, 16384 and 7232 bytes.
      const std::int64_t size = stream->size();
      std::int64_t left = size >= 0 ? size - stream->position() : stream->available();
      // Asks for at least one byte so that each pass makes progress when the stream is not at its
      // end but reports nothing left.
      if (left <= 0) left = 1;
      const std::size_t count = std::size_t(std::min<std::int64_t>(left, sizeof chunk));
      stream->read(chunk, count);
      if (const void* zero = std::memchr(chunk, 0, count)) {
        text.append(chunk, static_cast<const char*>(zero) - chunk);
        break;
      }
      text.append(chunk, count);
    }
  } catch (int) {
    // Read errors thrown as int end here and the partial text is dropped; exceptions of other
    // types pass through.
    throw ShaderError(translated("Could not read stream."));
  }
  return text;
}

std::string getInfoLog(gl::SharedContext* group, std::uint32_t name) {
  const auto ext = group ? group->glExtensions() : nullptr;
  if (!ext || !ext->ARB_shader_objects.available) return {};
  GLint length = 0;
  ext->ARB_shader_objects.glGetObjectParameterivARB(name, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  // GL counts the terminating zero in this length, so 1 means an empty log.
  if (length <= 1) return {};
  std::vector<char> buffer(std::size_t(length) + 1, '\0');
  GLsizei written = 0;
  ext->ARB_shader_objects.glGetInfoLogARB(name, length, &written, buffer.data());
  if (written < 0 || written > length) written = 0;
  return std::string(buffer.data(), std::size_t(written));
}

void appendInfoLog(gl::SharedContext* group, std::uint32_t name, std::string& text) {
  text += getInfoLog(group, name);
}

GLSLShader::GLSLShader(int kind, std::wstring name)
    : name_(std::move(name)), resource_(std::make_shared<GLSLShaderRes>(kind)) {}

void GLSLShader::setSource(const std::shared_ptr<IStreamSrc>& source) {
  // Compares pointers, not text: the same source object with changed contents does not mark the
  // shader.
  if (source == source_) return;
  source_ = source;
  dirty_ = true;
}

bool GLSLShader::compile(gl::SharedContext* group, std::string* log) {
  if (!source_) return false;
  bool created = false;
  if (!resource_->ensureCreated(group, dirty_, &created)) {
    throw ShaderError(translated("Could not create a GL shader object."));
  }
  if (!created) return false;
  // Set before the steps that can throw, so a failed attempt leaves the shader marked and the next
  // call tries again.
  dirty_ = true;
  if (log) *log += "Compiling Shader: " + narrowCLocale(name_.c_str()) + "\n";

  const auto ext = group->glExtensions();
  if (!ext || !ext->ARB_shader_objects.available) {
    throw ShaderError(translated("Extension GL_ARB_shader_objects is not supported."));
  }
  if (!shaderKindSupported(*ext, kind())) {
    throw ShaderError(
        formatString(translated("%s is not supported.").c_str(), shaderKindExtension(kind())));
  }
  const std::string text = readStreamText(*source_);
  if (text.empty()) throw ShaderError(translated("GLSLShader is empty."));
  // GL takes the length as a signed 32-bit value.
  if (text.size() > std::size_t(INT_MAX)) {
    throw ShaderError(translated("GLSLShader length is too big."));
  }
  const auto& objects = ext->ARB_shader_objects;
  const GLcharARB* strings[] = {text.data()};
  const GLint lengths[] = {GLint(text.size())};
  objects.glShaderSourceARB(resource_->name(), 1, strings, lengths);
  objects.glCompileShaderARB(resource_->name());
  GLint status = 1;
  objects.glGetObjectParameterivARB(resource_->name(), GL_OBJECT_COMPILE_STATUS_ARB, &status);
  if (status == 0 || log) {
    const std::string info = getInfoLog(group, resource_->name());
    if (status == 0) throw ShaderError(info);
    *log += info;
  }
  dirty_ = false;
  return true;
}

bool GLSLShader::compileAndPrint(gl::RenderSurface* surface) {
  std::string log;
  try {
    // The result is ignored: a shader without a source, or one already up to date, also counts as
    // success.
    compile(surface ? surface->sharedContext() : nullptr, &log);
    if (!log.empty()) logMessage(LogSeverity::debug, log);
    return true;
  } catch (const std::exception& error) {
    if (!log.empty()) logMessage(LogSeverity::debug, log);
    logMessage(LogSeverity::error, formatString(translated("Error: %s\n").c_str(), error.what()));
  } catch (...) {
    if (!log.empty()) logMessage(LogSeverity::debug, log);
    logMessage(LogSeverity::error, "Unknown error compiling GLSL shader.");
  }
  return false;
}

}  // namespace shading
