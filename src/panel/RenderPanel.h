#pragma once

// A render panel: a component that places child components with a layout
// manager, gives each visible child its viewport and draws it, and, when
// the children's needs ask for more than the surface offers (more samples,
// float depth, texture attachments, keyed outputs, a scale), draws them into
// an off-screen framebuffer that it then composites into the framebuffer
// that was current before: by a blit (composite mode 0) or by a blended
// textured quad (mode 1). Every surface's root panel is one.

#include <cstdint>
#include <memory>

#include "core/notify/Modifiable.h"
#include "core/util/WeakPtrCache.h"
#include "gl/FramebufferRequest.h"
#include "gl/IRenderComponent.h"
#include "panel/LayoutManager.h"
#include "surface/Framebuffer.h"
#include "themath/IObject.h"

namespace render::irenderable {
struct RInfo;
}  // namespace render::irenderable

namespace panel {

class LinearizeDepth;

// Whether an off-screen framebuffer for the request needs its colour as a
// texture rather than a renderbuffer: asked for, composited as a quad,
// scaled with samples, or sampled differently from the framebuffer current
// when drawing began (`currentSamples`).
bool colorNeedsTexture(const gl::FramebufferRequest& request, int compositeMode,
                       std::uint64_t currentSamples);

class IRenderContainer : public gl::IRenderPanel {
 public:
  ~IRenderContainer() override = default;

  // A layout that checkHearing refuses is refused and nothing changes: one
  // that hears the panel's changes (holds the panel, or a panel holding it),
  // as the two would notify each other without end and hold each other, or
  // one at the end of too deep a chain of links.
  virtual HearingCheck setLayout(const std::shared_ptr<ALayoutManager>& layout) = 0;
  virtual std::shared_ptr<ALayoutManager> layout() const = 0;
  // Replaces the layout by an overlay layout holding the component over the
  // whole panel; refused as setLayout refuses that layout.
  virtual HearingCheck setComponent(const std::shared_ptr<gl::IRenderComponent>& component) = 0;
  virtual void setCompositeMode(int mode) = 0;
  virtual int compositeMode() const = 0;
  virtual void setRequestFlags(std::uint64_t flags) = 0;
  virtual std::uint64_t requestFlags() const = 0;
  virtual void setBaseRequest(const gl::FramebufferRequest& request) = 0;
  virtual const gl::FramebufferRequest& baseRequest() const = 0;
  virtual void setMaxSize(const SizePair& size) = 0;
  virtual void setMinSize(const SizePair& size) = 0;
  virtual std::shared_ptr<surface::GLFramebuffer> offscreenFramebuffer() const = 0;
};

// A render target a panel keeps for a component between draws (a linear
// depth texture), cached per key object; dropped with the panel's
// off-screen framebuffer.
struct PanelTarget {
  std::shared_ptr<surface::IFramebufferTarget> target;
};

class RenderPanel : public IRenderContainer, public Modifiable, public IObject {
 public:
  enum CompositeMode : int { kBlit = 0, kBlendedQuad = 1 };
  // Bit 0: keep the request's sample count even when the surface has more;
  // bit 1: never draw off screen.
  enum RequestFlags : std::uint64_t { kKeepSamples = 1, kNeverOffscreen = 2 };

  // An empty layout is replaced by a new overlay layout. A layout that
  // setLayout would refuse (the panel would hear through a chain deeper than
  // links may go) raises std::invalid_argument.
  explicit RenderPanel(std::shared_ptr<ALayoutManager> layout = nullptr, int compositeMode = kBlit,
                       std::uint64_t requestFlags = 0);
  ~RenderPanel() override;
  RenderPanel(const RenderPanel&) = delete;
  RenderPanel& operator=(const RenderPanel&) = delete;

  // Draws the visible children; see the class comment. True when a child
  // drew something, and when the panel has nothing visible to draw.
  bool bind(gl::RenderSurface* surface) override;

  // A change of width or height drops the off-screen framebuffer.
  void setBounds(gl::RenderSurface* surface, const IntRect& bounds) override;
  IntRect bounds() const override { return bounds_; }
  SizePair preferredSize() const override { return layout_->preferredSize(); }
  SizePair maxSize() const override { return maxSize_; }
  SizePair minSize() const override { return minSize_; }
  void setVisible(bool visible) override;
  // Enabled, and at least one child is visible.
  bool isVisible() const override;
  void requestFramebuffer(gl::FramebufferRequest& /*request*/) override {}

  // The layout pass of a frame: gathers the framebuffer request when the
  // panel is marked dirty, then lays the children out (in the framebuffer's
  // own coordinates when they are to be drawn off screen).
  void update() override;

  // An empty layout changes nothing.
  HearingCheck setLayout(const std::shared_ptr<ALayoutManager>& layout) override;
  std::shared_ptr<ALayoutManager> layout() const override { return layout_; }
  HearingCheck setComponent(const std::shared_ptr<gl::IRenderComponent>& component) override;
  void setCompositeMode(int mode) override;
  int compositeMode() const override { return compositeMode_; }
  void setRequestFlags(std::uint64_t flags) override;
  std::uint64_t requestFlags() const override { return requestFlags_; }
  void setBaseRequest(const gl::FramebufferRequest& request) override;
  const gl::FramebufferRequest& baseRequest() const override { return baseRequest_; }
  void setMaxSize(const SizePair& size) override;
  void setMinSize(const SizePair& size) override;
  std::shared_ptr<surface::GLFramebuffer> offscreenFramebuffer() const override {
    return framebuffer_;
  }

  // The linear depth of the framebuffer being drawn, for a component drawn
  // by this panel while the request in force asks for linear depth (empty
  // otherwise). The surface's properties hold one LinearizeDepth that every
  // panel on the surface shares (made by the first panel that asks); with
  // `create` the first ask of a draw runs its pass, later asks of the same
  // draw answer that result. The result is dropped at the end of the draw.
  std::shared_ptr<surface::IFramebufferTarget> linearDepth(const render::irenderable::RInfo& info,
                                                           bool create);

  // The request in force.
  const gl::FramebufferRequest& currentRequest() const { return request_; }
  // The targets kept for components, by key object; emptied whenever the
  // off-screen framebuffer is dropped.
  WeakPtrCache<PanelTarget>& targetCache() { return targetCache_; }
  // Draws of the panel with something visible.
  std::uint64_t frameCount() const { return frameCount_; }
  // Drops the off-screen framebuffer; with `newRequest` the request in
  // force too, and marks the panel for gathering.
  void reset(bool newRequest);

  // Whether colour attachment 0 must be a texture, given the sample count
  // of the framebuffer current when drawing began.
  bool colorNeedsTexture(std::uint64_t currentSamples) const {
    return panel::colorNeedsTexture(request_, compositeMode_, currentSamples);
  }
  // The off-screen framebuffer for a request; empty (with a line on
  // standard error) when it cannot be bound or is incomplete.
  static std::shared_ptr<surface::GLFramebuffer> createFramebuffer(
      gl::RenderSurface* surface, const surface::Size2& size, const gl::FramebufferRequest& request,
      bool colorAsTexture);

 private:
  void dropFramebuffer();
  // The surface that last laid the panel out while it exists, else null.
  gl::RenderSurface* liveSurface() const;
  void gatherRequest(gl::RenderSurface* surface);
  void composite(gl::RenderSurface* surface,
                 const std::shared_ptr<surface::GLIFramebuffer>& previous);
  // Colour attachment 0 of the off-screen framebuffer as a single-sampled
  // texture: itself, or its copy resolved into a framebuffer kept for it.
  std::shared_ptr<surface::GLTextureTarget> compositeTexture(gl::RenderSurface* surface);

  bool enabled_ = true;
  IntRect bounds_{};
  std::shared_ptr<ALayoutManager> layout_;
  // The surface that last laid the panel out, and its life token: the address
  // is used only while the token has not expired (liveSurface).
  gl::RenderSurface* surface_ = nullptr;
  std::weak_ptr<const void> surfaceLife_;
  SizePair minSize_;
  SizePair maxSize_;
  int compositeMode_;
  std::uint64_t requestFlags_;
  std::shared_ptr<surface::GLFramebuffer> framebuffer_;
  std::shared_ptr<surface::GLFramebuffer> resolved_;
  bool framebufferStale_ = true;
  gl::FramebufferRequest request_;
  gl::FramebufferRequest baseRequest_;
  std::uint64_t frameCount_ = 0;
  WeakPtrCache<PanelTarget> targetCache_{true};
  // The linear depth made in the draw under way.
  std::shared_ptr<surface::IFramebufferTarget> linearDepth_;
};

// Makes every surface made from now on start with a RenderPanel as its root
// panel.
void installRootPanelFactory();

}  // namespace panel
