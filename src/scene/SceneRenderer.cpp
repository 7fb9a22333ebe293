/*
 * Draws a list of objects with one camera, a frame for each bind. As far as the mode asks for it,
 * bind updates the camera, rebuilds prepared_ from its frustum, hands that record to the objects
 * and draws them pass by pass. prepared_ outlives the frame because a follower's draw reads the
 * view region from it, so a reference has to bind before its follower for both to show the same
 * frame. add, remove and clear keep the listening in step with objects_.
 */
#include "scene/SceneRenderer.h"

#include "core/notify/HearsChanges.h"

#include "camera/Camera.h"
#include "camera/CameraBinding.h"
#include "gl/GLStateScopes.h"
#include "render/CameraContext.h"
#include "themath/Box3.h"

#include <GL/gl.h>

#include <algorithm>

namespace scene {

namespace {

using Region = render::irenderable::Region;
using RegionList = std::vector<std::shared_ptr<Region>>;

// The region bounded by the planes of the frustum's six faces, equal planes
// once, unsimplified; refilled in place so that its planes' storage is
// reused.
void fillFrustumRegion(const themath::Box3<double>& frustum, Region& region) {
  region.planes.clear();
  region.dropCaches();
  for (int f = 0; f < 6; ++f) region.addPlane(frustum.face(f).plane());
}

// An emptied list, the one held when nobody else holds it.
void freshList(std::shared_ptr<RegionList>& list) {
  // A count of 1 means the record alone holds the list, so clearing it disturbs nobody and keeps
  // its capacity. With a count of 2 last frame's list is still in use and stays as it was.
  if (list && list.use_count() == 1) {
    list->clear();
  } else {
    list = std::make_shared<RegionList>();
  }
}

}  // namespace

SceneRenderer::SceneRenderer()
    : clock_(std::make_shared<FakeClock<float>>()),
      cameraContext_(std::make_shared<render::CameraContext>()) {}

// The objects are shared and may outlive the renderer; without this they would be left with a
// listener that is gone.
SceneRenderer::~SceneRenderer() {
  for (const RenderablePtr& object : objects_) object->removeListener(this);
}

bool SceneRenderer::isVisible() const {
  if (!ARenderComponent::isVisible()) return false;
  return std::any_of(objects_.begin(), objects_.end(),
                     [](const RenderablePtr& object) { return object->isVisible(); });
}

void SceneRenderer::setBounds(gl::RenderSurface* surface, const IntRect& bounds) {
  ARenderComponent::setBounds(surface, bounds);
  for (const RenderablePtr& object : objects_) object->setViewport(surface, this->bounds());
}

void SceneRenderer::setMode(int mode) {
  mode_ = mode;
  modified(0);
}

void SceneRenderer::setAutoDepthRange(bool on) {
  if (on == autoDepthRange_) return;
  autoDepthRange_ = on;
  modified(0);
}

SceneRenderer::Box& SceneRenderer::computeBounds(Box& box) const {
  // The box is not emptied first: what the caller passes in stays part of the result, and with no
  // visible object it comes back unchanged.
  for (const RenderablePtr& object : objects_) {
    if (object->isVisible()) object->growBounds(box);
  }
  return box;
}

void SceneRenderer::setOverlay(RenderablePtr overlay) {
  if (overlay == overlay_) return;
  overlay_ = std::move(overlay);
  modified(0);
}

bool SceneRenderer::add(const RenderablePtr& object, HearingCheck* answer) {
  if (answer != nullptr) *answer = {};
  if (!object || std::find(objects_.begin(), objects_.end(), object) != objects_.end()) {
    return false;
  }
  if (const HearingCheck check = hearInstead(*this, nullptr, object.get()); !check) {
    if (answer != nullptr) *answer = check;
    return false;
  }
  objects_.push_back(object);
  modified(0);
  return true;
}

bool SceneRenderer::remove(const gl::IRenderable* object) {
  const auto found = std::find_if(objects_.begin(), objects_.end(),
                                  [&](const RenderablePtr& held) { return held.get() == object; });
  if (found == objects_.end()) return false;
  // Kept alive until the notice is out: the list may have held the last
  // reference.
  const RenderablePtr removed = *found;
  removed->removeListener(this);
  objects_.erase(found);
  modified(0);
  return true;
}

void SceneRenderer::clear() {
  if (objects_.empty()) return;
  // The list is empty before the notice goes out, and the local vector keeps the objects alive
  // until the function ends.
  const std::vector<RenderablePtr> removed = std::move(objects_);
  objects_.clear();
  for (const RenderablePtr& object : removed) object->removeListener(this);
  modified(0);
}

bool SceneRenderer::forEachObject(Visitor visitor) {
  if (!visitor) throw std::bad_function_call();
  // The loop walks the live list, so a visitor must not add or remove objects; false from it ends
  // the walk at once.
  for (const RenderablePtr& object : objects_) {
    if (!visitor(std::shared_ptr<Object3D>(object))) return false;
  }
  return true;
}

void SceneRenderer::pushViewport(gl::RenderSurface* surface, float time) {
  const IntRect viewport = bounds();
  for (const RenderablePtr& object : objects_) {
    object->setViewport(surface, viewport);
    object->setTime(time);
  }
  if (overlay_) {
    overlay_->setViewport(surface, viewport);
    overlay_->setTime(time);
  }
}

void SceneRenderer::updateCamera(gl::RenderSurface* /*surface*/, float /*time*/) {
  if (!camera_) return;
  if (mode_ == kFollow) {
    if (!reference_) return;
    if (const std::shared_ptr<camera::Camera>& leader = reference_->camera()) {
      camera_->copyFrom(*leader);
    }
    camera_->setViewport(bounds());
    camera_->validate();
    return;
  }
  if (cameraCallback_) cameraCallback_(camera_.get());
  camera_->setViewport(bounds());
  camera_->validate();
  if (!autoDepthRange_) return;
  Box box;
  computeBounds(box);
  // With no visible object the box is empty, and padBox gives it a size. The margin is a share of
  // the depth: 0.005 of a box 200 deep is 1. The fit changes the clip range after the first
  // validate, so a second one follows before the frustum is read.
  camera_->fitClipRange(camera_->padBox(box, kPadMargin), kClipMargin);
  camera_->validate();
}

void SceneRenderer::prepareObjects(const render::PrepareInfo& info) {
  // Hidden objects are prepared too; visibility is asked for in renderObjects, once per pass.
  for (const RenderablePtr& object : objects_) object->prepare(info);
  if (overlay_) overlay_->prepare(info);
}

void SceneRenderer::renderObjects(const render::irenderable::RInfo& info) {
  for (const RenderablePtr& object : objects_) {
    if (object->isVisible()) object->render(info);
  }
}

void SceneRenderer::runPasses(const render::irenderable::RInfo& info, const PassVisitor& visitor) {
  if (!visitor) throw std::bad_function_call();
  // Ends on return and also when a visitor throws. The bit covers the GL_BLEND switch, not the
  // blend function, which stays set.
  gl::GLAttribScope enableBits(GL_ENABLE_BIT, 0);
  render::irenderable::RInfo copy = info;
  glDisable(GL_BLEND);
  copy.pass = render::irenderable::FirstOpaquePass;
  visitor(copy);
  copy.pass = render::irenderable::OpaquePass;
  visitor(copy);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  copy.pass = render::irenderable::TranslucentPass;
  visitor(copy);
}

void SceneRenderer::refreshPreparedInfo(gl::RenderSurface* surface, float time) {
  prepared_.surface = surface;
  prepared_.camera = camera_;
  prepared_.time = time;
  // A fresh empty set, unless nobody kept last frame's (which then is
  // still empty: nothing writes to it).
  if (!prepared_.renderProps || prepared_.renderProps.use_count() > 1) {
    prepared_.renderProps = std::make_shared<render::SceneRenderProps>();
  }
  // The lists first: last frame's list may hold the view region.
  freshList(prepared_.cullRegions);
  freshList(prepared_.clipRegions);
  const themath::Box3<double>* frustum = camera_ ? camera_->frustumValidated() : nullptr;
  std::shared_ptr<Region>& view = prepared_.viewRegion;
  if (frustum) {
    // During a draw prepared_, the cull list and drawInfo_ share the region; draw drops its
    // reference at the end and freshList the list's, which leaves a count of 1 and allows a
    // refill. A TransformedRenderer with a transform still holds it as a key in hullMap_, so a new
    // region is made. The whole-space region is shared and must not be given planes.
    if (!view || view == render::irenderable::noClipRegion() || view.use_count() > 1) {
      view = std::make_shared<Region>();
    }
    fillFrustumRegion(*frustum, *view);
  } else {
    // Without a camera there is no frustum: the view region is the whole
    // space, so that what culls against it draws everything rather than
    // meeting a missing region.
    view = render::irenderable::noClipRegion();
  }
  // One entry in each list, since the two are read in pairs by index: TransformedRenderer::prepare
  // throws when the clip list is the shorter.
  prepared_.cullRegions->push_back(prepared_.viewRegion);
  prepared_.clipRegions->push_back(render::irenderable::noClipRegion());
}

bool SceneRenderer::bind(gl::RenderSurface* surface) {
  if (mode_ == kFollow && !reference_) return false;
  gl::IBindable::bind(surface);
  const float time = clock_ ? clock_->time() : 0.0f;
  const bool prepares = mode_ == kDraw || mode_ == kPrepareOnly;
  if (prepares) pushViewport(surface, time);
  // After pushViewport, so that the clip range is fitted to the objects' bounds at this frame's
  // time, and before refreshPreparedInfo, which needs the updated frustum.
  updateCamera(surface, time);
  if (prepares) {
    refreshPreparedInfo(surface, time);
    prepareObjects(prepared_);
  }
  if (mode_ == kDraw || mode_ == kFollow) draw(surface, time);
  return true;
}

void SceneRenderer::draw(gl::RenderSurface* surface, float time) {
  // Declared first and so destroyed last: the record is released, the camera detached and the
  // enable bits restored before the camera's frame scope ends, also when an object throws.
  camera::Camera::FrameScope frame;
  if (camera_ && surface) frame = camera_->begin(*surface);
  gl::GLAttribScope enableBits(GL_ENABLE_BIT, 0);
  drawInfo_.surface = surface;
  drawInfo_.camera = camera_;
  drawInfo_.cameraContext = cameraContext_;
  drawInfo_.time = time;
  drawInfo_.pass = render::irenderable::FirstOpaquePass;
  drawInfo_.viewRegion =
      mode_ == kFollow ? reference_->preparedInfo().viewRegion : prepared_.viewRegion;
  if (camera_) {
    cameraContext_->setCamera(camera_.get(), camera::contextMatrices(*camera_));
  } else {
    cameraContext_->setCamera(nullptr, {});
  }
  struct Detach {
    render::CameraContext& context;
    ~Detach() { context.detachCamera(); }
  } detach{*cameraContext_};
  // Holds nothing of the frame between frames: the view region is then
  // refilled in place next time.
  struct Release {
    render::irenderable::RInfo& info;
    ~Release() {
      info.camera.reset();
      info.viewRegion.reset();
      info.surface = nullptr;
    }
  } release{drawInfo_};
  runPasses(drawInfo_, [this](const render::irenderable::RInfo& info) {
    renderObjects(info);
    // The overlay is drawn before the translucent objects and is not asked whether it is visible.
    if (overlay_ && info.pass == render::irenderable::OpaquePass) overlay_->render(info);
  });
}

}  // namespace scene
