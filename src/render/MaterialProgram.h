#pragma once

// The material-program interface: what turns a Material into GL state while
// the primitives of a draw are submitted. Primitive trees and scene objects
// obtain a program for their material, bracket the drawing of one surface
// with begin and end, ask once per material for its state, apply it per
// pass and hand vertex data to the program's bind target. The programs
// themselves live in the shading layer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace gl {
class RenderSurface;
}  // namespace gl

namespace render {

class IVBBindTarget;
class Material;
namespace irenderable {
struct RInfo;
}  // namespace irenderable

// What a program computes once per material.
struct MaterialState {
  enum BlendClass : int32_t {
    Opaque = 0,       // drawn in the opaque passes only
    Translucent = 1,  // drawn in the translucent pass only
    Mixed = 2,        // drawn in both, the fragments split by alpha at 1.0
  };

  int32_t blendClass = Opaque;
  // The program samples a texture: the primitive must supply coordinates.
  bool usesTexCoords = false;
  // Mask of materialprops::Channel values taken from per-vertex data.
  uint64_t vertexChannels = 0;

  bool operator==(const MaterialState&) const = default;
};

class IMaterialProgram {
 public:
  virtual ~IMaterialProgram() = default;

  // Compiles and links what the program needs for the surface, appending
  // messages to log; throws std::exception on failure.
  virtual void build(gl::RenderSurface* surface, std::string& log) = 0;
  // Starts drawing on the surface; answers the program to use until end
  // (the program itself, or the one a proxy wraps).
  virtual IMaterialProgram* begin(gl::RenderSurface* surface) = 0;
  virtual void setOpacityFactor(float factor) = 0;
  virtual float getOpacityFactor() const = 0;
  // vertexTranslucent and vertexOpaque class alpha that comes from vertex
  // data: neither or opaque alone → opaque, both → mixed, translucent alone
  // → translucent. opacityIsOne: the caller's opacity factor is at least 1.
  virtual MaterialState materialState(const std::shared_ptr<Material>& material, bool vertexOpaque,
                                      bool vertexTranslucent, bool opacityIsOne) = 0;
  // Null when the material draws nothing in this pass.
  virtual IMaterialProgram* applyMaterial(const irenderable::RInfo& info, bool opaquePass,
                                          const std::shared_ptr<Material>& material,
                                          const MaterialState& state) = 0;
  virtual const std::shared_ptr<IVBBindTarget>& bindTarget() const = 0;
  virtual void end() = 0;
  // Undoes what the last applyMaterial set.
  virtual void endMaterial() = 0;
};

// Makes a program for two words of program key: the clip-plane count and
// the light mode.
using MatPgmAllocator = std::function<std::shared_ptr<IMaterialProgram>(uint64_t, uint64_t)>;

// The two allocators that belong to a material: the per-pixel one first,
// the fixed-function one second. Equal when they hold the same two objects.
struct MatPgmAllocatorPair {
  std::shared_ptr<MatPgmAllocator> first;
  std::shared_ptr<MatPgmAllocator> second;

  bool operator==(const MatPgmAllocatorPair& o) const {
    return first == o.first && second == o.second;
  }
};

}  // namespace render
