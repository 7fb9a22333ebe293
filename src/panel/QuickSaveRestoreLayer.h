#pragma once

// A panel that, once it has drawn an unchanged picture, saves the surface's
// colour and/or depth plane and from then on puts the copies back instead
// of drawing its children, until something in its subtree reports a change.
// After a change it draws twice (the second drawing saves) before it
// restores. The saved planes are the layer's own, so two layers on one
// surface never restore each other's pictures. A render permit lets one
// drawing of the layer run at a time; a change reported while the layer
// draws (from another thread, or from the drawing itself) makes the next
// draw draw again.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "panel/RenderPanel.h"
#include "panel/SavedPlanes.h"

namespace panel {

// Allows one holder at a time.
class RenderPermit {
 public:
  // Blocks while another holds it.
  void take();
  // Never blocks; true when taken.
  bool tryTake();
  void give();

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  std::uint8_t count_ = 1;
};

class QuickSaveRestoreLayer : public RenderPanel {
 public:
  QuickSaveRestoreLayer() = default;
  // Stops hearing its layout before any part of it is destroyed, as the
  // panel does for its own.
  ~QuickSaveRestoreLayer() override { layout()->removeListener(this); }

  // Restores the saved planes when nothing changed since they were saved on
  // this surface at its current size; otherwise draws the children as a
  // panel and, on the second unchanged drawing, saves. False on a surface
  // without a context of its own, and when nothing was drawn.
  bool bind(gl::RenderSurface* surface) override;

  // A change: the next draw draws (and the one after it saves). Passed on.
  void modified(std::uint32_t flags) override;
  using RenderPanel::modified;

  bool saveColor() const { return saveColor_; }
  bool saveDepth() const { return saveDepth_; }
  // Switching one off drops the saved copy at once; either switch counts
  // as a change.
  void setSaveColor(bool on);
  void setSaveDepth(bool on);

  // The planes saved by this layer (null before its first save).
  const IRestorableBuffer* colorBuffer() const { return color_.get(); }
  const IRestorableBuffer* depthBuffer() const { return depth_.get(); }

 private:
  // The save buffers for the surface, made again for another surface.
  void buffersFor(surface::ConcreteRenderSurface* surface);
  bool sizesMatch(const gl::RenderSurface& surface) const;

  bool saveDepth_ = false;
  bool saveColor_ = true;
  std::atomic<bool> dirty_{true};
  std::atomic<bool> saveNext_{false};
  // A change was reported while a drawing ran, with the flags to pass on.
  std::atomic<bool> changedWhileDrawing_{false};
  std::atomic<std::uint32_t> flagsWhileDrawing_{0};
  RenderPermit permit_;
  surface::ConcreteRenderSurface* planesSurface_ = nullptr;
  std::unique_ptr<TiledTextureColorBuffer> color_;
  std::unique_ptr<IDepthBuffer> depth_;
};

}  // namespace panel
