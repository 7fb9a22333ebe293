/*
 * Builds fragment-shader pieces that read a value from a texture or yield a constant, and a
 * program that runs a depth texture through a full-screen quad. GetValueProgram picks its shader
 * text once, at construction, and adds it to the owning program; setBuffer later supplies the
 * texture and the rectangle to read. LinearizeDepthProgram::draw ties the parts together: bind,
 * hand texture and rectangle to the depth library, set the camera uniforms, draw the quad, unbind.
 * Names are addressed by index throughout, so the count given to the base constructor, the indexes
 * in declareNames and those in the setters must change together.
 */
#include "shading/ReadBackPrograms.h"

#include <stdexcept>

#include "camera/Camera.h"
#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "shading/PPLPieces.h"
#include "shading/ShaderSources.h"
#include "surface/Framebuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace shading {

namespace {

// Compares against explicit ASCII ranges, so the result does not depend on the locale. Empty text
// and a leading digit are refused: "a9" passes, "9a" does not.
bool isIdentifier(const std::string& text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  for (const char c : text) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Checks characters only, not syntax. Line breaks, '#' and the backslash are outside the set, so
// an accepted text stays on its one #define line and cannot continue it onto the next.
bool isConstantExpression(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view(" .,+-*/()_").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

void requireIdentifier(const std::string& text, const char* what) {
  if (!isIdentifier(text)) {
    throw std::invalid_argument(std::string("read-back ") + what +
                                " is not an identifier: " + text);
  }
}

}  // namespace

// The rectangle is x, y, width, height, not two corners. A single-sampled framebuffer target gets
// it as fractions of its size: {10, 20, 100, 50} on a 200 by 100 texture becomes {0.05, 0.2, 0.5,
// 0.5}. Anything else keeps texel units, including a texture with a zero size, which avoids the
// division.
std::array<float, 4> texCoordRect(const ReadBackTexture& texture, const std::array<int, 4>& r) {
  if (texture.framebufferTarget && texture.samples == 0 && texture.width > 0 &&
      texture.height > 0) {
    const float w = float(texture.width);
    const float h = float(texture.height);
    return {float(r[0]) / w, float(r[1]) / h, float(r[2]) / w, float(r[3]) / h};
  }
  return {float(r[0]), float(r[1]), float(r[2]), float(r[3])};
}

void drawFullScreenQuad(gl::RenderSurface* surface, int location) {
  const auto ext = surface ? surface->glExtensions() : nullptr;
  if (!ext || !ext->ARB_vertex_program.available || location < 0) return;
  static constexpr float kCorners[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  const auto& vp = ext->ARB_vertex_program;
  // kCorners lies in client memory. With a buffer still bound to GL_ARRAY_BUFFER, GL would take
  // the pointer below as an offset into that buffer. The binding is left at 0 afterwards.
  if (ext->ARB_vertex_buffer_object.available) {
    ext->ARB_vertex_buffer_object.glBindBufferARB(GL_ARRAY_BUFFER, 0);
  }
  vp.glEnableVertexAttribArrayARB(GLuint(location));
  vp.glVertexAttribPointerARB(GLuint(location), 3, GL_FLOAT, GL_FALSE, 0, kCorners);
  glDrawArrays(GL_QUADS, 0, 4);
  vp.glDisableVertexAttribArrayARB(GLuint(location));
}

// ---- GetValueProgram --------------------------------------------------------

namespace {

// Must equal the number of entries declareNames fills for the same variant: none, five (0 to 4) or
// three (0 to 2).
std::size_t valueNames(bool constant, bool multisampled) {
  if (constant) return 0;
  return multisampled ? 5 : 3;
}

}  // namespace

GetValueProgram::GetValueProgram(GLSLProgram& program, const std::string& valueType,
                                 const std::string& name, const std::string& component,
                                 int resolveMethod, bool multisampled, bool suppressClamp,
                                 const std::optional<std::string>& constant)
    : GLSLLibrary(program, valueNames(constant.has_value(), multisampled),
                  constant.has_value() ? 0 : 1, 0, 0),
      constant_(constant.has_value()),
      multisampled_(multisampled),
      name_(name) {
  // Values enter the texts only as whole identifiers through named tokens:
  // nothing a caller passes can end a line or form a directive.
  requireIdentifier(valueType, "type");
  requireIdentifier(name, "name");
  requireIdentifier(component, "component");
  // The expression is pasted into the header as it stands, not through a token, so it has to be
  // checked before the header is built.
  if (constant && !isConstantExpression(*constant)) {
    throw std::invalid_argument("read-back constant is not a one-line expression: " + *constant);
  }
  const TokenValues tokens = {{"N", name}, {"T", valueType}, {"S", component}};
  const bool isFloat = valueType == "float";
  std::string header = "#version 150\n";
  const char* file = nullptr;
  std::wstring shaderName;
  // A constant takes precedence over multisampling. resolveMethod matters only to the multisampled
  // text and suppressClamp only to the single-sampled one. With name "depth" and constant "1.0"
  // the header gains "#define depthValue 1.0".
  if (constant_) {
    header += "#define " + name + "Value " + *constant + "\n";
    if (isFloat) header += "#define IS_FLOAT_TYPE\n";
    file = "GetValueConst.glsl";
    shaderName = L"GetValueProgramConst";
  } else if (multisampled_) {
    header += "#define MSRESOLVEMETHOD " + std::to_string(resolveMethod) + "\n";
    if (isFloat) header += "#define IS_FLOAT_TYPE\n";
    file = "GetValueMS.glsl";
    shaderName = L"GetValueProgramMS";
  } else {
    if (suppressClamp) header += "#define SUPPRESS_CLAMP\n";
    file = "GetValueSS.glsl";
    shaderName = L"GetValueProgramSS";
  }
  // Reached only after the checks above, so a refused argument throws before any source is added.
  program.addShaderSource(int(ShaderKind::Fragment), sourceWithHeader(header, file, tokens),
                          nullptr, 0, shaderName);
}

// Entries 1 and 2 swap meaning between the variants: multisampled has the transform at 1 and the
// VP rectangle at 2, single-sampled the reverse. setBuffer follows the same order.
void GetValueProgram::declareNames(NameTable& names) {
  if (constant_) return;
  if (multisampled_) {
    names.declareSampler(0, name_ + "BufferMS");
    names.declare(1, name_ + "BufferTransform", NameKind::Uniform);
    names.declare(2, name_ + "BufferVP", NameKind::Uniform);
    names.declare(3, name_ + "BufferSize", NameKind::Uniform);
    names.declare(4, name_ + "BufferMSSamples", NameKind::Uniform);
  } else {
    names.declareSampler(0, name_ + "Buffer");
    names.declare(1, name_ + "BufferVP", NameKind::Uniform);
    names.declare(2, name_ + "BufferTransform", NameKind::Uniform);
  }
}

void GetValueProgram::setBuffer(const ReadBackTexture& texture,
                                const std::array<int, 4>& viewport) {
  if (constant_) return;
  const std::array<float, 4> r = texCoordRect(texture, viewport);
  setTexture(0, texture.texture);
  if (multisampled_) {
    // Here VP holds the first and last texel, both inclusive, hence the -1: {10, 20, 100, 50}
    // gives 10, 20, 109, 69. The transform keeps origin and size.
    setUniform4f(2, r[0], r[1], r[0] + r[2] - 1, r[1] + r[3] - 1);
    setUniform4f(1, r[0], r[1], r[2], r[3]);
    setUniform2i(3, viewport[2], viewport[3]);
    setUniform1i(4, int(texture.samples));
  } else {
    const float w = texture.width > 0 ? float(texture.width) : 1.0f;
    const float h = texture.height > 0 ? float(texture.height) : 1.0f;
    setUniform4f(2, r[0], r[1], r[2], r[3]);
    // The same inclusive end, with one texel now being 1/w by 1/h. For the 200 by 100 framebuffer
    // target and {10, 20, 100, 50}, VP becomes 0.05, 0.2, 0.545, 0.69.
    setUniform4f(1, r[0], r[1], r[0] + r[2] - 1 / w, r[1] + r[3] - 1 / h);
  }
}

// ---- LinearizeDepthProgram --------------------------------------------------

LinearizeDepthProgram::LinearizeDepthProgram(bool multisampled)
    : GLSLProgram(L"LinearizeDepthProgram", 0, 4, true),
      multisampled_(multisampled),
      framebuffer_(std::make_shared<surface::GLFramebuffer>(false)) {
  depth_ = std::make_shared<GetDepthProgram>(*this, multisampled, true, 3);
  addLibrary(depth_);
  addCatalogueShader(*this, int(ShaderKind::Vertex), {}, "LinearizeDepthVS.glsl");
  addCatalogueShader(*this, int(ShaderKind::Fragment), {}, "LinearizeDepthFS.glsl");
}

LinearizeDepthProgram::~LinearizeDepthProgram() = default;

void LinearizeDepthProgram::declareNames(NameTable& names) {
  names.declare(0, "aPos", NameKind::VertexAttribute);
  names.declare(1, "nfInfo", NameKind::Uniform);
  names.declare(2, "clipToViewMatrix", NameKind::Uniform);
  names.declare(3, "nearFar", NameKind::Uniform);
}

bool LinearizeDepthProgram::draw(gl::RenderSurface* surface, const camera::Camera& camera,
                                 const ReadBackTexture& depthTexture,
                                 const std::array<int, 4>& rect) {
  // The depth library's variant was fixed at construction, so a texture of the other kind is
  // refused here, before any GL state changes.
  if (multisampled_ != (depthTexture.samples != 0)) return false;
  // GL writes no depth while the depth test is disabled, so the test is switched on and GL_ALWAYS
  // lets every fragment pass it. Both settings remain in force after the call.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  if (!bind(surface)) return false;
  depth_->setBuffer(depthTexture, rect);
  const double nearPlane = camera.nearDistance();
  const double farPlane = camera.farDistance();
  // Passes the near distance and the reciprocal of the depth range, computed in double before
  // narrowing: near 1 and far 101 give (1, 0.01). The two planes must differ.
  setUniform2f(3, float(nearPlane), float(1.0 / (farPlane - nearPlane)));
  const auto m = camera.getMatrix(camera::NdcSpace, camera::EyeSpace);
  std::array<float, 16> values{};
  for (std::size_t i = 0; i < 16; ++i) values[i] = float(m.data()[i]);
  setUniformMatrix4fv(2, 1, values.data(), true);
  // Entry 0 is "aPos". Without entries the location is -1, for which drawFullScreenQuad draws
  // nothing.
  drawFullScreenQuad(surface, names().entries.empty() ? -1 : names().entries[0].location);
  unbind();
  return true;
}

}  // namespace shading
