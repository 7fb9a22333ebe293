#pragma once

// The choice of material program. Materials that need the same GL treatment
// share one program in a context group: MatPgmAllocators classifies a
// material's channels and answers a pair of program allocators (per-pixel,
// fixed-function) for the classification; each group's ShadingPrograms makes
// its own program for each (allocator, clip-plane count, light mode), builds
// it for the surface and falls back to the fixed-function program when a
// per-pixel one cannot be made or built. No program serves two groups: each
// group's GL objects are made and used by that group's render thread only.

#include "render/Material.h"
#include "render/MaterialProgram.h"
#include "render/MaterialPrograms.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace shading {

class GLSLLibrary;
class GLSLProgram;

using render::MatPgmAllocator;
using render::MatPgmAllocatorPair;

// How the channels of a material are fed, as masks of
// materialprops::Channel values.
struct ChannelMasks {
  uint64_t textured = 0;        // a texture at factor exactly 1 decides the value
  uint64_t vertex = 0;          // per-vertex values
  uint64_t library = 0;         // a shader library's value
  uint64_t followsDiffuse = 0;  // the channel takes Diffuse's value (Diffuse included)

  bool operator==(const ChannelMasks&) const = default;
};

// Where a per-pixel program takes a channel: Diffuse when it follows
// Diffuse, else the channel itself.
render::materialprops::Channel channelSource(const ChannelMasks& masks,
                                             render::materialprops::Channel channel);
// The source class of a channel in a per-pixel program.
enum class ChannelClass : int { Texture = 0, Vertex = 1, Uniform = 2, Library = 3, Diffuse = 4 };
// Diffuse for a channel other than Diffuse that follows it; then Texture,
// Vertex or Library by the masks; else Uniform.
ChannelClass channelClass(const ChannelMasks& masks, render::materialprops::Channel channel);

// Makes the shader library of a per-pixel program.
using LibraryAllocator =
    std::function<std::shared_ptr<GLSLLibrary>(const std::shared_ptr<GLSLProgram>&)>;
struct LibraryAllocators {
  LibraryAllocator vertexInfo;  // the vertex-information library
  LibraryAllocator second;
  LibraryAllocator third;  // when set, channels may take a library's value
};

// Makes a per-pixel program for a classification, clip-plane count and light
// mode; installed by the shader-program layer. Without one (or when it
// answers null) requests fall back to the fixed-function program.
using PerPixelProgramMaker = std::shared_ptr<render::IMaterialProgram> (*)(
    const ChannelMasks& masks, uint64_t clipPlanes, uint64_t lightMode,
    const LibraryAllocators& libraries);
void setPerPixelProgramMaker(PerPixelProgramMaker maker);

// The fixed-function allocator of table entry 0 to 7: it makes a
// LegacyMatPgm with those flags, whatever its arguments.
const std::shared_ptr<MatPgmAllocator>& fixedFunctionAllocator(unsigned index);

class MatPgmAllocators {
 public:
  explicit MatPgmAllocators(LibraryAllocators libraries = {});
  virtual ~MatPgmAllocators();
  MatPgmAllocators(const MatPgmAllocators&) = delete;
  MatPgmAllocators& operator=(const MatPgmAllocators&) = delete;

  // The two process-wide sets: false, without libraries, is the one every
  // caller uses; true gives per-pixel programs the vertex-information
  // library installed with setVertexInfoLibrary before its first use.
  static const std::shared_ptr<MatPgmAllocators>& instance(bool withVertexInfo);
  static void setVertexInfoLibrary(LibraryAllocator allocator);

  // The pair of a material: cached while the material lives and keeps its
  // stamp; otherwise its channels are classified again.
  MatPgmAllocatorPair allocatorsFor(const std::shared_ptr<render::Material>& material);
  // The pair of a classification: the same two objects for equal masks.
  MatPgmAllocatorPair getAllocators(const ChannelMasks& masks);

  // The classification of a material's channels.
  ChannelMasks classify(const render::Material& material) const;
  // The fixed-function table entry of a classification.
  static unsigned fixedFunctionIndex(const ChannelMasks& masks);

  // Materials cached, dead ones included until the next sweep.
  std::size_t cachedMaterials() const;

 private:
  MatPgmAllocatorPair pairLocked(const ChannelMasks& masks);
  void sweepIfDue();

  struct MasksHash {
    std::size_t operator()(const ChannelMasks& m) const;
  };
  struct CacheEntry {
    std::weak_ptr<render::Material> material;
    uint64_t stamp;
    MatPgmAllocatorPair pair;
  };

  const LibraryAllocators libraries_;
  // One lock for both maps: a draw's lookup of a cached material takes it
  // once.
  mutable std::mutex mutex_;
  std::unordered_map<ChannelMasks, MatPgmAllocatorPair, MasksHash> pairs_;
  std::unordered_map<const render::Material*, CacheEntry> materials_;
  std::size_t sweepAt_ = 64;
};

// The pair of a material from instance(false): what primitive attribute
// sets store for their material.
MatPgmAllocatorPair allocatorsForMaterial(const std::shared_ptr<render::Material>& material);
// The pair of a classification from instance(false).
MatPgmAllocatorPair allocatorsForKey(const ChannelMasks& masks);

// The programs of one context group.
class ShadingPrograms final : public render::MaterialPrograms {
 public:
  ShadingPrograms() = default;
  ~ShadingPrograms() override;

  // With per-pixel programs off, the fixed-function program (when there is
  // a fixed-function allocator). A per-pixel program that cannot be made or
  // built is logged and replaced, for its key, by the fixed-function one,
  // and not tried again in this group.
  std::shared_ptr<render::IMaterialProgram> getMaterialProgram(
      gl::RenderSurface* surface, const std::shared_ptr<MatPgmAllocator>& perPixel,
      const std::shared_ptr<MatPgmAllocator>& fixedFunction, uint64_t clipPlanes,
      uint64_t lightMode) override;

  std::size_t size() const { return programs_.size(); }

 protected:
  bool cacheEmpty() const override { return programs_.empty(); }
  void clearCache() override { programs_.clear(); }

 private:
  struct Key {
    uint64_t lightMode;
    uint64_t clipPlanes;
    std::shared_ptr<MatPgmAllocator> fixedFunction;
    std::shared_ptr<MatPgmAllocator> perPixel;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  std::unordered_map<Key, std::shared_ptr<render::IMaterialProgram>, KeyHash> programs_;
};

// The program of a material's pair for a drawing: from `programs` when
// given, else the surface's group; with the drawing's clip-plane count and
// light mode.
std::shared_ptr<render::IMaterialProgram> materialProgramFor(
    const render::irenderable::RInfo& info, const MatPgmAllocatorPair& pair,
    render::MaterialPrograms* programs = nullptr);

// Makes new context groups hold ShadingPrograms.
void installMaterialPrograms();

}  // namespace shading
