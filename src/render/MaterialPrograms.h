#pragma once

namespace render {

// The material programs of a context group: whether the programmable
// material path is on, and the cache of the programs made for it. The
// shading code keeps its programs in a derived class; this base holds the
// switch.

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

 protected:
  virtual bool cacheEmpty() const { return true; }
  virtual void clearCache() {}

 private:
  bool state_ = true;
};

}  // namespace render
