/*
 * Turns a material into a program for drawing in two stages. A material's channels are first
 * reduced to bit masks, and equal masks share one pair of allocators, kept under a lock because
 * the render threads of several groups may ask. A context group's ShadingPrograms then calls an
 * allocator for the clip-plane count and light mode at hand, keeps the result under the
 * allocator's identity and builds it on each request, with the fixed-function program standing in
 * for one that fails. The per-pixel maker has to be installed before the first requests, since a
 * null answer is remembered for its key.
 */
#include "shading/MatPgmAllocators.h"

#include "core/text/Log.h"
#include "core/util/Runtime.h"
#include "gl/RenderSurface.h"
#include "render/RenderInfo.h"
#include "shading/LegacyMatPgm.h"
#include "shading/LightModel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>

namespace shading {

namespace mp = render::materialprops;
using render::IMaterialProgram;
using render::Material;

namespace {

// The order in which channels are classified.
constexpr mp::Channel kClassified[] = {mp::Ambient,  mp::Diffuse,   mp::Emission, mp::Opacity,
                                       mp::Specular, mp::Shininess, mp::Normal};

// Read each time a per-pixel allocator runs, not when the pair is made, so a maker installed later
// also serves pairs handed out earlier.
std::atomic<PerPixelProgramMaker> gPerPixelMaker{nullptr};

// Each allocator captures its own index by value and ignores both arguments. ShadingPrograms still
// keys by clip planes and light mode, so one entry can yield several LegacyMatPgm objects in a
// group.
struct FixedFunctionTable {
  std::array<std::shared_ptr<MatPgmAllocator>, 8> allocators;
  FixedFunctionTable() {
    for (unsigned i = 0; i < allocators.size(); ++i) {
      allocators[i] = std::make_shared<MatPgmAllocator>(
          [i](uint64_t, uint64_t) { return std::make_shared<LegacyMatPgm>(i); });
    }
  }
};

// A function-local static, so it exists whenever the first caller needs it. No lock guards it: the
// library must be set before another thread can reach instance(true).
LibraryAllocator& vertexInfoLibrary() {
  static LibraryAllocator allocator;
  return allocator;
}

}  // namespace

mp::Channel channelSource(const ChannelMasks& masks, mp::Channel channel) {
  return (masks.followsDiffuse & channel) ? mp::Diffuse : channel;
}

// Diffuse is exempt from the first test because its own bit may be in followsDiffuse. With Diffuse
// textured and Ambient following it, Ambient answers Diffuse and Diffuse answers Texture. Masks
// given by a caller may overlap; the order of the tests then decides.
ChannelClass channelClass(const ChannelMasks& masks, mp::Channel channel) {
  if (channel != mp::Diffuse && (masks.followsDiffuse & channel)) return ChannelClass::Diffuse;
  if (masks.textured & channel) return ChannelClass::Texture;
  if (masks.vertex & channel) return ChannelClass::Vertex;
  if (masks.library & channel) return ChannelClass::Library;
  return ChannelClass::Uniform;
}

void setPerPixelProgramMaker(PerPixelProgramMaker maker) {
  gPerPixelMaker.store(maker);
}

// Only the low three bits of the index count, so 9 answers entry 1 and no index reads past the
// table.
const std::shared_ptr<MatPgmAllocator>& fixedFunctionAllocator(unsigned index) {
  static constinit runtime::Service<FixedFunctionTable> table(runtime::Stage::Caches);
  return table.get().allocators[index & 7];
}

// --- allocator sets ------------------------------------------------------

MatPgmAllocators::MatPgmAllocators(LibraryAllocators libraries)
    : libraries_(std::move(libraries)) {}

MatPgmAllocators::~MatPgmAllocators() = default;

const std::shared_ptr<MatPgmAllocators>& MatPgmAllocators::instance(bool withVertexInfo) {
  using Slot = std::shared_ptr<MatPgmAllocators>;
  if (withVertexInfo) {
    static constinit runtime::Service<Slot> withLibrary(runtime::Stage::Caches);
    return withLibrary.get([] {
      LibraryAllocators libraries;
      // The library is copied here, once. A later setVertexInfoLibrary does not reach this set.
      libraries.vertexInfo = vertexInfoLibrary();
      return new Slot(std::make_shared<MatPgmAllocators>(std::move(libraries)));
    });
  }
  static constinit runtime::Service<Slot> plain(runtime::Stage::Caches);
  return plain.get([] { return new Slot(std::make_shared<MatPgmAllocators>()); });
}

void MatPgmAllocators::setVertexInfoLibrary(LibraryAllocator allocator) {
  vertexInfoLibrary() = std::move(allocator);
}

// The four masks land in separate 16-bit fields, so different masks give different packed values:
// textured 1 with vertex 1 packs to 0x10001.
std::size_t MatPgmAllocators::MasksHash::operator()(const ChannelMasks& m) const {
  // Each mask has at most nine bits.
  return std::hash<uint64_t>()(m.textured | (m.vertex << 16) | (m.library << 32) |
                               (m.followsDiffuse << 48));
}

ChannelMasks MatPgmAllocators::classify(const Material& material) const {
  ChannelMasks masks;
  for (mp::Channel c : kClassified) {
    // A channel gets at most one of the three feeding bits, and the texture is tested first. A
    // texture at factor 0.5 does not count as textured: the channel goes on to the fade-source
    // tests and, if they fail too, ends up Uniform.
    if (material.getTexture(c, true) && material.getFactor(c, true) == 1.0f) {
      masks.textured |= c;
    } else if (material.getFadeSrc(c, true) == mp::Vertex) {
      masks.vertex |= c;
    } else if (material.getFadeSrc(c, true) == mp::Library && libraries_.third) {
      masks.library |= c;
    }
    // Independent of the feeding bits above: a textured channel can also follow Diffuse, and
    // channelClass then lets the following win.
    if (material.getSourceChannel(c) == mp::Diffuse) masks.followsDiffuse |= c;
  }
  return masks;
}

// Adds 2 when Ambient follows Diffuse, then 1 for a vertex-fed Diffuse or else 4 for a texture on
// any channel. Ambient following a textured Diffuse gives 2 + 4 = 6. Vertex colour wins over
// texture, so 5 and 7 do not arise.
unsigned MatPgmAllocators::fixedFunctionIndex(const ChannelMasks& masks) {
  unsigned i = (masks.followsDiffuse & mp::Ambient) ? 2 : 0;
  if (masks.vertex & mp::Diffuse) {
    i += 1;
  } else if (masks.textured != 0) {
    i += 4;
  }
  return i;
}

MatPgmAllocatorPair MatPgmAllocators::allocatorsFor(const std::shared_ptr<Material>& material) {
  // Takes the path that locks for itself; this has to come before the lock below, as the mutex is
  // not recursive.
  if (!material) return getAllocators({});
  // Read before the channels are classified: a change made meanwhile leaves an older stamp in the
  // entry, and the next request classifies again instead of trusting a stale pair.
  const uint64_t stamp = material->modTime().value();
  std::lock_guard lock(mutex_);
  auto it = materials_.find(material.get());
  // The address alone is not enough, since a new material may be allocated where a dead one was.
  // Neither owner ordering before the other means that both pointers share one control block,
  // hence one material.
  if (it != materials_.end() && it->second.stamp == stamp &&
      !it->second.material.owner_before(material) && !material.owner_before(it->second.material)) {
    return it->second.pair;
  }
  MatPgmAllocatorPair pair = pairLocked(classify(*material));
  if (it != materials_.end()) {
    // The iterator is still valid because pairLocked changes only the other map. Overwriting also
    // takes over the entry of a dead material at the same address.
    it->second = {material, stamp, pair};
  } else {
    sweepIfDue();
    materials_.emplace(material.get(), CacheEntry{material, stamp, pair});
  }
  return pair;
}

// The caller holds the lock. The limit follows the survivors, so sweeps grow rarer as the cache
// grows: 64 entries of which 50 live put the next sweep at 100, while 10 live ones put it at the
// minimum of 64.
void MatPgmAllocators::sweepIfDue() {
  if (materials_.size() < sweepAt_) return;
  std::erase_if(materials_, [](const auto& e) { return e.second.material.expired(); });
  sweepAt_ = std::max<std::size_t>(64, 2 * materials_.size());
}

std::size_t MatPgmAllocators::cachedMaterials() const {
  std::lock_guard lock(mutex_);
  return materials_.size();
}

MatPgmAllocatorPair MatPgmAllocators::getAllocators(const ChannelMasks& masks) {
  std::lock_guard lock(mutex_);
  return pairLocked(masks);
}

// The caller holds the lock. A pair is filled once and kept, which matters beyond speed:
// ShadingPrograms compares allocators by pointer, so a second pair for equal masks would lead to
// duplicate programs.
MatPgmAllocatorPair MatPgmAllocators::pairLocked(const ChannelMasks& masks) {
  MatPgmAllocatorPair& pair = pairs_[masks];
  if (!pair.first) {
    LibraryAllocators libraries = libraries_;
    // Masks and libraries are captured by value, so the allocator keeps working after this set is
    // gone.
    pair.first = std::make_shared<MatPgmAllocator>(
        [masks, libraries](uint64_t clipPlanes, uint64_t lightMode) {
          const PerPixelProgramMaker maker = gPerPixelMaker.load();
          return maker != nullptr ? maker(masks, clipPlanes, lightMode, libraries)
                                  : std::shared_ptr<IMaterialProgram>();
        });
    pair.second = fixedFunctionAllocator(fixedFunctionIndex(masks));
  }
  return pair;
}

MatPgmAllocatorPair allocatorsForMaterial(const std::shared_ptr<Material>& material) {
  return MatPgmAllocators::instance(false)->allocatorsFor(material);
}

MatPgmAllocatorPair allocatorsForKey(const ChannelMasks& masks) {
  return MatPgmAllocators::instance(false)->getAllocators(masks);
}

// --- the programs of a context group ---------------------------------------

ShadingPrograms::~ShadingPrograms() = default;

// Hashes the allocators by address. The key owns both, so an address cannot be reused by another
// allocator while its entry stands. The shifts make the order of the two pointers count.
std::size_t ShadingPrograms::KeyHash::operator()(const Key& k) const {
  std::size_t h = std::hash<const void*>()(k.perPixel.get());
  h ^= std::hash<const void*>()(k.fixedFunction.get()) + 0x9e3779b9 + (h << 6) + (h >> 2);
  h ^= std::hash<uint64_t>()(k.clipPlanes * 31 + k.lightMode) + 0x9e3779b9 + (h << 6) + (h >> 2);
  return h;
}

std::shared_ptr<IMaterialProgram> ShadingPrograms::getMaterialProgram(
    gl::RenderSurface* surface, const std::shared_ptr<MatPgmAllocator>& perPixel,
    const std::shared_ptr<MatPgmAllocator>& fixedFunction, uint64_t clipPlanes,
    uint64_t lightMode) {
  // The fixed-function allocator moves into the first slot with no fallback behind it, so this
  // test fails in the recursive call and the recursion ends there.
  if (!state() && fixedFunction) {
    return getMaterialProgram(surface, fixedFunction, nullptr, clipPlanes, lightMode);
  }
  // The entry is made before the program. If none can be made and there is no fallback, the null
  // stays and later requests answer null without calling the allocator.
  auto [it, added] =
      programs_.try_emplace(Key{lightMode, clipPlanes, fixedFunction, perPixel}, nullptr);
  if (added) {
    // Each group makes programs of its own: their GL objects are made and used in this group
    // only, by its render thread, while another group's thread may be drawing with its own.
    try {
      if (!perPixel) throw std::bad_function_call();
      it->second = (*perPixel)(clipPlanes, lightMode);
    } catch (...) {
      // Without this the null entry would pass for a finished answer; erased, the next request
      // tries the allocator again.
      programs_.erase(it);
      throw;
    }
    if (!it->second && fixedFunction) {
      // No program of this kind can be made here: the fixed-function one
      // stands in.
      logMessage(LogSeverity::debug, "Material program not available; using fixed function.");
      auto fallback = getMaterialProgram(surface, fixedFunction, nullptr, clipPlanes, lightMode);
      // The recursive call may have grown the map: find the entry again.
      auto& slot = programs_[Key{lightMode, clipPlanes, fixedFunction, perPixel}];
      // The recursive call has already built the fallback, so it is returned without passing
      // through the build below.
      slot = std::move(fallback);
      return slot;
    }
  }
  // Cached programs come through here too, so build is called on every request. The copy keeps the
  // program alive when its entry is replaced below.
  std::shared_ptr<IMaterialProgram> program = it->second;
  if (!program) return program;
  std::string log;
  try {
    program->build(surface, log);
    if (!log.empty()) logMessage(LogSeverity::debug, log);
    return program;
  } catch (const std::exception& e) {
    // One record for the failure: the build's messages with the error.
    std::string text = log.empty() ? std::string("Error compiling material program:") : log;
    if (!text.empty() && text.back() != '\n') text += '\n';
    logMessage(LogSeverity::error, text + e.what());
  }
  std::shared_ptr<IMaterialProgram> fallback;
  if (fixedFunction) {
    fallback = getMaterialProgram(surface, fixedFunction, nullptr, clipPlanes, lightMode);
  }
  // Replaces the failed program under its own key, so the next request finds the fallback, or null
  // without one, instead of failing again.
  programs_[Key{lightMode, clipPlanes, fixedFunction, perPixel}] = fallback;
  return fallback;
}

// The clip-plane count and light mode come from the drawing, so one pair can lead to different
// programs in different drawings. Answers null when neither a program set nor a surface that has
// one is given.
std::shared_ptr<IMaterialProgram> materialProgramFor(const render::irenderable::RInfo& info,
                                                     const MatPgmAllocatorPair& pair,
                                                     render::MaterialPrograms* programs) {
  if (programs == nullptr) {
    if (info.surface == nullptr) return nullptr;
    programs = info.surface->materialPrograms().get();
    if (programs == nullptr) return nullptr;
  }
  return programs->getMaterialProgram(info.surface, pair.first, pair.second, info.clipPlaneCount(),
                                      lightModeOf(lightModelOf(info)));
}

void installMaterialPrograms() {
  render::MaterialPrograms::setMaker([]() -> std::shared_ptr<render::MaterialPrograms> {
    return std::make_shared<ShadingPrograms>();
  });
}

}  // namespace shading
