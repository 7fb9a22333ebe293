/*
 * Supplies the optional shader parts of a lighting program and the BRDF table that image-based
 * lighting samples. Each piece picks its shader text in its constructor from a setting fixed
 * there, and the setters test the same setting, so a caller may use them on a piece that is
 * switched off. The slot numbers in declareNames are the ones the setters write to, so both must
 * change together. The deferred piece also holds state between two calls: draw buffers saved by
 * one are put back by the other. The table is computed once on the CPU and uploaded for each
 * context group.
 */
#include "shading/PPLPieces.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "core/text/StringConv.h"
#include "gl/GLInfo.h"
#include "gl/PerGroup.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"
#include "imaging/Texture.h"
#include "shading/ShaderSources.h"
#include "surface/Framebuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace shading {

void addCatalogueShader(GLSLProgram& program, int kind, const std::string& header,
                        const char* fileName) {
  // The file name does double duty: it selects the text and labels the shader.
  program.addShaderSource(kind, sourceWithHeader(header, fileName), nullptr, 0,
                          widenCLocale(fileName));
}

// ---- ClipProgram ------------------------------------------------------------

ClipProgram::ClipProgram(GLSLProgram& program, int planes, int kind)
    : GLSLLibrary(program, planes > 0 ? 1 : 0, 0, planes > 0 ? 1 : 0, 0),
      planes_(planes > 0 ? planes : 0) {
  // A negative count was turned into 0 above, so it takes the branch without planes, which matches
  // the zero name and block counts given to the base class.
  if (planes_ > 0) {
    addCatalogueShader(program, kind,
                       "#version 140\n#define NUM_CLIP_PLANES " + std::to_string(planes_) + "\n",
                       "ClipPlanesVS.glsl");
  } else {
    addCatalogueShader(program, kind, {}, "ClipNoneVS.glsl");
  }
}

void ClipProgram::declareNames(NameTable& names) {
  if (planes_ > 0) names.declareUniformBlock(0, "ClipPlanes");
}

void ClipProgram::setClipPlanes(const std::shared_ptr<gl::IGPUBuffer>& buffer) {
  // Slot 0 is declared just when there are planes; without the test this would address a slot the
  // piece never reserved.
  if (planes_ > 0) setUniformBuffer(0, buffer, 0, planes_);
}

void ClipProgram::checkPlanes(gl::RenderSurface* surface) const {
  // The limit belongs to a context, so it can't be tested in the constructor. A count equal to the
  // limit passes: 8 planes on a context with 8 distances build, 9 throw.
  if (planes_ == 0 || surface == nullptr) return;
  const int available = surface->glInfo().maxClipDistances;
  if (planes_ > available) {
    throw ShaderError(
        formatString(translated("Not enough clip distances: Required=%d, Available=%d").c_str(),
                     planes_, available));
  }
}

// ---- GLSL140LightProgram ----------------------------------------------------

namespace {

int lightNames(int options) {
  // Six slots are reserved for lighting even without image-based lighting, though then only slot 0
  // is declared.
  return (options & GLSL140LightProgram::Lighting) ? 6 : 0;
}

int lightUnits(int options) {
  const int both = GLSL140LightProgram::Lighting | GLSL140LightProgram::ImageBased;
  // The three units are for the irradiance, prefilter and BRDF samplers. The image-based bit alone
  // gives none, since it counts only together with the lighting bit.
  return (options & both) == both ? 3 : 0;
}

}  // namespace

GLSL140LightProgram::GLSL140LightProgram(GLSLProgram& program, int options)
    : GLSLLibrary(program, std::size_t(lightNames(options)), lightUnits(options),
                  (options & Lighting) ? 1 : 0, 0),
      options_(options) {
  if (options_ & Lighting) {
    std::string header = "#version 140\n";
    if (options_ & ImageBased) header += "#define IBL\n";
    addCatalogueShader(program, int(ShaderKind::Fragment), header, "GLSL140LightFS.glsl");
    // This takes a reference to the shared texture object; the table is computed and uploaded
    // later, when glName first creates the texture.
    if (ibl()) brdfLut_ = brdfLutTexture();
  } else {
    addCatalogueShader(program, int(ShaderKind::Fragment), {}, "GLSL140LightDisabledFS.glsl");
  }
}

void GLSL140LightProgram::declareNames(NameTable& names) {
  if ((options_ & Lighting) == 0) return;
  names.declareUniformBlock(0, "LightModel");
  if (ibl()) {
    names.declareSampler(1, "irradianceMap");
    names.declareSampler(2, "prefilterMap");
    names.declare(3, "maxReflectionLOD", NameKind::Uniform);
    names.declareSampler(4, "brdfLUT");
    names.declare(5, "viewToIBL", NameKind::Uniform);
  }
}

void GLSL140LightProgram::setLightModelBuffer(const std::shared_ptr<gl::IGPUBuffer>& buffer) {
  if (options_ & Lighting) setUniformBuffer(0, buffer, 0, -1);
}

void GLSL140LightProgram::setImageBasedLighting(const std::shared_ptr<IProgramTexture>& irradiance,
                                                const std::shared_ptr<IProgramTexture>& prefilter,
                                                int levels, const float* viewToIbl) {
  if (!ibl()) return;
  setUniformMatrix3fv(5, 1, viewToIbl, true);
  setTexture(1, irradiance);
  setTexture(4, brdfLut_);
  setTexture(2, prefilter);
  // The shader gets the highest level index, not the count: 9 levels give 8, and a single level
  // gives 0.
  setUniform1f(3, float(levels - 1));
}

// ---- AlphaTestProgram -------------------------------------------------------

AlphaTestProgram::AlphaTestProgram(GLSLProgram& program, int mode, int kind)
    : GLSLLibrary(program, 0, 0, 0, 0), mode_(mode) {
  static constexpr const char* kFiles[] = {"GLSL140AlphaTestDisabled.glsl",
                                           "GLSL140AlphaTestGE1.glsl", "GLSL140AlphaTestLT1.glsl"};
  // The range test also guards the array index, as kFiles has exactly three entries.
  if (mode >= 0 && mode <= 2) addCatalogueShader(program, kind, {}, kFiles[mode]);
}

// ---- WriteDeferredProgram ---------------------------------------------------

WriteDeferredProgram::WriteDeferredProgram(GLSLProgram& program, bool enabled)
    : GLSLLibrary(program, enabled ? 4 : 0, 0, 0, 0), enabled_(enabled) {
  addCatalogueShader(program, int(ShaderKind::Fragment), {},
                     enabled ? "WriteDeferredEnabledFS.glsl" : "WriteDeferredDisabledFS.glsl");
}

void WriteDeferredProgram::declareNames(NameTable& names) {
  // Slot 3 is the only one declared, and setUnjitter writes to the same number; the constructor
  // reserves four slots so that it is in range.
  if (enabled_) names.declare(3, "unjitter", NameKind::Uniform);
}

void WriteDeferredProgram::prepareFramebuffer(surface::GLIFramebuffer* framebuffer) {
  if (!enabled_ || framebuffer == nullptr) return;
  const auto locationOf = [framebuffer](std::int32_t key) {
    const std::size_t index = framebuffer->findAttachment(key);
    // An attachment the framebuffer lacks becomes location -1 rather than a wrong index.
    return index == surface::GLIFramebuffer::kNone ? -1 : int(index);
  };
  // GL applies fragment output locations when a program links, so these calls have to come before
  // the link that will use them.
  bindFragDataLocation(locationOf(surface::framebufferkeys::kOutAlbedo), "outAlbedo");
  bindFragDataLocation(locationOf(surface::framebufferkeys::kOutNormal), "outNormal");
  bindFragDataLocation(locationOf(surface::framebufferkeys::kOutVelocity), "outVelocity");
  // The list is copied before drawAllBuffers changes it; in the other order the restore would put
  // back the changed list.
  savedDrawBuffers_ = framebuffer->drawBuffers();
  saved_ = true;
  framebuffer->drawAllBuffers();
}

void WriteDeferredProgram::restoreFramebuffer(surface::GLIFramebuffer* framebuffer) {
  // The saved_ flag makes a second restore harmless. With a null framebuffer nothing is set, but
  // the kept list is still dropped, so the piece is ready for the next bind.
  if (!enabled_ || !saved_) return;
  if (framebuffer != nullptr) framebuffer->setDrawBuffers(savedDrawBuffers_);
  savedDrawBuffers_.clear();
  saved_ = false;
}

void WriteDeferredProgram::setUnjitter(const float* xy) {
  if (enabled_) setUniform2fv(3, 1, xy);
}

// ---- the BRDF table ---------------------------------------------------------

namespace {

// The i-th of n Hammersley points.
void hammersley(unsigned i, unsigned n, double& x, double& y) {
  // Reverses the 32 bits by swapping halves, then single bits, pairs, nibbles and bytes. For i = 1
  // the result is 0x80000000.
  unsigned bits = i;
  bits = (bits << 16u) | (bits >> 16u);
  bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
  bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
  bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
  bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
  x = double(i) / double(n);
  // The factor is 2 to the power -32, which puts y in [0, 1). Indices 1, 2 and 3 give 0.5, 0.25
  // and 0.75.
  y = double(bits) * 2.3283064365386963e-10;
}

// Schlick-GGX for image-based lighting: k = roughness² / 2.
double geometryIbl(double nDot, double roughness) {
  const double k = roughness * roughness / 2.0;
  return nDot / (nDot * (1.0 - k) + k);
}

}  // namespace

std::vector<float> brdfTable(int size, int samples) {
  if (size <= 0 || samples <= 0) return {};
  std::vector<float> table(std::size_t(size) * std::size_t(size) * 2);
  const double pi = 3.14159265358979323846;
  for (int t = 0; t < size; ++t) {
    // Sampling at texel centres keeps both roughness and N·V above zero, so the divisions by nv
    // below are defined. At size 512 the smallest value is 0.5 / 512, about 0.00098.
    const double roughness = (t + 0.5) / size;
    const double a = roughness * roughness;
    for (int s = 0; s < size; ++s) {
      const double nv = (s + 0.5) / size;
      // The view vector lies in the xz plane with the normal along z. Its y is 0, which is why the
      // half vector's y is never computed.
      const double vx = std::sqrt(1.0 - nv * nv);
      const double vz = nv;
      double scale = 0;
      double bias = 0;
      for (int i = 0; i < samples; ++i) {
        double u = 0;
        double w = 0;
        hammersley(unsigned(i), unsigned(samples), u, w);
        const double phi = 2.0 * pi * u;
        // Inverts the GGX distribution to get the half vector's angle. With w = 0 the cosine is 1,
        // so the first sample is the normal itself; a small roughness keeps the others close to
        // it.
        const double cosTheta = std::sqrt((1.0 - w) / (1.0 + (a * a - 1.0) * w));
        const double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
        const double hx = std::cos(phi) * sinTheta;
        const double hz = cosTheta;
        const double vh = vx * hx + vz * hz;
        // Only the z component of the view vector reflected about the half vector is needed, since
        // that is N·L.
        const double lz = 2.0 * vh * hz - vz;
        // Light from below the surface adds nothing, but the sample still counts in the division
        // by samples after the loop.
        if (lz <= 0.0) continue;
        const double nh = std::max(hz, 0.0);
        const double vhc = std::max(vh, 0.0);
        const double g = geometryIbl(nv, roughness) * geometryIbl(lz, roughness);
        const double visibility = g * vhc / (nh * nv);
        const double fc = std::pow(1.0 - vhc, 5.0);
        // The Fresnel term is split so that F0 can be applied later: the weight 1 - fc scales F0
        // and fc is added on its own. Both sums share the same visibility.
        scale += (1.0 - fc) * visibility;
        bias += fc * visibility;
      }
      // Two floats per texel, rows in t: with size 512, t = 1 and s = 2 start at (512 + 2) * 2 =
      // 1028.
      const std::size_t at = (std::size_t(t) * std::size_t(size) + std::size_t(s)) * 2;
      table[at] = float(scale / samples);
      table[at + 1] = float(bias / samples);
    }
  }
  return table;
}

namespace {

// The table as a GL texture of each context group that asks for it.
class BrdfLutTexture final : public IProgramTexture {
 public:
  std::uint32_t glTarget() const override { return GL_TEXTURE_2D; }

  std::uint32_t glName(gl::RenderSurface* surface) override {
    if (surface == nullptr || !surface->group()) return 0;
    const std::shared_ptr<gl::SharedContext>& group = surface->group();
    // The render threads of several groups may ask at once.
    const std::lock_guard lock(mutex_);
    imaging::TextureResource& resource = names_.get(*group);
    bool created = false;
    if (!resource.ensureCreated(group.get(), false, &created) || !resource.hasName()) return 0;
    // Only the call that created the name goes on to fill it; later calls in the group return here
    // and leave the GL bindings alone.
    if (!created) return resource.name();
    surface->makeCurrent();
    static const std::vector<float> table = brdfTable(kBrdfTableSize, kBrdfTableSamples);
    glBindTexture(GL_TEXTURE_2D, resource.name());
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and with it the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps lookups near N·V or roughness 0 and 1 from blending with the opposite edge of
    // the table.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, kBrdfTableSize, kBrdfTableSize, 0, GL_RG, GL_FLOAT,
                 table.data());
    return resource.name();
  }

 private:
  // One name per group, owned there. A group that was left by its last
  // context released its name, and its next ask makes and fills a new one;
  // the record goes once the group is gone. Nothing here reads another
  // group's resources.
  gl::PerGroup<imaging::TextureResource> names_;
  std::mutex mutex_;
};

}  // namespace

const std::shared_ptr<IProgramTexture>& brdfLutTexture() {
  // Kept for the process: it holds a GL name per context group, which only the group's render
  // thread may release, and each group releases its own name when it dies.
  static const std::shared_ptr<IProgramTexture>* texture =
      new std::shared_ptr<IProgramTexture>(std::make_shared<BrdfLutTexture>());
  return *texture;
}

}  // namespace shading
