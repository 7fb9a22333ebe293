/*
 * Draws its children until the picture has stayed unchanged for two drawings, saves the surface's
 * planes on the second, and puts them back on later binds. dirty_ and saveNext_ carry that
 * progress, and modified sets it back. The permit separates the two: bind waits for it, while
 * modified just tries it and otherwise leaves a note that bind picks up.
 */
#include "panel/QuickSaveRestoreLayer.h"

#include "surface/ConcreteRenderSurface.h"

namespace panel {

void RenderPermit::take() {
  std::unique_lock<std::mutex> lock(mutex_);
  available_.wait(lock, [this] { return count_ > 0; });
  --count_;
}

bool RenderPermit::tryTake() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) return false;
  --count_;
  return true;
}

void RenderPermit::give() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing caps the count at 1, so a give without a matching take would let two holders in.
    ++count_;
  }
  available_.notify_one();
}

void QuickSaveRestoreLayer::buffersFor(surface::ConcreteRenderSurface* surface) {
  if (surface == planesSurface_ && color_ && depth_) return;
  planesSurface_ = surface;
  color_ = std::make_unique<TiledTextureColorBuffer>(surface);
  depth_ = makeDepthBuffer(surface);
}

bool QuickSaveRestoreLayer::sizesMatch(const gl::RenderSurface& surface) const {
  if (!color_ || !depth_) return false;
  const auto [width, height] = surface.size(0);
  const IRestorableBuffer::Size size{static_cast<std::uint32_t>(width),
                                     static_cast<std::uint32_t>(height)};
  if (saveColor_ && color_->savedSize() != size) return false;
  if (saveDepth_ && depth_->savedSize() != size) return false;
  return true;
}

bool QuickSaveRestoreLayer::bind(gl::RenderSurface* surface) {
  auto* concrete = dynamic_cast<surface::ConcreteRenderSurface*>(surface);
  if (!concrete) return false;
  // The saved planes are this layer's from this surface only.
  if ((saveDepth_ || saveColor_) && !dirty_ && !saveNext_ && !changedWhileDrawing_ &&
      surface == boundSurface() && concrete == planesSurface_ && sizesMatch(*surface)) {
    gl::IBindable::bind(surface);
    if (saveDepth_) depth_->restoreAll();
    if (saveColor_) color_->restoreAll();
    return true;
  }

  // The bookkeeping after the drawing holds the permit too, so that a change
  // reported meanwhile is never overwritten by it.
  permit_.take();
  struct Give {
    RenderPermit& permit;
    ~Give() { permit.give(); }
  };
  bool drew = false;
  bool changed = false;
  std::uint32_t changedFlags = 0;
  {
    // The permit is given back at the end of this block, also when RenderPanel::bind throws.
    Give give{permit_};
    drew = RenderPanel::bind(surface);
    if (changedWhileDrawing_.exchange(false)) {
      // The change may have come too late for the picture: it is not
      // saved, and the next draw draws again.
      changed = true;
      changedFlags = flagsWhileDrawing_.exchange(0);
      dirty_ = true;
      saveNext_ = false;
    } else if (drew) {
      dirty_ = false;
      if (saveNext_) {
        buffersFor(concrete);
        if (saveDepth_) depth_->save();
        if (saveColor_) color_->save();
      }
      // From the initial state, the first drawing sets saveNext_, the second saves and clears it,
      // and the third bind restores.
      saveNext_ = !saveNext_;
    }
  }
  if (changed) Modifiable::modified(changedFlags);
  return drew;
}

void QuickSaveRestoreLayer::modified(std::uint32_t flags) {
  if (!permit_.tryTake()) {
    // The flags go in before changedWhileDrawing_ is set, so a bind that sees the mark finds them;
    // a mark set after bind has looked makes the next bind draw.
    flagsWhileDrawing_.fetch_or(flags);
    changedWhileDrawing_ = true;
    return;
  }
  dirty_ = true;
  saveNext_ = false;
  try {
    Modifiable::modified(flags);
  } catch (...) {
    permit_.give();
    throw;
  }
  permit_.give();
}

void QuickSaveRestoreLayer::setSaveColor(bool on) {
  if (on == saveColor_) return;
  saveColor_ = on;
  if (!on && color_) color_->discard();
  // A plane just switched on has no current copy, so the next bind has to draw.
  modified(0);
}

void QuickSaveRestoreLayer::setSaveDepth(bool on) {
  if (on == saveDepth_) return;
  saveDepth_ = on;
  if (!on && depth_) depth_->discard();
  modified(0);
}

}  // namespace panel
