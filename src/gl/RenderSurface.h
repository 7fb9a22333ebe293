#pragma once

// The abstract drawing target: every draw call, GL resource and render
// component reaches OpenGL through a render surface. A surface belongs to
// exactly one context group (ResourceSharer), owns a root panel that it lays
// out over its whole area and draws, keeps the stack of the components
// being drawn and counts its frames, and answers capability questions from
// the group's driver record. The kinds that own a GL context live above this
// folder; the defaults here are those of a surface without one.

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "gl/GLInfo.h"
#include "render/PropertySet.h"
#include "themath/IntRect.h"

namespace surface {
class GLIFramebuffer;
class PBuffer;
}  // namespace surface

namespace render {
class MaterialPrograms;
}  // namespace render

namespace gl {

class GLExtensions;
class GLXExtensions;
class IRenderComponent;
class IRenderPanel;
class RenderContext;
class ResourcePool;
class SharedContext;

// A requested or actual pixel format.
struct PixelFormatSpec {
  enum PixelType : std::int32_t { ColorIndex = 0, RGBA = 1, RGBAFloat = 2 };

  bool debug = false;
  std::int32_t pixelType = RGBA;
  std::size_t samples = 0;
  // 1 single, 2 double, 3 double stereo.
  std::uint8_t buffers = 1;
  std::uint8_t redBits = 8;
  std::uint8_t greenBits = 8;
  std::uint8_t blueBits = 8;
  std::uint8_t alphaBits = 8;
  std::uint8_t accumBits = 0;
  std::uint8_t accumRedBits = 0;
  std::uint8_t accumGreenBits = 0;
  std::uint8_t accumBlueBits = 0;
  std::uint8_t accumAlphaBits = 0;
  std::uint8_t depthBits = 24;
  std::uint8_t stencilBits = 8;

  bool operator==(const PixelFormatSpec&) const = default;
};

// How a pbuffer is to be bound as a texture: format 5 RGB, 6 RGBA; target 0
// 1-D, 1 2-D, 3 cube map.
struct PBufferTextureBinding {
  std::int32_t format = 6;
  std::int32_t target = 1;
};

namespace rendersurface {

enum YesNoAuto : std::int32_t { No = 0, Yes = 1, Auto = 2 };

using Properties = render::PropertySet<unsigned int>;
// Surface options.
inline const Properties::Prop<YesNoAuto> kYesNoAutoOption{633075, Auto};
inline const Properties::Prop<float> kMaxAnisotropy{717615, std::numeric_limits<float>::max()};

}  // namespace rendersurface

// Settings that old Intel drivers need changed.
struct DriverWorkarounds {
  // The last Intel driver build that needs them.
  static constexpr std::int32_t kLastIntelBuild = 4459;

  bool switchA = true;
  bool switchB = true;
  float floatLimit = std::numeric_limits<float>::quiet_NaN();
  std::int32_t intLimit = -1;

  // {true, true, NaN, −1}
  static DriverWorkarounds normal() { return {}; }
  // {false, false, 1.0, 0}
  static DriverWorkarounds workaround() { return {false, false, 1.0f, 0}; }
};

// The workaround settings for Intel drivers up to build 4459, the normal
// ones otherwise (an unreadable Intel build included).
DriverWorkarounds driverWorkaroundsFor(const GLInfo& info);

// The smallest power of two not below x; 1 for 0. Above 2^31 no 32-bit
// power of two is large enough: the answer is then 2^31, the largest.
unsigned nextPowerOfTwo(unsigned x);
// The rectangle scaled, each field rounded half up; unchanged for (1, 1).
IntRect scaleRect(const IntRect& rect, const std::pair<double, double>& scale);
// The frame number after `frame`: it counts up through the whole 32-bit
// range (wrapping from the largest to the smallest) and skips 0, which only
// a surface that never rendered reports.
std::int32_t nextFrameNumber(std::int32_t frame);

// The surface's membership in a context group. From construction to
// destruction the surface is in exactly one group.
class ResourceSharer {
 public:
  virtual ~ResourceSharer();

  const std::shared_ptr<SharedContext>& group() const { return group_; }
  // The group removes this surface (the last surface to leave releases the
  // group's shared resources first) and a new private group is joined, with
  // the render thread of the group left.
  void makePrivateGroup();

 protected:
  // Joins a new private group. `self` is the surface being made.
  explicit ResourceSharer(RenderSurface* self);
  // Leaves the group for the other's.
  void joinGroup(const std::shared_ptr<SharedContext>& group);
  // Leaves the group; the surface has none until it joins one.
  void leaveGroup();
  // Leaves the group without releasing anything, for a surface whose context
  // is gone.
  void abandonGroup();

 private:
  RenderSurface* self_;
  std::shared_ptr<SharedContext> group_;
};

class RenderSurface : public ResourceSharer {
 public:
  using RenderStack = std::deque<std::shared_ptr<IRenderComponent>>;
  using Size = std::pair<std::int32_t, std::int32_t>;

  RenderSurface();
  // Clears the render stack, drops the root panel and leaves the group
  // without a GL call. Kinds that own a context leave their group (with
  // makePrivateGroup) before destroying the context, so that the group's
  // resources are released while it exists.
  ~RenderSurface() override;
  RenderSurface(const RenderSurface&) = delete;
  RenderSurface& operator=(const RenderSurface&) = delete;

  // Makes the surface's context current on the calling thread; false when
  // that failed (no context, or the window system refused).
  virtual bool makeCurrent() = 0;
  // Makes the context current for releasing GL objects, which needs no
  // drawable; by default as makeCurrent.
  virtual bool makeCurrentForRelease() { return makeCurrent(); }
  // Throws WrongThreadError, changing nothing, when the calling thread may
  // not make the group's contexts current (SharedContext::
  // availableToThisThread): for calls that change the surface before they
  // make its context current.
  void requireRenderThread() const;
  // The surface's GL extension table; empty when it has none.
  virtual std::shared_ptr<GLExtensions> glExtensions() const { return nullptr; }
  // The window-system extension table; empty when it has none.
  virtual std::shared_ptr<GLXExtensions> glxExtensions() const { return nullptr; }
  // The window-system context record; null when the surface has none.
  virtual RenderContext* renderContext() const = 0;
  // The resources made on this surface's context; null for a surface
  // without a context of its own.
  virtual ResourcePool* resources() { return nullptr; }
  // The context group.
  virtual SharedContext* sharedContext() const { return group().get(); }
  // The group's pool of shared resources.
  ResourcePool* resourcePool() const;

  // Presents the drawn frame; false when nothing was presented.
  virtual bool swapBuffers() { return false; }
  // Sets viewport and scissor for drawing inside the current render
  // rectangle; false outside a render or when the rectangles do not meet.
  virtual bool setViewport(const IntRect& /*rect*/, const std::pair<double, double>& /*scale*/) {
    return false;
  }
  // Depth at a pixel; 1.0 (the far plane) when it cannot be read.
  virtual float readDepth(unsigned /*x*/, unsigned /*y*/) { return 1.0f; }
  virtual void setSwapInterval(int /*interval*/) {}
  virtual int swapInterval() { return 0; }
  // The actual pixel format; the default format without a context.
  virtual PixelFormatSpec pixelFormat() const { return {}; }
  virtual void setFramebuffer(const std::shared_ptr<surface::GLIFramebuffer>& /*framebuffer*/) {}
  virtual std::shared_ptr<surface::GLIFramebuffer> framebuffer() const { return nullptr; }
  // Selector 0: this surface; 1: the drawing target underneath.
  virtual Size size(int /*selector*/) const { return {0, 0}; }
  virtual bool setSize(int /*selector*/, const Size& /*size*/) { return false; }
  // Kind 0: viewport; 1: tile-local viewport; 2: scissor box.
  virtual IntRect viewport(int /*kind*/) const { return {}; }
  virtual std::shared_ptr<rendersurface::Properties> properties() const { return nullptr; }
  virtual bool needsTiling() const { return false; }
  // An off-screen surface drawn by the context group's driver, made from
  // this surface: `size` (or, with `largest`, the largest the driver gives
  // up to it), the pixel format asked for, bindable as a texture when a
  // binding is given, sharing objects with this surface when `share`. Empty
  // when it cannot be made; a surface without a context makes none.
  virtual std::shared_ptr<surface::PBuffer> createPBuffer(
      const Size& /*size*/, bool /*largest*/, const PixelFormatSpec& /*request*/,
      const std::optional<PBufferTextureBinding>& /*binding*/, bool /*share*/) {
    return nullptr;
  }

  // (x, height of the viewport − y).
  std::pair<int, int> flipY(const std::pair<int, int>& point) const;

  const std::shared_ptr<render::MaterialPrograms>& materialPrograms() const;
  void setMaterialProgramMode(bool enabled, bool clear);
  bool materialProgramState() const;

  // Renders the whole surface.
  bool renderAll();
  // Lays out the root panel, makes the context current, makes this the
  // group's current surface and counts the frame; false when the context
  // cannot be made current (the count does not move). The kinds draw after.
  // Off the render thread it throws WrongThreadError before all that.
  virtual bool render(const IntRect& rect);

  void setPanel(const std::shared_ptr<IRenderPanel>& panel) { panel_ = panel; }
  const std::shared_ptr<IRenderPanel>& panel() const { return panel_; }
  // Places the root panel over the whole surface and lays it out; the
  // rectangle is not used.
  void layoutPanel(const IntRect& rect);
  RenderStack& renderStack() { return renderStack_; }
  const RenderStack& renderStack() const { return renderStack_; }
  // The innermost panel being drawn, else the root panel.
  std::shared_ptr<IRenderPanel> currentPanel() const;

  // Joins the other surface's group.
  void shareGroupWith(const RenderSurface& other);
  // Queries the driver record of this surface's context into the group.
  void updateGLInfo();

  bool needsPowerOfTwoTextures() const;
  // The surface option: on when set to yes; when auto, on for AMD drivers.
  bool yesNoAutoOption() const;
  // The size raised to a power of two when the surface needs that, capped
  // at the largest texture size.
  unsigned clampTextureSize(unsigned size) const;
  // The smaller of the request and the surface's maximum anisotropy option
  // (the request when either is not a number).
  float clampAnisotropy(float requested) const;
  Size maxViewportDims() const;
  std::int32_t frameNumber() const { return frame_; }
  std::int32_t vendor() const;
  const GLInfo& glInfo() const;
  DriverWorkarounds driverWorkarounds() const { return driverWorkaroundsFor(glInfo()); }

  bool swapAfterRender() const { return swapAfterRender_; }
  void setSwapAfterRender(bool swap) { swapAfterRender_ = swap; }

  // Expires when the surface is destroyed. A panel the surface laid out keeps
  // the surface's address with it, so that a later call on the panel (Java's
  // update, which may come after the surface was deleted) never reaches a
  // surface that is gone.
  std::weak_ptr<const void> lifeToken() const { return life_; }

 private:
  // Owned here, never handed out but as a weak pointer.
  std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
  std::shared_ptr<IRenderPanel> panel_;
  RenderStack renderStack_;
  std::int32_t frame_ = 0;
  bool swapAfterRender_ = true;
};

}  // namespace gl
