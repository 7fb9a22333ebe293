/*
 * Stands in for a single renderable by forwarding calls to it and keeping no drawing state of its
 * own. The constructor links the wrapper as a listener of the child and the destructor undoes that
 * link; in between, the child pointer is neither null nor replaced, so the forwarding methods use
 * it untested.
 */
#include "scene/RenderWrapper.h"

#include <stdexcept>

#include "core/notify/HearsChanges.h"

namespace scene {

RenderWrapper::RenderWrapper(std::shared_ptr<gl::IRenderable> child) : child_(std::move(child)) {
  if (!child_) throw std::invalid_argument("RenderWrapper: no child");
  // A new wrapper closes no ring, but its child may head a chain as deep as
  // links may go.
  if (!hearInstead(*this, nullptr, child_.get())) {
    // The destructor does not run for a constructor that throws, so a refused link must leave
    // nothing to undo.
    throw std::invalid_argument("RenderWrapper: the child hears through too deep a chain of links");
  }
}

RenderWrapper::~RenderWrapper() {
  // The child is shared and may outlive the wrapper, so it must not keep a pointer to it.
  child_->removeListener(this);
}

void RenderWrapper::setViewport(gl::RenderSurface* surface, const IntRect& viewport) {
  child_->setViewport(surface, viewport);
}

void RenderWrapper::setTime(float time) {
  child_->setTime(time);
}

bool RenderWrapper::prepare(const render::PrepareInfo& info) {
  return child_->prepare(info);
}

void RenderWrapper::render(const render::irenderable::RInfo& info) {
  child_->render(info);
}

bool RenderWrapper::isVisible() const {
  return child_->isVisible();
}

void RenderWrapper::setVisible(bool visible) {
  child_->setVisible(visible);
}

themath::BoundingBox3<double> RenderWrapper::getBounds() const {
  return child_->getBounds();
}

void RenderWrapper::growBounds(themath::BoundingBox3<double>& box) const {
  child_->growBounds(box);
}

void RenderWrapper::collectFaces(std::vector<themath::PolyFace3<double>>& faces) const {
  child_->collectFaces(faces);
}

void RenderWrapper::collectSegments(std::vector<themath::Segment3<double>>& segments) const {
  child_->collectSegments(segments);
}

void RenderWrapper::collectPoints(std::vector<themath::Scalar3<double>>& points) const {
  child_->collectPoints(points);
}

bool RenderWrapper::forEachObject(Visitor visitor) {
  if (!visitor) throw std::bad_function_call();
  // The visitor's own answer is returned unchanged.
  return visitor(child_);
}

}  // namespace scene
