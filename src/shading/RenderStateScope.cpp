/*
 * Keeps the begun program and the applied material in step with what each drawing asks for, and
 * skips the GL work when nothing has changed. A call to apply settles lighting first, then picks
 * the allocator pair for the material, begins another program if the choice differs, and applies
 * the material through it. The destructor and reset undo this in a fixed order: light model, held
 * properties, material, program.
 */
#include "shading/RenderStateScope.h"

#include "shading/LightModel.h"
#include "shading/MatPgmAllocators.h"

#include <GL/gl.h>

namespace shading {

// Clearing the caller's own pointer makes a second call do nothing, so endMaterial is sent once
// per binding.
void resetMaterialBinding(render::IMaterialProgram*& binding) {
  if (binding != nullptr) binding->endMaterial();
  binding = nullptr;
}

void resetProgramBinding(render::IMaterialProgram*& program) {
  if (program != nullptr) program->end();
  program = nullptr;
}

RenderStateScope::RenderStateScope(std::shared_ptr<MatPgmAllocators> allocators,
                                   std::shared_ptr<render::MaterialPrograms> programs)
    : allocators_(allocators ? std::move(allocators) : MatPgmAllocators::instance(false)),
      programs_(std::move(programs)) {}

RenderStateScope::RenderStateScope(const render::irenderable::RInfo& info,
                                   const std::shared_ptr<render::Material>& material, uint8_t flagA,
                                   uint8_t flagB, float opacity, bool unlit)
    : RenderStateScope(nullptr, nullptr) {
  apply(info, material, flagA, flagB, opacity, unlit);
}

// The scope can be neither copied nor moved; returning a fresh temporary works because it is built
// directly in the caller's object.
RenderStateScope RenderStateScope::fromPrograms(
    std::shared_ptr<MatPgmAllocators> allocators,
    std::shared_ptr<render::MaterialPrograms> programs) {
  return RenderStateScope(std::move(allocators), std::move(programs));
}

RenderStateScope::~RenderStateScope() {
  restoreLightModel();
  unlitProps_.reset();
  resetMaterialBinding(binding_);
  resetProgramBinding(program_);
}

render::IVBBindTarget* RenderStateScope::bindTarget() const {
  return program_ != nullptr ? program_->bindTarget().get() : nullptr;
}

void RenderStateScope::restoreLightModel() {
  // An empty savedModel_ means no light model was taken away, which also makes repeated calls
  // harmless.
  if (!savedModel_) return;
  if (unlitProps_) {
    if (savedWasDefined_) {
      unlitProps_->setLightModelProperty(lightModelKey(), savedModel_);
    } else {
      unlitProps_->remove(lightModelKey().id);
    }
  }
  savedModel_.reset();
}

bool RenderStateScope::apply(const render::irenderable::RInfo& info,
                             const std::shared_ptr<render::Material>& material, uint8_t flagA,
                             uint8_t flagB, float opacity, bool unlit) {
  bool lightingChanged = false;
  // unlitProps_ doubles as the mark that this scope is in its unlit state; when held and unlit
  // agree, lighting is left alone.
  const bool held = unlitProps_ != nullptr;
  if (held && !unlit) {
    if (savedModel_) {
      restoreLightModel();
      glEnable(GL_LIGHTING);
      lightingChanged = true;
    }
    unlitProps_.reset();
  } else if (!held && unlit && info.properties) {
    const auto& key = lightModelKey();
    savedModel_ = info.properties->get(key);
    // Must be asked before the set below, after which the key would be present either way and the
    // restore could not tell a default from a stored model.
    savedWasDefined_ = info.properties->containsKey(key);
    if (savedModel_) {
      // The key's default is a model, so the empty one is stored, not erased.
      info.properties->set(key, std::shared_ptr<LightModel>());
      info.properties->modified(render::SceneRenderProps::kChanged);
      glDisable(GL_LIGHTING);
      lightingChanged = true;
    }
    // Held even when no model was found, so further unlit calls skip the lookup.
    unlitProps_ = info.properties;
  }

  const render::MatPgmAllocatorPair pair = allocators_->allocatorsFor(material);
  const bool opaque = opacity >= 1.0f;
  if (!lightingChanged && pair == pair_ && program_ != nullptr) {
    // Going from opacity 0.5 to 0.7 stays below 1 and only sends the new factor; going from 0.5 to
    // 1.0 changes class and applies the material again. A null material never takes this shortcut.
    if (material == material_ && material && material->modTime().value() == stamp_ &&
        flagA == flagA_ && flagB == flagB_ && opaque == (program_->getOpacityFactor() >= 1.0f)) {
      program_->setOpacityFactor(opacity);
      return binding_ != nullptr;
    }
  } else {
    resetMaterialBinding(binding_);
    pair_ = pair;
    std::shared_ptr<render::IMaterialProgram> p = materialProgramFor(info, pair, programs_.get());
    if (p != programHolder_ || program_ == nullptr) {
      // The old program is ended while programHolder_ still refers to it; only then is the holder
      // replaced.
      resetProgramBinding(program_);
      programHolder_ = std::move(p);
      if (programHolder_) program_ = programHolder_->begin(info.surface);
    }
  }
  material_ = material;
  stamp_ = material ? material->modTime().value() : 0;
  flagA_ = flagA;
  flagB_ = flagB;
  // The material and stamp are already recorded here, but the next call still retries, because the
  // shortcut above requires a begun program.
  if (program_ == nullptr) return false;
  state_ = program_->materialState(material, flagA != 0, flagB != 0, opaque);
  program_->setOpacityFactor(opacity);
  const bool shaded = render::irenderable::isShadedPass(info.pass);
  if (binding_ != nullptr && binding_ != program_) resetMaterialBinding(binding_);
  binding_ = program_->applyMaterial(info, shaded, material, state_);
  return binding_ != nullptr;
}

void RenderStateScope::reset() {
  restoreLightModel();
  unlitProps_.reset();
  resetMaterialBinding(binding_);
  resetProgramBinding(program_);
  programHolder_.reset();
  material_.reset();
  pair_ = {};
  stamp_ = 0;
}

}  // namespace shading
