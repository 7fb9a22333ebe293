#pragma once

// The render component that draws a list of renderables with one camera in
// its rectangle of a render panel. One bind draws one frame: the camera is
// updated (its clip range fitted to the objects' bounds unless turned off),
// every object gets the viewport and the clock's time, is prepared with the
// camera's view region, and is drawn in the three passes: first opaque and
// opaque with blending off, translucent with alpha blending. The overlay is
// prepared after the objects and drawn after them in the opaque pass only.
//
// Modes: 0 does everything; 1 only updates the camera; 2 updates the camera
// and prepares but draws nothing; 3 follows a reference renderer: its
// camera copies the reference's and its objects are drawn with the view
// region the reference prepared last, without a preparation of their own.
// Any other mode only updates the camera.
//
// A frame allocates nothing once the first has run, as long as no object
// keeps the frame's records or regions beyond the calls that receive them.

#include "core/notify/HearsChanges.h"
#include "gl/IRenderable.h"
#include "panel/RenderComponent.h"
#include "render/IObject3DContainer.h"
#include "render/RenderInfo.h"
#include "scene/Clock.h"
#include "themath/BoundingBox3.h"

#include <functional>
#include <memory>
#include <vector>

namespace camera {
class Camera;
}  // namespace camera

namespace render {
class CameraContext;
}  // namespace render

namespace scene {

class SceneRenderer : public panel::ARenderComponent,
                      public render::IObject3DContainer,
                      public std::enable_shared_from_this<SceneRenderer> {
 public:
  enum Mode : int { kDraw = 0, kCameraOnly = 1, kPrepareOnly = 2, kFollow = 3 };
  using CameraCallback = std::function<void(camera::Camera*)>;
  using RenderablePtr = std::shared_ptr<gl::IRenderable>;
  using Box = themath::BoundingBox3<double>;
  // What a pass calls with the pass's record.
  using PassVisitor = std::function<void(const render::irenderable::RInfo&)>;

  // The margin padBox gives an empty or flat box, and the margin of the
  // fitted clip range in parts of the box's depth.
  static constexpr double kPadMargin = 5.0;
  static constexpr double kClipMargin = 0.005;

  SceneRenderer();
  ~SceneRenderer() override;
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Draws one frame (see the class comment). False in mode 3 without a
  // reference renderer, with no GL call made.
  bool bind(gl::RenderSurface* surface) override;
  // Stores the bounds (notice when changed), then gives every object the
  // new viewport.
  void setBounds(gl::RenderSurface* surface, const IntRect& bounds) override;
  // The visible flag, and at least one visible object (not the overlay).
  bool isVisible() const override;

  // Notifies every time, also with the mode held.
  void setMode(int mode);
  int mode() const { return mode_; }
  // Notifies when it changes.
  void setAutoDepthRange(bool on);
  bool autoDepthRange() const { return autoDepthRange_; }
  // Grows the box by every visible object's bounds, in list order.
  Box& computeBounds(Box& box) const;

  // Called with the camera before each frame's update (modes other than 3).
  void setCameraCallback(CameraCallback callback) { cameraCallback_ = std::move(callback); }
  // None of these notify or listen.
  void setCamera(std::shared_ptr<camera::Camera> camera) { camera_ = std::move(camera); }
  const std::shared_ptr<camera::Camera>& camera() const { return camera_; }
  void setReference(std::shared_ptr<SceneRenderer> reference) { reference_ = std::move(reference); }
  const std::shared_ptr<SceneRenderer>& reference() const { return reference_; }
  // A null clock reads as time 0.
  void setClock(std::shared_ptr<IClock<float>> clock) { clock_ = std::move(clock); }
  const std::shared_ptr<IClock<float>>& clock() const { return clock_; }
  // Notifies when the overlay changes; the renderer does not listen to it.
  void setOverlay(RenderablePtr overlay);
  const RenderablePtr& overlay() const { return overlay_; }

  // False for an object held already (or null), and for one that
  // checkHearing refuses (at the end of too deep a chain of links); else
  // listens to it, appends it and notifies. The check and the link are one
  // step (hearInstead); `answer`, when given, receives the check's answer
  // (allowed when nothing was checked).
  bool add(const RenderablePtr& object, HearingCheck* answer = nullptr);
  // False when absent; else stops listening, removes it and notifies.
  bool remove(const gl::IRenderable* object);
  // Notifies unless the list was empty.
  void clear();
  const std::vector<RenderablePtr>& objects() const { return objects_; }

  // The steps of a frame, in the order bind runs them.
  void pushViewport(gl::RenderSurface* surface, float time);
  void updateCamera(gl::RenderSurface* surface, float time);
  void prepareObjects(const render::PrepareInfo& info);
  void renderObjects(const render::irenderable::RInfo& info);
  // Runs the visitor once per pass with a copy of the record, its pass set,
  // blending off for passes 0 and 1 and on (source alpha) for pass 2, the
  // enable bits restored afterwards. An empty visitor raises
  // std::bad_function_call.
  static void runPasses(const render::irenderable::RInfo& info, const PassVisitor& visitor);

  // The record of the last preparation: a follower draws with its view
  // region. Without a camera the view region is the whole space.
  const render::PrepareInfo& preparedInfo() const { return prepared_; }
  const std::shared_ptr<render::CameraContext>& cameraContext() const { return cameraContext_; }

  bool forEachObject(Visitor visitor) override;

 private:
  // Makes prepared_ the record of a new preparation.
  void refreshPreparedInfo(gl::RenderSurface* surface, float time);
  void draw(gl::RenderSurface* surface, float time);

  int mode_ = kDraw;
  std::vector<RenderablePtr> objects_;
  bool autoDepthRange_ = true;
  CameraCallback cameraCallback_;
  std::shared_ptr<camera::Camera> camera_;
  std::shared_ptr<SceneRenderer> reference_;
  std::shared_ptr<IClock<float>> clock_;
  RenderablePtr overlay_;
  render::PrepareInfo prepared_;
  std::shared_ptr<render::CameraContext> cameraContext_;
  // Kept from frame to frame so that a frame allocates nothing (the view
  // region of prepared_ is refilled while nobody else holds it).
  render::irenderable::RInfo drawInfo_;
};

}  // namespace scene
