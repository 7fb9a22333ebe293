/*
 * Generates the GLSL 1.40 programs that light per pixel, and passes them vertex data, material
 * values and light state. Two channel maps drive everything: one says which channel supplies a
 * value, the other whether it comes from a texture, vertex attribute, uniform or library function.
 * The header generators turn the maps into GLSL text, and the name table and material setters must
 * follow them in step. The constructor collects shaders and libraries, build links them and makes
 * the bind target from the resulting locations, and bind and unbind bracket drawing while they
 * switch and restore the framebuffer's draw buffers.
 */
#include "shading/PPLProgram.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/text/StringConv.h"
#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "render/ITexture.h"
#include "shading/LightModel.h"
#include "shading/PPLPieces.h"
#include "shading/ShaderSources.h"
#include "shading/TextureBinding.h"
#include "surface/Framebuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace shading {

namespace mp = render::materialprops;
using pplprogram::ChannelSrc;

// ---- textures of the image layer --------------------------------------------

namespace {

// Gives the query that returns the name bound to a target. A target not listed here is queried as
// a plain 2D texture.
GLenum bindingQuery(std::uint32_t target) {
  switch (target) {
    case GL_TEXTURE_CUBE_MAP:
      return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_2D_MULTISAMPLE:
      return GL_TEXTURE_BINDING_2D_MULTISAMPLE;
    case GL_TEXTURE_RECTANGLE:
      return GL_TEXTURE_BINDING_RECTANGLE;
    default:
      return GL_TEXTURE_BINDING_2D;
  }
}

// Adapts a texture of the image layer to the interface programs use. The name is found by binding
// the texture and asking GL what is bound, so glName changes GL state each time it gets that far.
class ImageTexture final : public IProgramTexture {
 public:
  explicit ImageTexture(std::shared_ptr<render::ITexture> texture) : texture_(std::move(texture)) {}

  std::uint32_t glTarget() const override { return texture_->target(); }
  std::uint32_t glName(gl::RenderSurface* surface) override {
    if (surface == nullptr) return 0;
    ITextureBinding* binding = textureBinding();
    // The installed binder is used for 2D textures only; other targets, and a process without a
    // binder, go through the texture's own bind.
    const bool bound = binding != nullptr && texture_->target() == GL_TEXTURE_2D
                           ? binding->bind2D(*texture_, *surface)
                           : texture_->bind(surface);
    if (!bound) return 0;
    GLint name = 0;
    // GL answers for the active texture unit, so nothing may switch units between the bind and
    // this query. The texture stays bound to that unit afterwards.
    glGetIntegerv(bindingQuery(texture_->target()), &name);
    return std::uint32_t(name);
  }

 private:
  std::shared_ptr<render::ITexture> texture_;
};

}  // namespace

std::shared_ptr<IProgramTexture> programTexture(const std::shared_ptr<render::ITexture>& texture) {
  // Null stays null rather than becoming a wrapper, because ImageTexture uses its texture without
  // a test.
  if (!texture) return nullptr;
  return std::make_shared<ImageTexture>(texture);
}

// ---- the vertex-information library ----------------------------------------

GLSL140PPLDefaultVertInfoProgram::GLSL140PPLDefaultVertInfoProgram(GLSLProgram& program,
                                                                   int options)
    : GLSLLibrary(program, 4, 0, 0, 0), options_(options) {
  // GLSL wants the version first and extension directives before any declarations, so both lines
  // open the header. Either branch below then defines transformTexCoord with the same signature,
  // and the shader text that follows does not depend on the option.
  std::string header = "#version 140\n#extension GL_ARB_explicit_attrib_location : require\n";
  if (options_ & TexCoordTransform) {
    // The division by uv.z allows projective transforms. When the matrix's last row is 0, 0, 1,
    // uv.z is 1 and the division changes nothing.
    header +=
        "uniform mat3 TexCoordMatrix;\nvec2 transformTexCoord(in vec2 texCoord) {\n   vec3 uv = "
        "TexCoordMatrix*vec3(texCoord,1.0);\n   return uv.xy/uv.z;\n}\n";
  } else {
    header += "vec2 transformTexCoord(in vec2 texCoord) {return texCoord;}\n";
  }
  addCatalogueShader(program, int(ShaderKind::Vertex), header, "GLSL140PPLDefaultVertInfoVS.glsl");
}

void GLSL140PPLDefaultVertInfoProgram::declareNames(NameTable& names) {
  names.declare(0, "iloc", NameKind::VertexAttribute);
  names.declare(1, "inormal", NameKind::VertexAttribute);
  names.declare(2, "itexCoord", NameKind::VertexAttribute);
  // Slot 3 is reserved by the constructor in both cases but gets a name only when the header
  // declares the uniform.
  if (options_ & TexCoordTransform) names.declare(3, "TexCoordMatrix", NameKind::Uniform);
}

std::array<int, 4> GLSL140PPLDefaultVertInfoProgram::locations() {
  // The order is position, normal, texture coordinate, matrix. GLSL140PPLProgram::build reads the
  // array by these indices.
  return {location(0), location(1), location(2), location(3)};
}

// ---- the bind target ----------------------------------------------------------

ProgramVBBindTarget::ProgramVBBindTarget(gl::RenderSurface* surface, int position, int normal,
                                         int texCoord, int color, int edgeFlag, int texCoordMatrix)
    : GLBindTargetBase(surface),
      position_(position),
      normal_(normal),
      texCoord_(texCoord),
      color_(color),
      edgeFlag_(edgeFlag),
      texCoordMatrix_(texCoordMatrix),
      holder_(surface ? surface->glExtensions() : nullptr) {}

const gl::GLExtensions* ProgramVBBindTarget::ext() const {
  // Null stands for no usable extension table, whether there was no surface or the context lacks
  // the entry points. The macro below tests for it, so the calls then do nothing.
  return holder_ && holder_->ARB_vertex_program.available ? holder_.get() : nullptr;
}

// A location of -1 is an input the program does not have: nothing is sent,
// so GL raises no error for it.
#define VANDRILE_PPL_ATTRIB(location, call)                          \
  do {                                                               \
    const gl::GLExtensions* e = ext();                               \
    if (e != nullptr && (location) >= 0) e->ARB_vertex_program.call; \
  } while (false)

void ProgramVBBindTarget::normalArray(const render::VertexArrayDesc& desc, const void* data) {
  if (normal_ < 0) return;
  render::VertexArrayDesc d = desc;
  // The descriptor is copied because normals are always sent as three components, whatever count
  // the caller gave, and without normalizing.
  d.count = 3;
  d.normalized = 0;
  attribArray(uint32_t(normal_), d, data);
}

void ProgramVBBindTarget::colorArray(const render::VertexArrayDesc& desc, const void* data) {
  if (color_ < 0) return;
  render::VertexArrayDesc d = desc;
  // Component type 6 is sent as it is; other types are normalized, so that for example an unsigned
  // byte of 255 arrives in the shader as 1.0.
  d.normalized = desc.componentType == 6 ? 0 : 1;
  attribArray(uint32_t(color_), d, data);
}

void ProgramVBBindTarget::texCoordArray(const render::VertexArrayDesc& desc, const void* data) {
  if (texCoord_ < 0) return;
  render::VertexArrayDesc d = desc;
  // Coordinates keep their numeric value: an integer 2 has to arrive as 2.0, not as a fraction of
  // the type's range.
  d.normalized = 0;
  attribArray(uint32_t(texCoord_), d, data);
}

void ProgramVBBindTarget::vertexArray(const render::VertexArrayDesc& desc, const void* data) {
  if (position_ < 0) return;
  render::VertexArrayDesc d = desc;
  d.normalized = 0;
  attribArray(uint32_t(position_), d, data);
}

void ProgramVBBindTarget::edgeFlagArray(uint8_t stride, const void* data) {
  if (edgeFlag_ < 0) return;
  attribArray(uint32_t(edgeFlag_), render::VertexArrayDesc{0, 1, stride, 0}, data);
}

void ProgramVBBindTarget::normal3fv(const float* n) {
  VANDRILE_PPL_ATTRIB(normal_, glVertexAttrib3fvARB(GLuint(normal_), n));
}
void ProgramVBBindTarget::texCoord1f(float s) {
  // The missing components are filled in as 0, 0, 1, the same values GL uses for a one-component
  // attribute.
  VANDRILE_PPL_ATTRIB(texCoord_, glVertexAttrib4fARB(GLuint(texCoord_), s, 0, 0, 1));
}
void ProgramVBBindTarget::texCoord2fv(const float* st) {
  VANDRILE_PPL_ATTRIB(texCoord_, glVertexAttrib2fvARB(GLuint(texCoord_), st));
}
void ProgramVBBindTarget::texCoord3fv(const float* str) {
  VANDRILE_PPL_ATTRIB(texCoord_, glVertexAttrib3fvARB(GLuint(texCoord_), str));
}
void ProgramVBBindTarget::texCoord4fv(const float* strq) {
  VANDRILE_PPL_ATTRIB(texCoord_, glVertexAttrib4fvARB(GLuint(texCoord_), strq));
}
void ProgramVBBindTarget::vertex2fv(const float* p) {
  VANDRILE_PPL_ATTRIB(position_, glVertexAttrib2fvARB(GLuint(position_), p));
}
void ProgramVBBindTarget::vertex2f(float x, float y) {
  VANDRILE_PPL_ATTRIB(position_, glVertexAttrib2fARB(GLuint(position_), x, y));
}
void ProgramVBBindTarget::vertex2dv(const double* p) {
  VANDRILE_PPL_ATTRIB(position_, glVertexAttrib2dvARB(GLuint(position_), p));
}
void ProgramVBBindTarget::vertex2d(double x, double y) {
  VANDRILE_PPL_ATTRIB(position_, glVertexAttrib2dARB(GLuint(position_), x, y));
}
void ProgramVBBindTarget::vertex3fv(const float* p) {
  VANDRILE_PPL_ATTRIB(position_, glVertexAttrib3fvARB(GLuint(position_), p));
}
void ProgramVBBindTarget::vertex3f(float x, float y, float z) {
  VANDRILE_PPL_ATTRIB(position_, glVertexAttrib3fARB(GLuint(position_), x, y, z));
}
void ProgramVBBindTarget::vertex3dv(const double* p) {
  VANDRILE_PPL_ATTRIB(position_, glVertexAttrib3dvARB(GLuint(position_), p));
}
void ProgramVBBindTarget::vertex3d(double x, double y, double z) {
  VANDRILE_PPL_ATTRIB(position_, glVertexAttrib3dARB(GLuint(position_), x, y, z));
}
void ProgramVBBindTarget::vertex4fv(const float* p) {
  VANDRILE_PPL_ATTRIB(position_, glVertexAttrib4fvARB(GLuint(position_), p));
}
void ProgramVBBindTarget::vertex4dv(const double* p) {
  VANDRILE_PPL_ATTRIB(position_, glVertexAttrib4dvARB(GLuint(position_), p));
}
void ProgramVBBindTarget::color3ubv(const uint8_t* rgb) {
  // The call normalizes bytes, so the added 255 is an opaque alpha of 1.0.
  VANDRILE_PPL_ATTRIB(color_, glVertexAttrib4NubARB(GLuint(color_), rgb[0], rgb[1], rgb[2], 255));
}
void ProgramVBBindTarget::color3fv(const float* rgb) {
  // GL sets the fourth component to 1 for a three-component attribute, so the colour is opaque
  // here too.
  VANDRILE_PPL_ATTRIB(color_, glVertexAttrib3fvARB(GLuint(color_), rgb));
}
void ProgramVBBindTarget::color4ubv(const uint8_t* rgba) {
  VANDRILE_PPL_ATTRIB(color_, glVertexAttrib4NubvARB(GLuint(color_), rgba));
}
void ProgramVBBindTarget::color4fv(const float* rgba) {
  VANDRILE_PPL_ATTRIB(color_, glVertexAttrib4fvARB(GLuint(color_), rgba));
}
void ProgramVBBindTarget::edgeFlag(bool flag) {
  VANDRILE_PPL_ATTRIB(edgeFlag_, glVertexAttrib1sARB(GLuint(edgeFlag_), GLshort(flag ? 1 : 0)));
}
#undef VANDRILE_PPL_ATTRIB

namespace {

// Sets the identity again when the transform ends.
class TexCoordMatrixScope final : public render::TexCoordTransformScope {
 public:
  // Shares ownership of the extension table, so the scope can still reset the matrix if the bind
  // target goes first.
  TexCoordMatrixScope(std::shared_ptr<gl::GLExtensions> ext, int location)
      : ext_(std::move(ext)), location_(location) {}
  ~TexCoordMatrixScope() override {
    static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // GL writes uniforms to the program in use, so the scope has to end while the program whose
    // location it holds is still bound.
    ext_->ARB_shader_objects.glUniformMatrix3fvARB(location_, 1, GL_TRUE, kIdentity);
  }

 private:
  std::shared_ptr<gl::GLExtensions> ext_;
  int location_;
};

}  // namespace

std::unique_ptr<render::TexCoordTransformScope> ProgramVBBindTarget::setTexCoordTransform(
    const float* rowMajor) {
  if (texCoordMatrix_ < 0 || !holder_ || !holder_->ARB_shader_objects.available) {
    // The base scope does nothing at its end. Returning it instead of null lets the caller hold
    // the result the same way in both cases.
    return std::make_unique<render::TexCoordTransformScope>();
  }
  // Reduces a 4 x 4 matrix to 3 x 3 by dropping the third row and column, which belong to the r
  // coordinate. The translation in rowMajor[3] and rowMajor[7] lands in m[2] and m[5], and
  // rowMajor[15] in m[8].
  static constexpr int kKept[3] = {0, 1, 3};
  float m[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[3 * r + c] = rowMajor[4 * kKept[r] + kKept[c]];
  }
  // GL_TRUE makes GL transpose the row-major values into its column order. As in the scope above,
  // the program in use receives them.
  holder_->ARB_shader_objects.glUniformMatrix3fvARB(texCoordMatrix_, 1, GL_TRUE, m);
  return std::make_unique<TexCoordMatrixScope>(holder_, texCoordMatrix_);
}

// ---- the generated texts --------------------------------------------------------

namespace pplprogram {

namespace {

struct ChannelNames {
  Channel channel;
  const char* name;  // X of getMatX, frontMaterialX, interpX
};

// The program's channel order.
constexpr ChannelNames kChannels[] = {
    {mp::Ambient, "Ambient"}, {mp::Diffuse, "Diffuse"},   {mp::Emission, "Emission"},
    {mp::Opacity, "Opacity"}, {mp::Specular, "Specular"}, {mp::Shininess, "Shininess"},
    {mp::Normal, "Normal"},
};

// A channel outside the table gives an empty string, not null, so the result can be appended to a
// std::string.
const char* nameOf(Channel channel) {
  for (const ChannelNames& c : kChannels) {
    if (c.channel == channel) return c.name;
  }
  return "";
}

std::string materialVariable(Channel c) {
  return std::string("frontMaterial") + nameOf(c);
}
std::string materialFunction(Channel c) {
  return std::string("getMat") + nameOf(c);
}
const char* factorText(Channel c) {
  // Shininess read from a texture, or taken over from another channel, is scaled by 128: a texel
  // of 0.5 gives 64. Uniform and vertex shininess are used unscaled.
  return c == mp::Shininess ? "128" : "1";
}

// The normal channel counts as well, because a normal map also needs the interpolated texture
// coordinate.
bool anyTextured(const ChannelClassMap& classes) {
  for (const ChannelNames& c : kChannels) {
    if (classes(c.channel) == Texture) return true;
  }
  return false;
}

}  // namespace

std::string vertexHeader(const ChannelClassMap& classes, const ChannelSourceMap& sources) {
  std::string text = "#version 140\n";
  // Normal is left out, since no function is generated for it in this header.
  for (Channel c :
       {mp::Ambient, mp::Diffuse, mp::Emission, mp::Specular, mp::Shininess, mp::Opacity}) {
    const std::string interp = std::string("interp") + nameOf(c);
    // An attribute is needed only where the channel supplies its own value; a channel that follows
    // another is resolved in the fragment header.
    if (sources(c) == c && classes(c) == Vertex) {
      const std::string variable = materialVariable(c);
      const std::string attribute = "v" + variable;
      // For Diffuse this declares the input vfrontMaterialDiffuse and the output
      // frontMaterialDiffuse, with interpDiffuse copying one to the other. The output name has to
      // equal the fragment header's input, and the attribute name the one in declareNames.
      text += "in vec4 " + attribute + ";\nout vec4 " + variable + ";\nvoid " + interp + "(){" +
              variable + " = " + attribute + ";}\n";
    } else {
      // An empty function keeps each interp name defined whatever the classification, so a call to
      // it compiles.
      text += "void " + interp + "(){}\n";
    }
  }
  return text;
}

std::string fragmentHeader(const ChannelClassMap& classes, const ChannelSourceMap& sources) {
  std::string text = "#version 140\n";
  if (anyTextured(classes)) text += "in vec2 ftexCoord;\n";
  for (const ChannelNames& n : kChannels) {
    const Channel c = n.channel;
    // Normal has its own text at the end, and channels that follow another wait for the second
    // loop.
    if (c == mp::Normal || sources(c) != c) continue;
    const std::string variable = materialVariable(c);
    const std::string function = materialFunction(c);
    switch (classes(c)) {
      case Texture:
        text += "uniform sampler2D " + variable + ";\nvec4 " + function + "(){return texture(" +
                variable + ", ftexCoord)*" + factorText(c) + ";}\n";
        break;
      case Vertex:
        text += "in vec4 " + variable + ";\nvec4 " + function + "(){return " + variable + ";}\n";
        break;
      case Uniform:
        text +=
            "uniform vec4 " + variable + ";\nvec4 " + function + "(){return " + variable + ";}\n";
        break;
      case Library:
        // Only a prototype is written. Another fragment shader of the program has to define the
        // function, or the link fails.
        text += "vec4 " + function + "();\n";
        break;
    }
  }
  // Channels that follow another come second because GLSL needs a function declared before it is
  // called. Shininess following Diffuse becomes getMatDiffuse()*128.
  for (const ChannelNames& n : kChannels) {
    const Channel c = n.channel;
    if (c == mp::Normal || sources(c) == c) continue;
    text += "vec4 " + materialFunction(c) + "(){return " + materialFunction(sources(c)) + "()*" +
            factorText(c) + ";}\n";
  }
  // Without a normal map, the interpolated normal is turned round on back faces so that it points
  // to the viewer's side.
  if (classes(mp::Normal) != Texture) {
    text +=
        "in vec3 fnormalEye;\nvec3 getMatNormal(){return gl_FrontFacing? normalize(fnormalEye) : "
        "normalize(-fnormalEye);}\n";
  } else {
    // For back faces the tangent and the normal are both negated. Two sign changes leave the
    // handedness of the basis as it was. The texel is mapped from [0, 1] to [-1, 1] first, so 0.5
    // means no tilt.
    text +=
        "uniform sampler2D frontMaterialNormal;\nin vec3 fnormalEye;\nin vec3 ftangentEye;\nin "
        "vec3 fbitangentEye;\nvec3 getMatNormal() {\n    mat3 tbn = gl_FrontFacing\n       ? "
        "mat3(ftangentEye, fbitangentEye, fnormalEye)\n       : mat3(-ftangentEye, "
        "fbitangentEye, -fnormalEye);\n    vec3 tnormal = "
        "normalize(texture(frontMaterialNormal, ftexCoord).rgb*2.0 - 1.0);\n    return "
        "normalize(tbn*tnormal);\n}\n";
  }
  return text;
}

}  // namespace pplprogram

// ---- the programs ------------------------------------------------------------------

AGLSL140PPLProgram::AGLSL140PPLProgram(const std::wstring& name, int textureBase,
                                       std::size_t nameCount)
    : GLSLProgram(L"GLSL " + name + L" Program", textureBase, nameCount, true) {}

namespace {

// Puts two masks into the name, first the textured channels and then the per-vertex ones, so that
// logs tell classifications apart. Uniform and library channels appear in neither.
std::wstring programName(const pplprogram::ChannelClassMap& classes) {
  unsigned bits0 = 0;
  unsigned bits1 = 0;
  for (mp::Channel c : {mp::Ambient, mp::Diffuse, mp::Emission, mp::Opacity, mp::Specular,
                        mp::Shininess, mp::Normal}) {
    if (classes(c) == ChannelSrc::Texture) bits0 |= c;
    if (classes(c) == ChannelSrc::Vertex) bits1 |= c;
  }
  return L"Per-pixel Lighting (" + std::to_wstring(bits0) + L"," + std::to_wstring(bits1) + L")";
}

// Counts textured channels whether or not they supply their own value, while declareNames gives
// units only to those that do. The result is therefore at least the number of units the program's
// own samplers use.
int textureBaseOf(const pplprogram::ChannelClassMap& classes) {
  int count = 0;
  for (mp::Channel c : {mp::Ambient, mp::Diffuse, mp::Emission, mp::Opacity, mp::Specular,
                        mp::Shininess, mp::Normal}) {
    if (classes(c) == ChannelSrc::Texture) ++count;
  }
  return count;
}

}  // namespace

// The base class is initialized before the members, so the name and the unit count are taken from
// the maps before they are moved. From then on only the member copies may be read.
GLSL140PPLProgram::GLSL140PPLProgram(pplprogram::ChannelSourceMap sources,
                                     pplprogram::ChannelClassMap classes, int clipPlanes,
                                     int lightOptions, bool writeDeferred, int alphaTest,
                                     bool defaultVertexInfo, bool defaultPreProcessing)
    : AGLSL140PPLProgram(programName(classes), textureBaseOf(classes), 11),
      channelClass_(std::move(classes)),
      channelSource_(std::move(sources)) {
  // Making a piece already adds its shader to this program; the addLibrary calls further down
  // register the pieces for their names, units and blocks.
  clip_ = std::make_shared<ClipProgram>(*this, clipPlanes, int(ShaderKind::Vertex));
  light_ = std::make_shared<GLSL140LightProgram>(*this, lightOptions);
  alphaTest_ = std::make_shared<AlphaTestProgram>(*this, alphaTest, int(ShaderKind::Fragment));
  writeDeferred_ = std::make_shared<WriteDeferredProgram>(*this, writeDeferred);
  addShaderSource(int(ShaderKind::Vertex),
                  sourceWithHeader(pplprogram::vertexHeader(channelClass_, channelSource_),
                                   "GLSL140PPLProgramVS.glsl"),
                  nullptr, 0, L"GLSL140PPLProgramVS.glsl");
  addShaderSource(int(ShaderKind::Fragment),
                  sourceWithHeader(pplprogram::fragmentHeader(channelClass_, channelSource_),
                                   "GLSL140PPLProgramFS.glsl"),
                  nullptr, 0, L"GLSL140PPLProgramFS.glsl");
  addLibrary(clip_);
  addLibrary(light_);
  addLibrary(alphaTest_);
  addLibrary(writeDeferred_);
  // Without this default the caller has to add a vertex-information library of its own, or build
  // makes no bind target.
  if (defaultVertexInfo) {
    addLibrary(std::make_shared<GLSL140PPLDefaultVertInfoProgram>(*this, 0));
  }
  if (defaultPreProcessing) {
    addCatalogueShader(*this, int(ShaderKind::Fragment), {}, "ProcessMatDefaultFS.glsl");
  }
  // The main colour is fixed to output 0, apart from the deferred outputs, whose locations depend
  // on the framebuffer.
  bindFragDataLocation(0, "FragColor");
}

GLSL140PPLProgram::~GLSL140PPLProgram() = default;

// The fixed slot of each channel in the name table, after the slots for the transforms, opacity
// factor and previous matrix. Slot 3 is not used by a channel. These numbers, the count of 11
// given to the base class and declareNames have to agree.
int GLSL140PPLProgram::channelEntry(Channel channel) {
  switch (channel) {
    case mp::Emission:
      return 4;
    case mp::Ambient:
      return 5;
    case mp::Diffuse:
      return 6;
    case mp::Opacity:
      return 7;
    case mp::Specular:
      return 8;
    case mp::Shininess:
      return 9;
    case mp::Normal:
      return 10;
    default:
      return -1;
  }
}

void GLSL140PPLProgram::addLibrary(const std::shared_ptr<GLSLLibrary>& library) {
  GLSLProgram::addLibrary(library);
  // The program keeps its own list, without duplicates, so that findVertexInfo can search the
  // libraries by type.
  if (library && std::find(added_.begin(), added_.end(), library) == added_.end()) {
    added_.push_back(library);
  }
}

void GLSL140PPLProgram::declareNames(NameTable& names) {
  names.declareUniformBlock(0, "Transforms", 0);
  names.declare(1, "OpacityFactor", NameKind::Uniform);
  names.declare(2, "modelViewProjPrev", NameKind::Uniform);
  int unit = 0;
  // In bit order, so that textured channels take units 0, 1, ... by bit.
  for (mp::Channel c : {mp::Ambient, mp::Diffuse, mp::Emission, mp::Specular, mp::Opacity,
                        mp::Normal, mp::Shininess}) {
    // A channel without its own value has no variable in the generated text, so it gets no name,
    // and its slot stays undeclared.
    if (!ownSource(c)) continue;
    const std::size_t entry = std::size_t(channelEntry(c));
    const std::string variable = std::string("frontMaterial") + [c] {
      switch (c) {
        case mp::Ambient:
          return "Ambient";
        case mp::Diffuse:
          return "Diffuse";
        case mp::Emission:
          return "Emission";
        case mp::Specular:
          return "Specular";
        case mp::Opacity:
          return "Opacity";
        case mp::Normal:
          return "Normal";
        default:
          return "Shininess";
      }
    }();
    // The cases mirror fragmentHeader and vertexHeader. A name that differs from the generated
    // text would not be found in the linked program.
    switch (channelClass_(c)) {
      case ChannelSrc::Texture:
        // The unit advances only for samplers. With Diffuse and Normal textured, Diffuse gets unit
        // 0 and Normal unit 1.
        names.declareSampler(entry, variable, unit++);
        break;
      case ChannelSrc::Vertex:
        names.declare(entry, "v" + variable, NameKind::VertexAttribute);
        break;
      case ChannelSrc::Uniform:
        names.declare(entry, variable, NameKind::Uniform);
        break;
      case ChannelSrc::Library:
        break;
    }
  }
}

GLSL140PPLDefaultVertInfoProgram* GLSL140PPLProgram::findVertexInfo() const {
  // An explicitly set library wins; otherwise the first one of this type in the order of adding is
  // used.
  if (vertexInfo_) return vertexInfo_.get();
  for (const auto& library : added_) {
    if (auto* info = dynamic_cast<GLSL140PPLDefaultVertInfoProgram*>(library.get())) return info;
  }
  return nullptr;
}

bool GLSL140PPLProgram::build(gl::RenderSurface* surface, std::string* log) {
  // Runs before the base build, so a context with too few clip distances throws before that build
  // begins.
  clip_->checkPlanes(surface);
  if (!GLSLProgram::build(surface, log)) return false;
  GLSL140PPLDefaultVertInfoProgram* info = findVertexInfo();
  // A program without vertex information still counts as built; it just gets no new bind target
  // here.
  if (info == nullptr) return true;
  const std::array<int, 4> at = info->locations();
  bool textured = false;
  for (mp::Channel c : {mp::Ambient, mp::Diffuse, mp::Emission, mp::Opacity, mp::Specular,
                        mp::Shininess, mp::Normal}) {
    textured = textured || channelClass_(c) == ChannelSrc::Texture;
  }
  // Slot 6 is Diffuse. Per-vertex colours feed that attribute alone; in other cases -1 makes the
  // bind target drop them.
  const int color = channelClass_(mp::Diffuse) == ChannelSrc::Vertex && names().entries.size() > 6
                        ? names().entries[6].location
                        : -1;
  // Texture coordinates are sent only if some channel is textured, and edge flags never, as the
  // program has no input for them. The locations are those of the link just made, so a rebuild has
  // to replace the target.
  vbTarget_ = std::make_shared<ProgramVBBindTarget>(surface, at[0], at[1], textured ? at[2] : -1,
                                                    color, -1, at[3]);
  return true;
}

bool GLSL140PPLProgram::bind(gl::RenderSurface* surface) {
  if (surface == nullptr) return false;
  // Binding again on the same surface must not reach prepareFramebuffer: it would save the already
  // changed draw buffers over the original ones.
  if (boundSurface() == surface) return true;
  const std::shared_ptr<surface::GLIFramebuffer> framebuffer = surface->framebuffer();
  // Comes before the base bind because the output locations it sets have to be known when the
  // program links.
  writeDeferred_->prepareFramebuffer(framebuffer.get());
  if (!GLSLProgram::bind(surface)) {
    // The framebuffer draws where it drew before the attempt.
    writeDeferred_->restoreFramebuffer(framebuffer.get());
    return false;
  }
  // Kept only after a successful bind, so that unbind restores the framebuffer that was changed
  // even if the surface has another one by then.
  preparedFramebuffer_ = framebuffer;
  return true;
}

void GLSL140PPLProgram::unbind() {
  // Read before the base class unbinds, as the answer is about the state on entry. An unbind
  // without a bind then leaves the draw buffers alone.
  const bool wasBound = boundSurface() != nullptr;
  GLSLProgram::unbind();
  // The framebuffer is not kept alive for this. If it has gone, lock gives null and the piece
  // merely drops its saved list.
  if (wasBound) writeDeferred_->restoreFramebuffer(preparedFramebuffer_.lock().get());
  preparedFramebuffer_.reset();
}

void GLSL140PPLProgram::setOpacityFactor(float value) {
  setUniform1f(1, value);
}

void GLSL140PPLProgram::setClipPlanes(const std::shared_ptr<gl::IGPUBuffer>& buffer) {
  clip_->setClipPlanes(buffer);
}

void GLSL140PPLProgram::setLightModel(LightModel& model, gl::RenderSurface* surface,
                                      const camera::Camera* camera) {
  // Without a surface there is no context to prepare the light block for, so the earlier light
  // state stays.
  if (surface == nullptr) return;
  const std::shared_ptr<ILightBlockBuffer> block = model.blockForDrawing(*surface, camera);
  // A missing block is passed on as a null buffer instead of being skipped, so the call is made
  // either way.
  light_->setLightModelBuffer(block ? block->gpuBuffer() : nullptr);
  // iblSource is dereferenced right after this test, so the test has to stay in front of it.
  if (!model.hasImageBasedLighting()) return;
  IBLSource& source = *model.iblSource();
  const std::shared_ptr<render::ITexture> prefilter = source.prefilterMap();
  int levels = 1;
  if (prefilter) {
    const auto size = prefilter->size();
    // The length of a full mipmap chain: a largest side of 256 gives 1 + 8 = 9 levels, and 300
    // also gives 9. The inner max keeps log2 away from 0, so an empty size counts as one level.
    levels = 1 + int(std::floor(std::log2(double(std::max(1u, std::max(size.x, size.y))))));
  }
  const std::array<float, 9> viewToIbl = model.viewToIbl();
  // A light piece built without image-based lighting ignores this call, so the program's options
  // are not tested here. A missing map arrives as null.
  light_->setImageBasedLighting(programTexture(source.irradianceMap()), programTexture(prefilter),
                                levels, viewToIbl.data());
}

void GLSL140PPLProgram::setTransforms(const std::shared_ptr<gl::IGPUBuffer>& buffer,
                                      const std::array<float, 16>& modelViewProjPrev,
                                      const std::array<float, 2>& unjitter) {
  // Slots 0 and 2 are the Transforms block and modelViewProjPrev from declareNames. The unjitter
  // offset goes through the deferred piece, which ignores it when switched off.
  setUniformBuffer(0, buffer, 0, -1);
  setUniformMatrix4fv(2, 1, modelViewProjPrev.data(), true);
  writeDeferred_->setUnjitter(unjitter.data());
}

void GLSL140PPLProgram::setMaterialColors(const MaterialColors& colors) {
  // Pairs each channel with its place in the colour array, whose order is not that of the name
  // slots: Opacity is at 4 and Shininess at 5. Normal has no colour and is absent.
  static constexpr struct {
    mp::Channel channel;
    std::size_t slot;
  } kOrder[] = {{mp::Emission, 0}, {mp::Ambient, 1},   {mp::Diffuse, 2},
                {mp::Specular, 3}, {mp::Shininess, 5}, {mp::Opacity, 4}};
  for (const auto& o : kOrder) {
    // Only channels declared as a uniform are written. For a textured or per-vertex channel the
    // same slot holds a sampler or an attribute, which must not receive a colour.
    if (!ownSource(o.channel) || channelClass_(o.channel) != ChannelSrc::Uniform) continue;
    const Color& c = colors[o.slot];
    const float v[4] = {c.x, c.y, c.z, c.w};
    setUniform4fv(std::size_t(channelEntry(o.channel)), 1, v);
  }
}

void GLSL140PPLProgram::setChannelTexture(Channel channel,
                                          const std::shared_ptr<IProgramTexture>& texture) {
  const int entry = channelEntry(channel);
  // The first test rejects channels without a slot, the second a name table that does not reach
  // the slot.
  if (entry < 0 || std::size_t(entry) >= names().entries.size()) return;
  // An entry with a negative binding has no texture unit, so a texture offered for such a channel
  // is ignored.
  if (names().entries[std::size_t(entry)].binding < 0) return;
  setTexture(std::size_t(entry), texture);
}

}  // namespace shading
