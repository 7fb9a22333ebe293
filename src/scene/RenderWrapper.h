#pragma once

// A renderable that wraps one child and passes every operation on to it:
// viewport, time, preparation, drawing, visibility, bounds and geometry. It
// listens to the child and announces each of the child's changes as its own,
// with the same kind.

#include "gl/IRenderable.h"
#include "render/IObject3DContainer.h"

#include <memory>

namespace scene {

class RenderWrapper : public gl::IRenderable, public render::IObject3DContainer {
 public:
  // A wrapper needs a child: a null one raises std::invalid_argument, and so
  // does one that would make the wrapper hear through a chain deeper than
  // links may go (core/notify/HearsChanges.h).
  explicit RenderWrapper(std::shared_ptr<gl::IRenderable> child);
  ~RenderWrapper() override;
  RenderWrapper(const RenderWrapper&) = delete;
  RenderWrapper& operator=(const RenderWrapper&) = delete;

  const std::shared_ptr<gl::IRenderable>& child() const { return child_; }

  void setViewport(gl::RenderSurface* surface, const IntRect& viewport) override;
  void setTime(float time) override;
  bool prepare(const render::PrepareInfo& info) override;
  void render(const render::irenderable::RInfo& info) override;

  bool isVisible() const override;
  void setVisible(bool visible) override;
  themath::BoundingBox3<double> getBounds() const override;
  void growBounds(themath::BoundingBox3<double>& box) const override;
  void collectFaces(std::vector<themath::PolyFace3<double>>& faces) const override;
  void collectSegments(std::vector<themath::Segment3<double>>& segments) const override;
  void collectPoints(std::vector<themath::Scalar3<double>>& points) const override;

  // Visits the child.
  bool forEachObject(Visitor visitor) override;

 private:
  std::shared_ptr<gl::IRenderable> child_;
};

}  // namespace scene
