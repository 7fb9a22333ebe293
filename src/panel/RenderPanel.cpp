/*
 * Draws the components of a layout one over another, either straight into the surface or into a
 * framebuffer of the panel's own that is then composited onto the surface. update comes before
 * bind: it gathers what the children need into request_ when the panel is marked dirty, and lays
 * them out. bind then makes or drops framebuffer_ to suit request_, draws the children and calls
 * composite. Setters that change what the framebuffer must hold go through reset or
 * dropFramebuffer, so a later update or bind builds it again.
 */
#include "panel/RenderPanel.h"

#include <cassert>

#include "core/os/Timer.h"
#include "core/text/Log.h"
#include "gl/GLExtensions.h"
#include "gl/GLStateScopes.h"
#include "gl/IRenderable.h"
#include "gl/RenderSurface.h"
#include "imaging/TexFormats.h"
#include "panel/LinearizeDepth.h"
#include "panel/Overlay2D.h"
#include "panel/OverlayLayout.h"
#include "panel/PanelDirtyTable.h"
#include "panel/TexturedQuad.h"
#include "render/IObject3DContainer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

namespace panel {

namespace {

// Texture format codes of the off-screen targets.
constexpr std::int32_t kDepth24Stencil8 = 10;
constexpr std::int32_t kDepth32fStencil8 = 11;
constexpr std::int32_t kRgba = 19;
constexpr std::int32_t kRgba8 = 39;
constexpr std::int32_t kRg32f = 52;
// Filter code of blitTo.
constexpr int kLinear = 1;

// Asks every renderable of the container (and, when recursive, of nested
// containers) to add its needs; false when a nested walk stopped.
bool visitObjectRequests(render::IObject3DContainer& container, bool recursive,
                         gl::FramebufferRequest& request) {
  return container.forEachObject([&](const std::shared_ptr<Object3D>& object) {
    if (auto* renderable = dynamic_cast<gl::IRenderable*>(object.get())) {
      renderable->requestFramebuffer(request);
    }
    if (recursive) {
      if (auto* nested = dynamic_cast<render::IObject3DContainer*>(object.get())) {
        return visitObjectRequests(*nested, true, request);
      }
    }
    return true;
  });
}

std::shared_ptr<surface::IFramebufferTarget> makeTarget(bool texture, const surface::Size2& size,
                                                        std::int32_t format,
                                                        std::uint64_t samples) {
  if (texture) return std::make_shared<surface::GLTextureTarget>(size, format, samples, true);
  // The renderbuffer takes an OpenGL internal format, so the format code is translated here; the
  // texture target takes the code itself.
  return std::make_shared<surface::GLRenderbuffer>(
      size, static_cast<std::uint32_t>(imaging::toGLInternalFormat(format)), samples);
}

// Linear filtering without mipmaps, clamped to the edges: a composited
// texture shows no wrapped-round border.
void setTextureParameters(const surface::GLFramebuffer& framebuffer) {
  for (std::size_t i = 0; i < framebuffer.attachmentCount(); ++i) {
    const auto texture =
        std::dynamic_pointer_cast<surface::GLTextureTarget>(framebuffer.colorAttachment(i));
    // Multisample textures have no filter or wrap parameters in OpenGL and are not bound to
    // GL_TEXTURE_2D; renderbuffers fail the cast above.
    if (!texture || texture->samples() != 0 || !texture->resource().hasName()) continue;
    glBindTexture(GL_TEXTURE_2D, texture->resource().name());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

// The draw buffer a composite writes to: the one the framebuffer draws into
// now, which for a double-buffered surface's default framebuffer is the back
// buffer the next swap shows.
std::size_t drawIndexOf(const surface::GLIFramebuffer& framebuffer) {
  const std::vector<std::size_t>& buffers = framebuffer.drawBuffers();
  if (buffers.empty() || buffers.front() == surface::GLIFramebuffer::kNone) return 0;
  return buffers.front();
}

// Pops the render stack entry a child draw pushed, also when it throws.
struct StackEntry {
  gl::RenderSurface::RenderStack& stack;
  StackEntry(gl::RenderSurface::RenderStack& s, const std::shared_ptr<gl::IRenderComponent>& c)
      : stack(s) {
    stack.push_back(c);
  }
  // Pops the top entry whatever it is, so what a child pushes it must pop before its bind returns.
  ~StackEntry() { stack.pop_back(); }
  StackEntry(const StackEntry&) = delete;
  StackEntry& operator=(const StackEntry&) = delete;
};

}  // namespace

RenderPanel::RenderPanel(std::shared_ptr<ALayoutManager> layout, int compositeMode,
                         std::uint64_t requestFlags)
    : layout_(layout ? std::move(layout) : std::make_shared<OverlayLayout>()),
      minSize_{INT_MIN, INT_MIN},
      maxSize_{INT_MAX, INT_MAX},
      compositeMode_(compositeMode),
      requestFlags_(requestFlags) {
  // A new panel closes no ring, but the layout may head a chain as deep as
  // links may go: refused as setLayout refuses it.
  if (!hearInstead(*this, nullptr, layout_.get())) {
    throw std::invalid_argument("RenderPanel: the layout hears through too deep a chain of links");
  }
  // Follows the check that may throw: no destructor runs for a panel refused there, and its entry
  // would stay in the table under a freed address.
  reset(true);
  dirtytable::add(this);
}

RenderPanel::~RenderPanel() {
  layout_->removeListener(this);
  dirtytable::remove(this);
}

void RenderPanel::dropFramebuffer() {
  framebuffer_.reset();
  resolved_.reset();
  // Lets bind try to make a framebuffer again, even after a failed attempt.
  framebufferStale_ = true;
  targetCache_.clear();
}

// With newRequest the gathered request is forgotten too and the panel marked dirty, so that update
// gathers it afresh; without it, just the framebuffer and what hangs on it go.
void RenderPanel::reset(bool newRequest) {
  dropFramebuffer();
  if (!newRequest) return;
  request_ = gl::FramebufferRequest{};
  dirtytable::markDirty(this);
}

void RenderPanel::setBounds(gl::RenderSurface* surface, const IntRect& bounds) {
  // A surface made where a destroyed one was has the same address: its token
  // tells them apart.
  if (bounds == bounds_ && surface == liveSurface()) return;
  // Of the bounds, the framebuffer depends on the size alone: moving the panel from (0, 0) to (50,
  // 20) keeps it.
  if (bounds.width != bounds_.width || bounds.height != bounds_.height) dropFramebuffer();
  bounds_ = bounds;
  surface_ = surface;
  surfaceLife_ = surface != nullptr ? surface->lifeToken() : std::weak_ptr<const void>();
  modified(0);
}

// Answers null once the token has expired, so a surface destroyed meanwhile is not touched;
// setBounds with a null surface stores an empty token, which counts as expired.
gl::RenderSurface* RenderPanel::liveSurface() const {
  return surfaceLife_.expired() ? nullptr : surface_;
}

void RenderPanel::setVisible(bool visible) {
  if (visible == enabled_) return;
  enabled_ = visible;
  modified(0);
}

// Needs one visible component besides the panel's own flag, so a panel with an empty layout is not
// visible and bind skips it.
bool RenderPanel::isVisible() const {
  if (!enabled_) return false;
  for (std::size_t i = 0; i < layout_->count(); ++i) {
    if (layout_->componentAt(i)->isVisible()) return true;
  }
  return false;
}

void RenderPanel::setMaxSize(const SizePair& size) {
  if (size == maxSize_) return;
  maxSize_ = size;
  modified(0);
}

void RenderPanel::setMinSize(const SizePair& size) {
  if (size == minSize_) return;
  minSize_ = size;
  modified(0);
}

HearingCheck RenderPanel::setLayout(const std::shared_ptr<ALayoutManager>& layout) {
  if (!layout) return {};
  // The listener link moves first: when it is refused, layout_, request and framebuffer stay as
  // they were.
  if (const HearingCheck check = hearInstead(*this, layout_.get(), layout.get()); !check) {
    return check;
  }
  layout_ = layout;
  reset(true);
  return {};
}

HearingCheck RenderPanel::setComponent(const std::shared_ptr<gl::IRenderComponent>& component) {
  auto overlay = std::make_shared<OverlayLayout>();
  {
    // The panel's link is checked through the new layout before the layout
    // hears anything, and both links are made in the same step. Once the
    // layout hears the component, a notice of the component on another
    // thread may be about to call it: a layout linked and then dropped on a
    // refusal would be called after it was freed.
    const LinkScope links;
    if (const HearingCheck check =
            links.check(*this, dynamic_cast<const Modifiable*>(component.get()), 1);
        !check) {
      return check;
    }
    // Heard by nothing yet, the layout's notices of its entry reach no one.
    [[maybe_unused]] const HearingCheck held = overlay->add(component, 0, 1.0f, 1.0f);
    [[maybe_unused]] const HearingCheck shown =
        links.hearInstead(*this, layout_.get(), overlay.get());
    assert(held && shown);
  }
  layout_ = std::move(overlay);
  reset(true);
  return {};
}

void RenderPanel::setCompositeMode(int mode) {
  if (mode == compositeMode_) return;
  compositeMode_ = mode;
  // The mode helps decide whether the colour attachment has to be a texture, so the old
  // framebuffer may not fit; the request itself does not depend on it.
  dropFramebuffer();
}

void RenderPanel::setRequestFlags(std::uint64_t flags) {
  if (flags == requestFlags_) return;
  requestFlags_ = flags;
  reset(true);
}

void RenderPanel::setBaseRequest(const gl::FramebufferRequest& request) {
  if (request.equals(baseRequest_)) return;
  baseRequest_ = request;
  reset(true);
  modified(0);
}

void RenderPanel::update() {
  // The local copy keeps the layout alive if a listener replaces layout_ while it runs.
  const std::shared_ptr<ALayoutManager> layout = layout_;
  IntRect r = bounds_;
  gl::RenderSurface* const surface = liveSurface();
  if (surface) {
    const auto extensions = surface->glExtensions();
    if (!extensions || !extensions->ARB_framebuffer_object.available || surface->needsTiling() ||
        (requestFlags_ & kNeverOffscreen)) {
      // Leaves an empty request and the dirty mark set, so the request is gathered as soon as the
      // surface and flags permit it.
      reset(true);
    } else if (dirtytable::takeDirty(this, true)) {
      // The mark was cleared before the walk, so one set during it brings another gathering at a
      // later update.
      gatherRequest(surface);
    }
    if (gl::needsOffscreen(request_, *surface)) {
      // The framebuffer covers just the panel, so children are placed from its origin: bounds
      // (200, 100, 640, 480) are laid out as (0, 0, 640, 480), and composite puts the picture at
      // bounds_.
      r.x = 0;
      r.y = 0;
    }
  }
  layout->layout(surface, r);
}

// Starts from baseRequest_ rather than request_, so a need that a child no longer has disappears.
void RenderPanel::gatherRequest(gl::RenderSurface* surface) {
  Timer timer(true);
  gl::FramebufferRequest gathered = baseRequest_;
  if (!(requestFlags_ & kKeepSamples)) {
    if (const auto current = surface->framebuffer()) {
      // With 4 samples in the surface's framebuffer, a base request of 0 becomes 4 and one of 8
      // stays 8.
      gathered.samples = std::max(gathered.samples, current->samples(surface));
    }
  }
  const std::shared_ptr<ALayoutManager> layout = layout_;
  for (std::size_t i = 0; i < layout->count(); ++i) {
    const std::shared_ptr<gl::IRenderComponent> child = layout->componentAt(i);
    child->requestFramebuffer(gathered);
    if (auto* container = dynamic_cast<render::IObject3DContainer*>(child.get())) {
      visitObjectRequests(*container, true, gathered);
    }
  }
  if (request_.differs(gathered)) {
    // An equal request keeps the framebuffer. reset(false) drops it without marking the panel
    // dirty, which would make the next update gather once more for nothing.
    reset(false);
    request_ = gathered;
  }
  logFormat(LogSeverity::debug, "fb requests done (%g s)",
            static_cast<double>(static_cast<float>(timer.ticks() - timer.start) /
                                static_cast<float>(timer.frequency)));
}

// Decides between a texture and a renderbuffer for the colour. Two single-sampled sides need no
// texture for scaling. OpenGL does not scale a multisample blit or blit between different nonzero
// sample counts, so these cases ask for one: at scale 1, 4 requested against 8 current gives true,
// 4 against 0 gives false.
bool colorNeedsTexture(const gl::FramebufferRequest& request, int compositeMode,
                       std::uint64_t currentSamples) {
  if (request.colorTexture || compositeMode == RenderPanel::kBlendedQuad) return true;
  if (request.samples == 0 && currentSamples == 0) return false;
  if (request.effectiveScale() != 1.0f) return true;
  return currentSamples != 0 && request.samples != 0 && currentSamples != request.samples;
}

// Returns null when the framebuffer cannot be bound or is incomplete; on each path the surface's
// current framebuffer, if there is one, is bound again.
std::shared_ptr<surface::GLFramebuffer> RenderPanel::createFramebuffer(
    gl::RenderSurface* surface, const surface::Size2& size, const gl::FramebufferRequest& request,
    bool colorAsTexture) {
  // The scaled size is cut to whole pixels: 101 × 51 at scale 0.5 gives 50 × 25.
  const float scale = request.effectiveScale();
  const surface::Size2 fbSize =
      scale == 1.0f
          ? size
          : surface::Size2{static_cast<std::int32_t>(static_cast<float>(size.first) * scale),
                           static_cast<std::int32_t>(static_cast<float>(size.second) * scale)};
  const std::uint64_t samples = request.samples;
  // Linear depth is made from a depth texture: a renderbuffer cannot be read.
  const auto depthStencil =
      makeTarget(request.depthTexture || request.stencilTexture || request.linearDepth, fbSize,
                 request.floatDepth ? kDepth32fStencil8 : kDepth24Stencil8, samples);
  const auto color = makeTarget(colorAsTexture || request.colorTexture, fbSize, kRgba, samples);
  auto framebuffer = std::make_shared<surface::GLFramebuffer>(true);
  framebuffer->setColorAttachment(color, 0, surface::GLIFramebuffer::kNoKey);
  framebuffer->setDepthAttachment(depthStencil);
  // One target serves as both depth and stencil, as either format chosen above holds the two.
  framebuffer->setStencilAttachment(depthStencil);
  struct Keyed {
    std::int32_t key;
    std::int32_t format;
  };
  static constexpr Keyed kKeyed[] = {{surface::framebufferkeys::kOutNormal, kRgba8},
                                     {surface::framebufferkeys::kOutAlbedo, kRgba8},
                                     {surface::framebufferkeys::kOutVelocity, kRg32f}};
  std::size_t index = 1;
  for (const Keyed& keyed : kKeyed) {
    // Slots are filled without gaps in the order of kKeyed: with albedo and velocity requested but
    // no normal, albedo gets 1 and velocity 2. Slot 0 is the main colour, which has no key.
    if (!request.clearColors.count(static_cast<std::uint32_t>(keyed.key))) continue;
    framebuffer->setColorAttachment(
        std::make_shared<surface::GLTextureTarget>(fbSize, keyed.format, samples, true), index++,
        keyed.key);
  }
  if (!framebuffer->bind(surface)) {
    logMessage(LogSeverity::warning, "Cannot bind framebuffer");
    if (const auto current = surface->framebuffer()) current->bind(surface);
    return nullptr;
  }
  framebuffer->unbindFrom(surface);
  if (const auto current = surface->framebuffer()) current->bind(surface);
  if (!framebuffer->isComplete()) {
    logMessage(LogSeverity::warning, "Framebuffer incomplete");
    return nullptr;
  }
  setTextureParameters(*framebuffer);
  return framebuffer;
}

bool RenderPanel::bind(gl::RenderSurface* surface) {
  if (!isVisible()) return true;
  gl::IBindable::bind(surface);
  linearDepth_.reset();
  const std::shared_ptr<surface::GLIFramebuffer> previous = surface->framebuffer();
  if (gl::needsOffscreen(request_, *surface)) {
    const bool needTexture = colorNeedsTexture(previous ? previous->samples(surface) : 0);
    const bool colorIsTexture = framebuffer_ && std::dynamic_pointer_cast<surface::GLTextureTarget>(
                                                    framebuffer_->colorAttachment(0)) != nullptr;
    // A framebuffer that could not be made is not tried again until
    // something changes (bounds, request, composite mode): the children
    // draw directly meanwhile.
    if (framebufferStale_ || (framebuffer_ && !colorIsTexture && needTexture)) {
      // Made again also when a renderbuffer no longer does, for example after the surface's sample
      // count changed; a texture that is no longer required is kept.
      framebuffer_ =
          createFramebuffer(surface, {bounds_.width, bounds_.height}, request_, needTexture);
      resolved_.reset();
      framebufferStale_ = false;
    }
  } else if (framebuffer_) {
    dropFramebuffer();
  }

  bool drew = false;
  bool drewOffscreen = false;
  {
    // Opened at the first visible child and closed at the end of this block, so the surface's
    // previous framebuffer is back before composite draws into it. A scope that failed to bind
    // still counts as opened and is not tried again for the other children.
    std::optional<FramebufferScope> scope;
    const std::shared_ptr<ALayoutManager> layout = layout_;
    for (std::size_t i = 0; i < layout->count(); ++i) {
      const std::shared_ptr<gl::IRenderComponent> child = layout->componentAt(i);
      if (!child->isVisible()) continue;
      if (framebuffer_ && !scope) {
        scope.emplace(surface, framebuffer_, bounds_);
        if (scope->bound() && !request_.clearColors.empty()) {
          std::vector<std::int32_t> keys;
          std::vector<surface::Rgba> colors;
          for (const auto& [key, color] : request_.clearColors) {
            keys.push_back(static_cast<std::int32_t>(key));
            colors.push_back(color);
          }
          framebuffer_->clearColorsByKeys(keys.data(), colors.data(), keys.size());
        }
      }
      StackEntry entry(surface->renderStack(), child);
      // A child whose viewport is refused is skipped and does not count as drawn.
      if (surface->setViewport(child->bounds(), {1.0, 1.0})) {
        // Kept in its own variable so that || cannot skip a child's drawing once another has
        // drawn.
        const bool childDrew = child->bind(surface);
        drew = drew || childDrew;
      }
    }
    // Only what was drawn off screen is composited: when the framebuffer
    // could not be bound the children drew into the surface directly.
    drewOffscreen = scope && scope->bound() && drew;
  }
  if (drewOffscreen) composite(surface, previous);
  ++frameCount_;
  // The linear depth belongs to one drawing; kept longer, it would answer for a picture already
  // replaced.
  linearDepth_.reset();
  return drew;
}

// Made at the first call with create set and then shared by later calls in the same bind, whatever
// camera their info holds. Without create, it answers what has been made so far, perhaps null.
std::shared_ptr<surface::IFramebufferTarget> RenderPanel::linearDepth(
    const render::irenderable::RInfo& info, bool create) {
  if (!request_.linearDepth || info.surface == nullptr) return nullptr;
  const std::shared_ptr<gl::rendersurface::Properties> properties = info.surface->properties();
  if (!properties) return nullptr;
  std::shared_ptr<LinearizeDepth> shared = properties->get(kSharedLinearizeDepth);
  if (!shared) {
    shared = std::make_shared<LinearizeDepth>();
    properties->set(kSharedLinearizeDepth, shared);
  }
  if (create && !linearDepth_) linearDepth_ = shared->linearize(info);
  return linearDepth_;
}

std::shared_ptr<surface::GLTextureTarget> RenderPanel::compositeTexture(
    gl::RenderSurface* surface) {
  auto texture =
      std::dynamic_pointer_cast<surface::GLTextureTarget>(framebuffer_->colorAttachment(0));
  if (!texture || texture->samples() == 0) return texture;
  // A multisample texture cannot be sampled by a plain textured quad:
  // resolve it into a single-sampled texture of the same size first.
  if (!resolved_) {
    const surface::Size2 size = framebuffer_->size();
    auto resolved = std::make_shared<surface::GLFramebuffer>(true);
    resolved->setColorAttachment(std::make_shared<surface::GLTextureTarget>(size, kRgba, 0, true),
                                 0, surface::GLIFramebuffer::kNoKey);
    const bool bound = resolved->bind(surface);
    resolved->unbindFrom(surface);
    if (const auto current = surface->framebuffer()) current->bind(surface);
    if (!bound || !resolved->isComplete()) return nullptr;
    setTextureParameters(*resolved);
    // Kept for later frames until the framebuffer is replaced or dropped; the blit below refreshes
    // its contents at each composite.
    resolved_ = resolved;
  }
  {
    gl::GLAttribScope scissor(GL_SCISSOR_BIT, 0);
    // The scissor test also clips framebuffer blits, and would leave parts of the resolved picture
    // out of date.
    glDisable(GL_SCISSOR_TEST);
    framebuffer_->blitTo(surface, resolved_.get(), surface::GLIFramebuffer::kColorBit, 0, 0, 0,
                         surface::GLIFramebuffer::kWholeRect, surface::GLIFramebuffer::kWholeRect);
  }
  return std::dynamic_pointer_cast<surface::GLTextureTarget>(resolved_->colorAttachment(0));
}

void RenderPanel::composite(gl::RenderSurface* surface,
                            const std::shared_ptr<surface::GLIFramebuffer>& previous) {
  // Blitting overwrites the panel's rectangle on the surface without blending; a framebuffer of
  // 320 × 240 for bounds of 640 × 480 is stretched with linear filtering.
  if (compositeMode_ == kBlit) {
    if (!previous) return;
    framebuffer_->blitTo(surface, previous.get(), surface::GLIFramebuffer::kColorBit, 0,
                         drawIndexOf(*previous), kLinear, surface::GLIFramebuffer::kWholeRect,
                         bounds_);
    return;
  }
  // In a mode other than these two, nothing is copied to the surface.
  if (compositeMode_ != kBlendedQuad) return;
  const std::shared_ptr<surface::GLTextureTarget> texture = compositeTexture(surface);
  if (!texture) return;
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT, 0);
  // The quad is given in surface pixels: draw it over the whole surface's
  // viewport (the scissor still keeps it inside the panel).
  const auto [width, height] = surface->size(0);
  glViewport(0, 0, width, height);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_COLOR_MATERIAL);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  texture->bind(surface);
  drawTextureToSurface(surface,
                       {static_cast<double>(bounds_.x), static_cast<double>(bounds_.y),
                        static_cast<double>(bounds_.width), static_cast<double>(bounds_.height)},
                       {0.0, 0.0, 1.0, 1.0}, 0);
  texture->unbind();
}

void installRootPanelFactory() {
  // Each call of the registered function makes a separate panel with the constructor's default
  // arguments.
  gl::setRootPanelFactory(
      []() -> std::shared_ptr<gl::IRenderPanel> { return std::make_shared<RenderPanel>(); });
}

}  // namespace panel
