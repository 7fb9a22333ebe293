#pragma once

// The per-pixel material program: materials drawn by generated GLSL
// programs. One instance serves one channel classification, one clip-plane
// count and one light mode; it holds six GLSL140PPLProgram variants (alpha
// test none, at least one, below one; each for framebuffers with and
// without deferred outputs), binds the one a material and pass need, and
// feeds it the material's colours and textures, the opacity factor, the
// clip planes, the light model and the camera's transforms.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "shading/AMaterialProgram.h"
#include "shading/MatPgmAllocators.h"
#include "shading/PPLProgram.h"

namespace shading {

class PPLMatPgm final : public AMaterialProgram {
 public:
  using Channel = pplprogram::Channel;

  // The library allocators fill each variant's three library slots; without
  // a vertex-information allocator the variants take the default library,
  // and without a second one the default material pre-processing.
  PPLMatPgm(pplprogram::ChannelSourceMap sources, pplprogram::ChannelClassMap classes,
            int clipPlanes, int lightMode, const LibraryAllocators& libraries);
  ~PPLMatPgm() override;

  // Builds every variant; the first failure throws.
  void build(gl::RenderSurface* surface, std::string& log) override;
  render::IMaterialProgram* begin(gl::RenderSurface* surface) override;
  void setOpacityFactor(float factor) override;
  float getOpacityFactor() const override { return opacityFactor_; }
  render::MaterialState computeState(const std::shared_ptr<render::Material>& material,
                                     bool vertexOpaque, bool vertexTranslucent,
                                     bool opacityIsOne) override;
  render::IMaterialProgram* applyMaterial(const render::irenderable::RInfo& info, bool opaquePass,
                                          const std::shared_ptr<render::Material>& material,
                                          const render::MaterialState& state) override;
  const std::shared_ptr<render::IVBBindTarget>& bindTarget() const override;
  void end() override;
  void endMaterial() override;

  // The variant of an alpha mode (0 to 2) and deferred flag.
  const std::shared_ptr<GLSL140PPLProgram>& variant(int alphaMode, bool deferred) const;
  // The program bound in the current bracket; null outside one.
  GLSL140PPLProgram* boundProgram() const { return bracket_ ? bracket_->current : nullptr; }
  // Bindings made since begin that re-sent clip planes, lights and
  // transforms (a program's first binding in the bracket).
  std::uint64_t freshBindings() const { return freshBindings_; }

 private:
  struct Variant {
    std::shared_ptr<GLSL140PPLProgram> program;
    std::array<std::shared_ptr<GLSLLibrary>, 3> libraries;
  };
  struct Bracket {
    gl::RenderSurface* surface = nullptr;
    GLSL140PPLProgram* current = nullptr;
    // The programs bound in the bracket, in binding order, with the
    // release-on-unbind setting each had.
    std::vector<std::pair<GLSL140PPLProgram*, bool>> bound;
    bool newlyBound = false;
  };

  static int key(int alphaMode, bool deferred) { return alphaMode * 2 + (deferred ? 1 : 0); }
  void closeBracket();

  pplprogram::ChannelClassMap channelClass_;
  pplprogram::ChannelSourceMap channelSource_;
  std::array<Variant, 6> variants_;
  bool usesTexCoords_ = false;
  std::uint64_t vertexChannels_ = 0;
  float opacityFactor_ = 1.0f;
  gl::RenderSurface* surface_ = nullptr;
  std::unique_ptr<Bracket> bracket_;
  const std::array<std::shared_ptr<GLSLLibrary>, 3>* currentLibraries_ = nullptr;
  std::uint64_t freshBindings_ = 0;
};

// The per-pixel program of a classification: the channel maps of the masks
// (a channel that follows Diffuse takes Diffuse's source and class), the
// clip-plane count and light mode of the request, and the libraries.
std::shared_ptr<render::IMaterialProgram> makePerPixelProgram(const ChannelMasks& masks,
                                                              uint64_t clipPlanes,
                                                              uint64_t lightMode,
                                                              const LibraryAllocators& libraries);

// Installs makePerPixelProgram as the per-pixel program maker and the
// vertex-information library (with the texture-coordinate transform) of
// the allocator set that asks for one.
void installPerPixelPrograms();

}  // namespace shading
