#pragma once

// The material and lighting state of one drawing. Scene objects draw many
// primitives with different materials, some lit (faces) and some unlit
// (points, lines); the scope keeps the program it began, the material
// applied and whether lighting is off, changes them only when something
// changed, and undoes what it did when it ends. Lighting goes off by taking
// the light model out of the drawing's properties and disabling GL_LIGHTING,
// and on again by putting the model back.

#include "render/Material.h"
#include "render/MaterialProgram.h"
#include "render/MaterialPrograms.h"
#include "render/RenderInfo.h"

#include <cstdint>
#include <memory>

namespace shading {

class LightModel;
class MatPgmAllocators;

class RenderStateScope {
 public:
  // Applies at once (see apply), with the process-wide allocators and the
  // surface's programs.
  RenderStateScope(const render::irenderable::RInfo& info,
                   const std::shared_ptr<render::Material>& material, uint8_t flagA, uint8_t flagB,
                   float opacity, bool unlit);
  // Nothing applied; allocators (the process-wide ones when empty) and the
  // programs to use (the surface's when empty).
  static RenderStateScope fromPrograms(std::shared_ptr<MatPgmAllocators> allocators,
                                       std::shared_ptr<render::MaterialPrograms> programs);
  ~RenderStateScope();
  RenderStateScope(const RenderStateScope&) = delete;
  RenderStateScope& operator=(const RenderStateScope&) = delete;

  // Brings GL in line with the arguments: lighting off when unlit, the
  // material's program begun and the material applied for the pass, flagA
  // and flagB giving how vertex alpha counts (IMaterialProgram::
  // materialState). With the same material at the same stamp, flags, program
  // and opaque/translucent class of the opacity, only the opacity is sent.
  // True when a material is applied and drawing may proceed.
  bool apply(const render::irenderable::RInfo& info,
             const std::shared_ptr<render::Material>& material, uint8_t flagA, uint8_t flagB,
             float opacity, bool unlit);
  // Undoes and forgets; GL_LIGHTING is left to the caller's own attribute
  // scope. The scope can be used again.
  void reset();

  bool bound() const { return binding_ != nullptr; }
  // The vertex bind target of the program begun; null when none.
  render::IVBBindTarget* bindTarget() const;
  render::IMaterialProgram* program() const { return program_; }
  const render::MaterialState& materialState() const { return state_; }

 private:
  RenderStateScope(std::shared_ptr<MatPgmAllocators> allocators,
                   std::shared_ptr<render::MaterialPrograms> programs);
  // Puts the light model taken away back as it was: in the held properties
  // when they held it themselves, else by removing the explicit empty one.
  void restoreLightModel();

  std::shared_ptr<render::IMaterialProgram> programHolder_;
  render::IMaterialProgram* program_ = nullptr;
  render::MaterialState state_;
  render::IMaterialProgram* binding_ = nullptr;
  std::shared_ptr<render::Material> material_;
  std::shared_ptr<MatPgmAllocators> allocators_;
  std::shared_ptr<render::MaterialPrograms> programs_;
  render::MatPgmAllocatorPair pair_;
  uint8_t flagA_ = 0;
  uint8_t flagB_ = 0;
  uint64_t stamp_ = 0;
  std::shared_ptr<render::SceneRenderProps> unlitProps_;
  std::shared_ptr<LightModel> savedModel_;
  bool savedWasDefined_ = false;
};

// End and clear a material binding or a begun program.
void resetMaterialBinding(render::IMaterialProgram*& binding);
void resetProgramBinding(render::IMaterialProgram*& program);

}  // namespace shading
