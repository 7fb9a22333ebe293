/*
 * Carries what every kind of drawing target shares: group membership, panel layout, the start of a
 * frame and the capability answers. A surface leaves its group through leaveGroup, where the group
 * may still release resources, or through abandonGroup, where it is only forgotten; both leave
 * group_ null until another group is joined. A frame starts in render, which lays out the root
 * panel before it makes the context current. The driver record is held by the group, so surfaces
 * that share a group read the same limits.
 */
#include "gl/RenderSurface.h"

#include "gl/GLExtensions.h"
#include "gl/IRenderComponent.h"
#include "gl/RenderContext.h"
#include "gl/SharedContext.h"
#include "render/MaterialPrograms.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace gl {

DriverWorkarounds driverWorkaroundsFor(const GLInfo& info) {
  if (info.vendorCode == GLInfo::kVendorIntel &&
      info.intelBuild <= DriverWorkarounds::kLastIntelBuild) {
    return DriverWorkarounds::workaround();
  }
  return DriverWorkarounds::normal();
}

unsigned nextPowerOfTwo(unsigned x) {
  constexpr unsigned kLargest = 1u << 31;
  // Without this test the loop would never end for such x: shifting 2^31 left gives 0, which stays
  // below x. For x = 5 the loop goes 1, 2, 4, 8 and stops at 8.
  if (x > kLargest) return kLargest;
  unsigned power = 1;
  while (power < x) power <<= 1;
  return power;
}

namespace {

int halfUp(double v) {
  const double down = std::floor(v);
  // A half goes up for negative values too: 2.5 gives 3, while −2.5 has floor −3 and difference
  // 0.5, so it gives −2.
  return static_cast<int>(v - down < 0.5 ? down : std::ceil(v));
}

}  // namespace

IntRect scaleRect(const IntRect& rect, const std::pair<double, double>& scale) {
  if (scale.first == 1.0 && scale.second == 1.0) return rect;
  return {halfUp(rect.x * scale.first), halfUp(rect.y * scale.second),
          halfUp(rect.width * scale.first), halfUp(rect.height * scale.second)};
}

std::int32_t nextFrameNumber(std::int32_t frame) {
  // Added as unsigned because signed overflow is undefined: 2147483647 is followed by −2147483648,
  // and −1 would give 0, so it gives 1.
  const std::uint32_t next = static_cast<std::uint32_t>(frame) + 1u;
  return next == 0 ? 1 : static_cast<std::int32_t>(next);
}

// ---- ResourceSharer -----------------------------------------------------------

ResourceSharer::ResourceSharer(RenderSurface* self)
    : self_(self), group_(std::make_shared<SharedContext>()) {
  group_->addSurface(self_);
}

// Runs after ~RenderSurface, which has already abandoned the group, so the null test in
// abandonGroup ends this second call at once.
ResourceSharer::~ResourceSharer() {
  abandonGroup();
}

void ResourceSharer::abandonGroup() {
  if (!group_) return;
  group_->forgetSurface(self_);
  group_.reset();
}

void ResourceSharer::leaveGroup() {
  if (!group_) return;
  group_->removeSurface(self_);
  group_.reset();
}

void ResourceSharer::makePrivateGroup() {
  // The surface's context stays with the render thread it had.
  std::shared_ptr<const ThreadRecord> renderThread = group_ ? group_->renderThread() : nullptr;
  // Resets group_, so the render thread has to be read before this.
  leaveGroup();
  group_ = std::make_shared<SharedContext>();
  group_->setRenderThread(std::move(renderThread));
  group_->addSurface(self_);
}

void ResourceSharer::joinGroup(const std::shared_ptr<SharedContext>& group) {
  // Rejoining the same group must do nothing: leaving it first could release its shared resources
  // if this were its last surface.
  if (!group || group == group_) return;
  const std::shared_ptr<SharedContext> keep = group;  // may be ours' only holder
  leaveGroup();
  group_ = keep;
  group_->addSurface(self_);
}

// ---- RenderSurface ------------------------------------------------------------

namespace {

std::atomic<RootPanelFactory> installedRootPanelFactory{nullptr};

}  // namespace

void setRootPanelFactory(RootPanelFactory factory) {
  installedRootPanelFactory.store(factory);
}

RootPanelFactory rootPanelFactory() {
  return installedRootPanelFactory.load();
}

RenderSurface::RenderSurface() : ResourceSharer(this) {
  // The factory is loaded once, so the pointer tested is the one called even if another thread
  // installs a different one meanwhile.
  if (const RootPanelFactory factory = rootPanelFactory()) panel_ = factory();
}

RenderSurface::~RenderSurface() {
  renderStack_.clear();
  panel_.reset();
  // The kind's context is gone by now: a kind that owns one leaves its group
  // (releasing what must be) before destroying it. What is left is only
  // forgotten.
  abandonGroup();
}

ResourcePool* RenderSurface::resourcePool() const {
  return group().get();
}

// In a viewport 600 high, y = 10 becomes 590, and 590 becomes 10 again.
std::pair<int, int> RenderSurface::flipY(const std::pair<int, int>& point) const {
  return {point.first, viewport(0).height - point.second};
}

// The group is used without a null test here and in the calls below that go through it, so they
// need a surface that is in a group.
const std::shared_ptr<render::MaterialPrograms>& RenderSurface::materialPrograms() const {
  return group()->materialPrograms();
}

void RenderSurface::setMaterialProgramMode(bool enabled, bool clear) {
  group()->materialPrograms()->setMode(enabled, clear);
}

bool RenderSurface::materialProgramState() const {
  return group()->materialPrograms()->state();
}

bool RenderSurface::renderAll() {
  const Size s = size(0);
  return render(IntRect{0, 0, s.first, s.second});
}

bool RenderSurface::render(const IntRect& rect) {
  // Comes first because layoutPanel already changes the panel's bounds; a call from the wrong
  // thread must leave them alone.
  requireRenderThread();
  layoutPanel(rect);
  if (!makeCurrent()) return false;
  group()->setCurrentSurface(this);
  // Deletes that other threads put off with deferRelease wait in the group's queue; they are
  // drained once a context of the group is current.
  group()->drainReleases();
  frame_ = nextFrameNumber(frame_);
  return true;
}

void RenderSurface::requireRenderThread() const {
  if (!group()->availableToThisThread()) {
    throw WrongThreadError(
        "The surface's context group belongs to another render thread: the call must come from "
        "that thread");
  }
}

void RenderSurface::layoutPanel(const IntRect& /*rect*/) {
  if (!panel_) return;
  const Size s = size(0);
  panel_->setBounds(this, IntRect{0, 0, s.first, s.second});
  panel_->update();
}

std::shared_ptr<IRenderPanel> RenderSurface::currentPanel() const {
  for (auto it = renderStack_.rbegin(); it != renderStack_.rend(); ++it) {
    // Components that are not panels fail the cast and are passed over: with panel A, panel B and
    // a plain component pushed in that order, the answer is B.
    if (auto panel = std::dynamic_pointer_cast<IRenderPanel>(*it)) return panel;
  }
  return panel_;
}

void RenderSurface::shareGroupWith(const RenderSurface& other) {
  joinGroup(other.group());
}

void RenderSurface::updateGLInfo() {
  group()->setGLInfo(queryContextCaps(*this));
}

bool RenderSurface::needsPowerOfTwoTextures() const {
  const std::shared_ptr<GLExtensions> extensions = glExtensions();
  // A surface without an extension table answers false, so its sizes are not rounded up.
  return extensions && !extensions->ARB_texture_non_power_of_two.available;
}

bool RenderSurface::yesNoAutoOption() const {
  const auto set = properties();
  const rendersurface::YesNoAuto value = set ? set->get(rendersurface::kYesNoAutoOption)
                                             : rendersurface::kYesNoAutoOption.defaultValue;
  if (value == rendersurface::Auto) return vendor() == GLInfo::kVendorAMD;
  return value == rendersurface::Yes;
}

unsigned RenderSurface::clampTextureSize(unsigned size) const {
  if (needsPowerOfTwoTextures()) size = nextPowerOfTwo(size);
  // A negative limit counts as 0, since the cast would turn it into a huge unsigned number. With a
  // limit of 4096 and rounding on, 3000 becomes 4096, and 5000 becomes 8192 and is cut to 4096.
  return std::min(size, static_cast<unsigned>(std::max(glInfo().maxTextureSize, 0)));
}

float RenderSurface::clampAnisotropy(float requested) const {
  const auto set = properties();
  const float limit =
      set ? set->get(rendersurface::kMaxAnisotropy) : rendersurface::kMaxAnisotropy.defaultValue;
  // Comparisons with NaN are false, so std::min would return its first argument, the limit, in
  // both cases; a NaN limit thus means no limit.
  if (std::isnan(limit) || std::isnan(requested)) return requested;
  return std::min(limit, requested);
}

RenderSurface::Size RenderSurface::maxViewportDims() const {
  return {glInfo().maxViewportDims[0], glInfo().maxViewportDims[1]};
}

std::int32_t RenderSurface::vendor() const {
  return group()->vendor();
}

const GLInfo& RenderSurface::glInfo() const {
  return group()->glInfo();
}

}  // namespace gl
