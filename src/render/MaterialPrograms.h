#pragma once

// The material programs of a context group: whether the programmable
// material path is on, and the cache of the programs made for it. The
// shading layer keeps its programs in a derived class, which it installs as
// what new groups make (setMaker); this base holds the switch and finds no
// programs.

#include "render/MaterialProgram.h"

#include <cstdint>
#include <memory>

namespace gl {
class RenderSurface;
}  // namespace gl

namespace render {

class MaterialPrograms {
 public:
  virtual ~MaterialPrograms() = default;

  // Nothing when `enabled` equals the state and (it is true, or clear is
  // false, or nothing is cached). Otherwise the state becomes `enabled`, and
  // turning it off with `clear` empties the cache.
  virtual void setMode(bool enabled, bool clear) {
    if (enabled == state_ && (enabled || !clear || cacheEmpty())) return;
    state_ = enabled;
    if (!enabled && clear) clearCache();
  }
  virtual bool state() const { return state_; }

  // The program for a material's allocators (per-pixel, fixed-function),
  // built for the surface; empty when there is none.
  virtual std::shared_ptr<IMaterialProgram> getMaterialProgram(
      gl::RenderSurface* /*surface*/, const std::shared_ptr<MatPgmAllocator>& /*perPixel*/,
      const std::shared_ptr<MatPgmAllocator>& /*fixedFunction*/, uint64_t /*clipPlanes*/,
      uint64_t /*lightMode*/) {
    return nullptr;
  }

  // What a new context group holds: the installed maker's result, else this
  // base.
  using Maker = std::shared_ptr<MaterialPrograms> (*)();
  static void setMaker(Maker maker);
  static std::shared_ptr<MaterialPrograms> make();

 protected:
  virtual bool cacheEmpty() const { return true; }
  virtual void clearCache() {}

 private:
  bool state_ = true;
};

}  // namespace render
