#pragma once

// The base of the material programs: it caches the material state a program
// computes for a material and a set of flags. An entry counts while the
// material lives and keeps the stamp it was computed at; entries of
// materials that died are swept out as the cache grows, so programs that
// see many short-lived materials do not keep their entries.

#include "render/Material.h"
#include "render/MaterialProgram.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace shading {

class MaterialStateCache {
 public:
  // The state of the material under the flags: the cached one when the
  // entry is for this same material at its current stamp, else computed
  // and stored.
  template <class F>
  render::MaterialState get(const std::shared_ptr<render::Material>& material, bool vertexOpaque,
                            bool vertexTranslucent, bool opacityIsOne, F&& compute) {
    const Key key{material.get(), flagsOf(vertexOpaque, vertexTranslucent, opacityIsOne)};
    const uint64_t stamp = material ? material->modTime().value() : 0;
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second.stamp == stamp &&
        !it->second.material.owner_before(material) &&
        !material.owner_before(it->second.material) && !it->second.material.expired()) {
      return it->second.state;
    }
    const render::MaterialState state =
        compute(material, vertexOpaque, vertexTranslucent, opacityIsOne);
    if (it != entries_.end()) {
      it->second = {material, stamp, state};
    } else {
      sweepIfDue();
      entries_.emplace(key, Entry{material, stamp, state});
    }
    return state;
  }

  std::size_t size() const { return entries_.size(); }

 private:
  struct Key {
    const render::Material* material;
    uint8_t flags;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.material) ^ (std::size_t(k.flags) << 1);
    }
  };
  struct Entry {
    std::weak_ptr<render::Material> material;
    uint64_t stamp;
    render::MaterialState state;
  };

  static uint8_t flagsOf(bool vertexOpaque, bool vertexTranslucent, bool opacityIsOne) {
    return uint8_t((opacityIsOne ? 1 : 0) | (vertexTranslucent ? 2 : 0) | (vertexOpaque ? 4 : 0));
  }
  // Drops the entries of dead materials once the cache has doubled since
  // the last sweep: the work per insertion stays constant.
  void sweepIfDue();

  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::size_t sweepAt_ = 64;
};

class AMaterialProgram : public render::IMaterialProgram {
 public:
  render::MaterialState materialState(const std::shared_ptr<render::Material>& material,
                                      bool vertexOpaque, bool vertexTranslucent,
                                      bool opacityIsOne) override;
  // The uncached computation.
  virtual render::MaterialState computeState(const std::shared_ptr<render::Material>& material,
                                             bool vertexOpaque, bool vertexTranslucent,
                                             bool opacityIsOne) = 0;

  // Entries held, dead materials' included until the next sweep.
  std::size_t stateCacheSize() const { return states_.size(); }

 private:
  MaterialStateCache states_;
};

}  // namespace shading
