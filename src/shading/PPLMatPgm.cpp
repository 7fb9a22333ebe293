/*
 * Draws materials with per-pixel GLSL programs, held as six variants: three alpha modes, each for
 * deferred and for other targets. begin opens a bracket on a surface, applyMaterial binds the
 * variant that suits the pass and sends the material's colours and textures, and end closes the
 * bracket. Inputs common to the whole bracket, such as lights, clip planes and transforms, are
 * sent when a variant is newly bound in it. computeState tells which passes a material belongs to,
 * and applyMaterial answers null in a pass its state rules out. installPerPixelPrograms connects
 * the class to the allocators.
 */
#include "shading/PPLMatPgm.h"

#include "camera/Camera.h"
#include "gl/GPUBuffer.h"
#include "gl/RenderSurface.h"
#include "render/CameraContext.h"
#include "render/ITexture.h"
#include "render/RenderInfo.h"
#include "shading/LightModel.h"
#include "shading/TextureBinding.h"
#include "surface/Framebuffer.h"

namespace shading {

namespace mp = render::materialprops;
using pplprogram::ChannelSrc;
using render::Material;
using render::MaterialState;

namespace {

// The channels in the order the usesTexCoords and vertexChannels rules
// read them.
constexpr mp::Channel kStateChannels[] = {mp::Ambient,   mp::Diffuse,    mp::Normal,
                                          mp::Specular,  mp::Emission,   mp::Opacity,
                                          mp::Channel64, mp::Channel128, mp::Shininess};

// Counts as opaque when there is no texture or no binding layer to examine it. The channel is the
// component looked at: 3 for a diffuse texture's alpha, 0 for an opacity texture.
int coverage(const std::shared_ptr<render::ITexture>& texture, int channel) {
  ITextureBinding* binding = textureBinding();
  if (binding == nullptr || !texture) return MaterialState::Opaque;
  return binding->alphaCoverage(*texture, channel);
}

// Values of these two kinds cannot be read from the material, so computeState relies on the
// caller's vertex flags for them.
bool isVertexOrLibrary(ChannelSrc c) {
  return c == ChannelSrc::Vertex || c == ChannelSrc::Library;
}

}  // namespace

// Makes all six variants at once, so switching between passes or targets later only selects one.
// The body reads the member maps because the parameters have been moved from.
PPLMatPgm::PPLMatPgm(pplprogram::ChannelSourceMap sources, pplprogram::ChannelClassMap classes,
                     int clipPlanes, int lightMode, const LibraryAllocators& libraries)
    : channelClass_(std::move(classes)), channelSource_(std::move(sources)) {
  const LibraryAllocator* allocators[3] = {&libraries.vertexInfo, &libraries.second,
                                           &libraries.third};
  for (int alpha = 0; alpha <= 2; ++alpha) {
    for (bool deferred : {true, false}) {
      Variant& v = variants_[std::size_t(key(alpha, deferred))];
      v.program = std::make_shared<GLSL140PPLProgram>(channelSource_, channelClass_, clipPlanes,
                                                      lightMode & 3, deferred, alpha,
                                                      !libraries.vertexInfo, !libraries.second);
      for (std::size_t i = 0; i < 3; ++i) {
        // An unset allocator leaves a null library in its slot; for the first two slots the
        // program was also told so by the flags passed above.
        if (!*allocators[i]) continue;
        v.libraries[i] = (*allocators[i])(v.program);
        v.program->addLibrary(v.libraries[i]);
      }
    }
  }
  for (mp::Channel c : kStateChannels) {
    if (channelClass_(c) == ChannelSrc::Texture) usesTexCoords_ = true;
    // Only a channel that is its own source counts. When Ambient follows a vertex-fed Diffuse, the
    // Diffuse bit is set and the Ambient bit is not.
    if (channelSource_(c) == c && channelClass_(c) == ChannelSrc::Vertex) vertexChannels_ |= c;
  }
}

// variant hands out shared ownership, so a program can outlive this object; closing the bracket
// gives it back its own release setting first.
PPLMatPgm::~PPLMatPgm() {
  if (bracket_) closeBracket();
}

const std::shared_ptr<GLSL140PPLProgram>& PPLMatPgm::variant(int alphaMode, bool deferred) const {
  return variants_[std::size_t(key(alphaMode, deferred))].program;
}

// Builds every variant, needed yet or not, into one log. An exception from any of them ends the
// build, and ShadingPrograms then replaces the whole object by its fallback.
void PPLMatPgm::build(gl::RenderSurface* surface, std::string& log) {
  for (const Variant& v : variants_) v.program->build(surface, &log);
}

// A bracket left open is closed first, so its programs are released on the surface they were bound
// on before the new surface takes over.
render::IMaterialProgram* PPLMatPgm::begin(gl::RenderSurface* surface) {
  if (bracket_) closeBracket();
  surface_ = surface;
  bracket_ = std::make_unique<Bracket>();
  bracket_->surface = surface;
  freshBindings_ = 0;
  return this;
}

// Finds the blend class by the first rule that applies: an opacity other than one, then vertex or
// library values, then the material's own colours and textures.
MaterialState PPLMatPgm::computeState(const std::shared_ptr<Material>& material, bool vertexOpaque,
                                      bool vertexTranslucent, bool opacityIsOne) {
  MaterialState state;
  state.usesTexCoords = usesTexCoords_;
  state.vertexChannels = vertexChannels_;
  if (!opacityIsOne) {
    state.blendClass = MaterialState::Translucent;
    return state;
  }
  const mp::Channel o = channelSource_(mp::Opacity);
  const mp::Channel d = channelSource_(mp::Diffuse);
  const ChannelSrc oc = channelClass_(o);
  const ChannelSrc dc = channelClass_(d);
  // The caller's flags decide alone here, and the material's colours are not looked at.
  // Translucent vertices together with opaque ones make Mixed; without translucent ones the class
  // is Opaque.
  if (isVertexOrLibrary(oc) || isVertexOrLibrary(dc)) {
    if (!vertexTranslucent) {
      state.blendClass = MaterialState::Opaque;
    } else {
      state.blendClass = vertexOpaque ? MaterialState::Mixed : MaterialState::Translucent;
    }
    return state;
  }
  if (!material) return state;
  const Material& m = *material;
  const bool oTex = oc == ChannelSrc::Texture;
  const bool dTex = dc == ChannelSrc::Texture;
  if (!oTex && !dTex) {
    // Both factors must reach 1: an opacity of 1 with a diffuse alpha of 0.5 is Translucent.
    state.blendClass = m.getColor(o, false).x >= 1.0f && m.getColor(d, false).w >= 1.0f
                           ? MaterialState::Opaque
                           : MaterialState::Translucent;
  } else if (!oTex && dTex) {
    // A uniform factor below 1 makes every texel translucent, so the texture is examined only when
    // the factor is full.
    state.blendClass = m.getColor(o, false).x < 1.0f ? int(MaterialState::Translucent)
                                                     : coverage(m.getTexture(d, false), 3);
  } else if (oTex && !dTex) {
    state.blendClass = m.getColor(d, false).w < 1.0f ? int(MaterialState::Translucent)
                                                     : coverage(m.getTexture(o, false), 0);
  } else {
    const int a = coverage(m.getTexture(d, false), 3);
    const int b = coverage(m.getTexture(o, false), 0);
    // Equal classes keep their class, so two opaque textures stay Opaque. An opaque one with a
    // translucent one gives Mixed, which has both passes draw the material.
    if (a == MaterialState::Mixed || b == MaterialState::Mixed) {
      state.blendClass = MaterialState::Mixed;
    } else {
      state.blendClass = a == b ? a : int(MaterialState::Mixed);
    }
  }
  return state;
}

// Answers null when there is no bracket or material, when the pass does not suit the blend class,
// or when the program cannot be bound; the caller then has nothing to draw with. Otherwise the
// chosen variant is bound and holds the material's values.
render::IMaterialProgram* PPLMatPgm::applyMaterial(const render::irenderable::RInfo& info,
                                                   bool opaquePass,
                                                   const std::shared_ptr<Material>& material,
                                                   const MaterialState& state) {
  if (!bracket_ || !material) return nullptr;
  int alphaMode = 0;
  switch (state.blendClass) {
    case MaterialState::Opaque:
      if (!opaquePass) return nullptr;
      break;
    case MaterialState::Translucent:
      if (opaquePass) return nullptr;
      break;
    default:
      // A Mixed material is accepted in both passes, each with its own alpha mode: 1 in the opaque
      // pass, 2 in the other. The pure classes use mode 0.
      alphaMode = opaquePass ? 1 : 2;
      break;
  }
  gl::RenderSurface* surface = bracket_->surface;
  // The drawing's surface decides whether deferred targets are wanted, while binding stays on the
  // bracket's surface.
  gl::RenderSurface* asked = info.surface != nullptr ? info.surface : surface;
  const auto framebuffer = asked != nullptr ? asked->framebuffer() : nullptr;
  const bool deferred = framebuffer && framebuffer->hasDeferredTargets();
  const Variant& v = variants_[std::size_t(key(alphaMode, deferred))];
  GLSL140PPLProgram* program = v.program.get();

  if (bracket_->current == program) {
    bracket_->newlyBound = false;
  } else {
    if (bracket_->current != nullptr) bracket_->current->unbind();
    // Cleared before the bind, so that if it fails no program counts as current and closeBracket
    // does not unbind one a second time.
    bracket_->current = nullptr;
    bool seen = false;
    for (const auto& [bound, release] : bracket_->bound) seen = seen || bound == program;
    if (!seen) {
      // Kept bound for the whole bracket: switching variants must not drop
      // the textures and buffers given to the other variants.
      bracket_->bound.emplace_back(program, program->releaseOnUnbind());
      program->setReleaseOnUnbind(false);
    }
    if (!program->bind(surface)) return nullptr;
    bracket_->current = program;
    // False for a variant met earlier in the bracket. For the sequence A, B, A the last step binds
    // A again but does not repeat its set-up, and freshBindings_ stands at 2.
    bracket_->newlyBound = !seen;
  }
  currentLibraries_ = &v.libraries;

  // Sent once for each newly bound variant, so camera, clip planes and light model must stay the
  // same through a bracket; a drawing with others needs a new begin.
  if (bracket_->newlyBound) {
    ++freshBindings_;
    program->setClipPlanes(info.clipPlaneBuffer);
    if (const std::shared_ptr<LightModel>& model = lightModelOf(info)) {
      program->setLightModel(*model, surface, info.camera.get());
    }
    std::array<float, 16> previous{};
    std::array<float, 2> unjitter{0, 0};
    if (info.cameraContext) {
      previous = info.cameraContext->previousTransform();
      // The change of the camera offset since the previous transform: offsets of 0.25 now and
      // -0.25 before give 0.5.
      unjitter = {info.cameraContext->offset()[0] - info.cameraContext->previousOffset()[0],
                  info.cameraContext->offset()[1] - info.cameraContext->previousOffset()[1]};
    } else if (info.camera) {
      // Without a camera context there is no earlier transform, so the current one stands in and
      // previous and current agree.
      const auto m = info.camera->getMatrix(camera::ModelSpace, camera::NdcSpace);
      for (std::size_t i = 0; i < 16; ++i) previous[i] = float(m.data()[i]);
    }
    program->setTransforms(info.camera ? info.camera->transformsBuffer() : nullptr, previous,
                           unjitter);
  }

  using Color = GLSL140PPLProgram::Color;
  // Defaults in slot order: emission, ambient, diffuse, specular, opacity, shininess, normal. They
  // remain for channels that the loop below skips or that a vertex or library value feeds.
  GLSL140PPLProgram::MaterialColors block = {
      Color{0, 0, 0, 1}, Color{0.2f, 0.2f, 0.2f, 1}, Color{0.8f, 0.8f, 0.8f, 1}, Color{0, 0, 0, 1},
      Color{1, 1, 1, 1}, Color{0, 0, 0, 0},          Color{0, 0, 1, 0}};
  static constexpr struct {
    mp::Channel channel;
    std::size_t slot;
  } kChannels[] = {{mp::Ambient, 1}, {mp::Diffuse, 2}, {mp::Emission, 0}, {mp::Specular, 3},
                   {mp::Opacity, 4}, {mp::Normal, 6},  {mp::Shininess, 5}};
  for (const auto& c : kChannels) {
    // A channel that follows Diffuse has no texture or colour of its own to send; the program
    // takes Diffuse's.
    if (channelSource_(c.channel) != c.channel) continue;
    switch (channelClass_(c.channel)) {
      case ChannelSrc::Texture:
        program->setChannelTexture(c.channel,
                                   programTexture(material->getTexture(c.channel, false)));
        // The colour goes along with the texture, so a textured channel does not keep its default
        // in the block.
        block[c.slot] = material->getColor(c.channel, false);
        break;
      case ChannelSrc::Uniform:
        block[c.slot] = material->getColor(c.channel, false);
        break;
      default:
        break;
    }
  }
  // Sent with each material because setOpacityFactor reaches only the current variant; one bound
  // later would otherwise hold an older factor.
  program->setOpacityFactor(opacityFactor_);
  program->setMaterialColors(block);
  return this;
}

const std::shared_ptr<render::IVBBindTarget>& PPLMatPgm::bindTarget() const {
  // The result is a reference, so the empty answer needs an object that outlives the call.
  static const std::shared_ptr<render::IVBBindTarget> none;
  if (!bracket_ || bracket_->current == nullptr) return none;
  return bracket_->current->bindTarget();
}

void PPLMatPgm::setOpacityFactor(float factor) {
  if (factor == opacityFactor_) return;
  opacityFactor_ = factor;
  if (bracket_ && bracket_->current != nullptr) bracket_->current->setOpacityFactor(factor);
}

// Leaves the program bound, so a following material that needs the same variant skips the bind and
// the set-up.
void PPLMatPgm::endMaterial() {
  currentLibraries_ = nullptr;
}

// Requires an open bracket. The current program is unbound while its release on unbind is still
// off; then each program used gives up its bindings once and gets back the setting it had before
// the bracket.
void PPLMatPgm::closeBracket() {
  if (bracket_->current != nullptr) bracket_->current->unbind();
  for (const auto& [program, release] : bracket_->bound) {
    program->releaseBindings(bracket_->surface);
    program->setReleaseOnUnbind(release);
  }
  bracket_.reset();
  surface_ = nullptr;
}

// Without an open bracket, as on a second call, this does nothing.
void PPLMatPgm::end() {
  if (bracket_) closeBracket();
}

std::shared_ptr<render::IMaterialProgram> makePerPixelProgram(const ChannelMasks& masks,
                                                              uint64_t clipPlanes,
                                                              uint64_t lightMode,
                                                              const LibraryAllocators& libraries) {
  // Both maps capture the masks by value, because the program keeps them long after the caller's
  // reference is gone.
  pplprogram::ChannelSourceMap sources = [masks](mp::Channel c) { return channelSource(masks, c); };
  pplprogram::ChannelClassMap classes = [masks](mp::Channel c) {
    // A channel that follows Diffuse is fed as Diffuse is.
    switch (channelClass(masks, channelSource(masks, c))) {
      case ChannelClass::Texture:
        return ChannelSrc::Texture;
      case ChannelClass::Vertex:
        return ChannelSrc::Vertex;
      case ChannelClass::Library:
        return ChannelSrc::Library;
      default:
        return ChannelSrc::Uniform;
    }
  };
  return std::make_shared<PPLMatPgm>(std::move(sources), std::move(classes), int(clipPlanes),
                                     int(lightMode & 3), libraries);
}

// Call this before the first drawing: a group that has already fallen back for a key keeps its
// fixed-function program.
void installPerPixelPrograms() {
  setPerPixelProgramMaker(&makePerPixelProgram);
  // Concerns only the set with vertex information, instance(true). The pairs of
  // allocatorsForMaterial come from the other set and carry no library.
  MatPgmAllocators::setVertexInfoLibrary(
      [](const std::shared_ptr<GLSLProgram>& program) -> std::shared_ptr<GLSLLibrary> {
        return std::make_shared<GLSL140PPLDefaultVertInfoProgram>(
            *program, GLSL140PPLDefaultVertInfoProgram::TexCoordTransform);
      });
}

}  // namespace shading
