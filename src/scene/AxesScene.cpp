/*
 * Paints a small unit cube that turns with another camera. Each bind draws a flat square in a 2D
 * overlay, then the axes and cube edges through the axes camera, then the three letters, so each
 * layer lies over the one before. The setters store or forward a value and touch no GL state, so a
 * new colour shows at the next bind.
 */
#include "scene/AxesScene.h"

#include "camera/AxesCamera.h"
#include "camera/CameraBinding.h"
#include "gl/GLStateScopes.h"
#include "panel/Overlay2D.h"
#include "primitives/TextRenderer.h"
#include "render/CameraContext.h"
#include "render/RenderInfo.h"

#include <GL/gl.h>

#include <cmath>

namespace scene {

namespace {

using V = std::array<float, 3>;

void vertex(const V& v) {
  glVertex3f(v[0], v[1], v[2]);
}

// Shifts each channel and folds a negative result back, so the tint stands out from both white and
// black: with a step of 0.25, 1.0 becomes 0.75 and 0.0 becomes 0.25.
Rgba shifted(const Rgba& c, float by, float alpha) {
  return {std::fabs(c[0] - by), std::fabs(c[1] - by), std::fabs(c[2] - by), alpha};
}

}  // namespace

AxesScene::AxesScene(std::shared_ptr<camera::Camera> mainCamera)
    : axesCamera_(std::make_shared<camera::AxesCamera>(std::move(mainCamera))),
      cameraContext_(std::make_shared<render::CameraContext>()),
      labels_(std::make_shared<primitives::TextRenderer>()) {
  // The axes camera takes its first orientation before its center moves to
  // the middle of the unit cube, so it would look at the cube from beside
  // it until the main camera next changes: orient it about its center now.
  axesCamera_->reorient();
  axesCamera_->addListener(this);
  labels_->addListener(this);
  labels_->setCamera(axesCamera_);
  labels_->setColor({0.0f, 0.0f, 0.0f, 1.0f});
  labels_->setFont(primdata::RenderFont{u"", 10.0f, 0, 0});
}

AxesScene::~AxesScene() {
  // axesCamera() hands out shared ownership, so the camera may outlive this scene and must not
  // keep a pointer to it.
  axesCamera_->removeListener(this);
  labels_->removeListener(this);
}

void AxesScene::setBounds(gl::RenderSurface* surface, const IntRect& bounds) {
  axesCamera_->setViewport(bounds);
  ARenderComponent::setBounds(surface, bounds);
}

// Sends no notice of its own: listeners hear of the new camera only through what the axes camera
// announces.
HearingCheck AxesScene::setCamera(std::shared_ptr<camera::Camera> mainCamera) {
  return axesCamera_->follow(std::move(mainCamera));
}

void AxesScene::setFontName(std::string_view utf8) {
  labels_->setFontName(utf8);
}

const Rgba& AxesScene::labelColor() const {
  return labels_->color();
}

void AxesScene::setLabelColor(const Rgba& color) {
  labels_->setColor(color);
  modified(0);
}

void AxesScene::setBackgroundColor(const Rgba& color) {
  background_ = color;
  modified(0);
}

void AxesScene::setAxisColor(const Rgba& color) {
  axis_ = color;
  modified(0);
}

void AxesScene::setBoxColor(const Rgba& color) {
  box_ = color;
  modified(0);
}

void AxesScene::drawBackground(gl::RenderSurface* surface) const {
  panel::Camera2D unitSquare(0.0, 0.0, 1.0, 1.0, -1.0, 1.0);
  panel::Overlay2DScope overlay;
  panel::beginOverlay2D(overlay, &unitSquare, surface);
  {
    gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT, 0);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glFrontFace(GL_CCW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The left corners take the shade and the right ones the plain colour, so white runs from 0.75
    // grey up to 1.0.
    const Rgba shade = shifted(background_, 0.25f, background_[3]);
    glBegin(GL_QUADS);
    glColor4fv(shade.data());
    glVertex2f(0, 0);
    glColor4fv(background_.data());
    glVertex2f(1, 0);
    glVertex2f(1, 1);
    glColor4fv(shade.data());
    glVertex2f(0, 1);
    glEnd();
    glDisable(GL_BLEND);
    glLineWidth(2);
    // With blending off the border is solid; around a white square it is |1 - 0.5| = 0.5 grey.
    const Rgba border = shifted(background_, 0.5f, 1.0f);
    glColor3fv(border.data());
    glBegin(GL_LINE_LOOP);
    glVertex2f(0, 0);
    glVertex2f(1, 0);
    glVertex2f(1, 1);
    glVertex2f(0, 1);
    glEnd();
  }
  panel::endOverlay2D(overlay);
}

void AxesScene::drawAxes() const {
  gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT, 0);
  glEnable(GL_DEPTH_TEST);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  // The crossed triangles are open shapes seen from both sides, so neither side may be culled.
  glDisable(GL_CULL_FACE);
  glLineWidth(1);
  glColor4fv(axis_.data());
  glBegin(GL_LINES);
  for (const V& tip : {V{1, 0, 0}, V{0, 1, 0}, V{0, 0, 1}}) {
    vertex({0, 0, 0});
    vertex(tip);
  }
  glEnd();
  // Each arrowhead: two crossed triangles from the tip to 0.8 along the
  // axis, and the square that closes them there.
  struct Head {
    V tip;
    V a0, a1, b0, b1;  // the two triangles' base corners
  };
  constexpr float w = 0.05f;
  constexpr float at = 0.8f;
  const Head heads[3] = {
      {{1, 0, 0}, {at, w, 0}, {at, -w, 0}, {at, 0, w}, {at, 0, -w}},
      {{0, 1, 0}, {0, at, w}, {0, at, -w}, {w, at, 0}, {-w, at, 0}},
      {{0, 0, 1}, {0, w, at}, {0, -w, at}, {w, 0, at}, {-w, 0, at}},
  };
  glBegin(GL_TRIANGLES);
  for (const Head& h : heads) {
    vertex(h.tip);
    vertex(h.a0);
    vertex(h.a1);
    vertex(h.tip);
    vertex(h.b0);
    vertex(h.b1);
  }
  glEnd();
  glBegin(GL_QUADS);
  for (const Head& h : heads) {
    // The corners alternate between the two triangles to go around the square; a0, a1, b0, b1
    // would cross over itself.
    vertex(h.a0);
    vertex(h.b0);
    vertex(h.a1);
    vertex(h.b1);
  }
  glEnd();
  glColor4fv(box_.data());
  // Nine of the cube's twelve edges; the three at the origin are the axes drawn above.
  const V edges[9][2] = {{{1, 1, 1}, {1, 1, 0}}, {{1, 1, 1}, {0, 1, 1}}, {{1, 1, 1}, {1, 0, 1}},
                         {{1, 1, 0}, {1, 0, 0}}, {{1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 1}},
                         {{0, 0, 1}, {1, 0, 1}}, {{0, 1, 1}, {0, 1, 0}}, {{1, 0, 1}, {1, 0, 0}}};
  glBegin(GL_LINES);
  for (const auto& edge : edges) {
    vertex(edge[0]);
    vertex(edge[1]);
  }
  glEnd();
}

bool AxesScene::bind(gl::RenderSurface* surface) {
  gl::IBindable::bind(surface);
  drawBackground(surface);
  render::irenderable::RInfo info;
  info.surface = surface;
  info.camera = axesCamera_;
  info.cameraContext = cameraContext_;
  // Declared outside the condition so that the camera's frame lasts until bind returns, past the
  // labels and the detach. Without a surface no frame is begun.
  camera::Camera::FrameScope frame;
  if (surface) frame = axesCamera_->begin(*surface);
  cameraContext_->setCamera(axesCamera_.get(), camera::contextMatrices(*axesCamera_));
  drawAxes();
  info.pass = render::irenderable::TranslucentPass;
  labels_->begin(info);
  labels_->setPenPosition({1.1, 0, 0});
  labels_->drawString(u"X");
  labels_->setPenPosition({0, 1.1, 0});
  labels_->drawString(u"Y");
  labels_->setPenPosition({0, 0, 1.1});
  labels_->drawString(u"Z");
  labels_->end();
  // The context was given a plain pointer to the camera, so it lets go of it before bind ends.
  cameraContext_->detachCamera();
  return true;
}

}  // namespace scene
