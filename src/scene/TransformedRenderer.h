#pragma once

// A wrapper that places its child in another frame: a 4x4 transform T
// carries child coordinates to the parent's (p' = T p). The child is drawn
// through a clone of the frame's camera whose model transform includes T,
// gets the view and clip regions carried into its frame, reports its bounds
// carried by T, and is picked with the request carried into its frame and
// the hits carried back.

#include "render/PickRequest.h"
#include "scene/PickTransforms.h"
#include "scene/RenderWrapper.h"

#include <memory>
#include <optional>
#include <unordered_map>

namespace scene {

class TransformedRenderer : public RenderWrapper,
                            public render::picking::IPickable<render::picking::ScenePickTraits> {
 public:
  using Region = render::irenderable::Region;

  explicit TransformedRenderer(std::shared_ptr<gl::IRenderable> child);
  ~TransformedRenderer() override;

  // T and its inverse as the caller gives them; a null for either removes
  // the transform. The T held already (whatever the inverse) changes
  // nothing; so does removing when there is none. A change drops the cached
  // bounds and is announced with kind 1. A singular T is refused: false,
  // nothing changes.
  bool setTransform(const MatrixD* t, const MatrixD* inverse);
  bool hasTransform() const { return hasTransform_; }
  const MatrixD& transform() const { return t_; }
  const MatrixD& inverseTransform() const { return inverse_; }
  const MatrixD& normalMatrix() const { return normal_; }
  const MatrixD& planeMatrix() const { return plane_; }

  // The child's regions carried into its frame, kept for the drawing of the
  // same frame. A clip list shorter than the cull list raises
  // std::out_of_range.
  bool prepare(const render::PrepareInfo& info) override;
  // Draws the child through a clone of the frame's camera with T added to
  // its model transform (with GL_NORMALIZE on, the enable bits pushed),
  // unless T is the identity. The renderer must be held by a shared pointer
  // (std::bad_weak_ptr otherwise).
  void render(const render::irenderable::RInfo& info) override;

  themath::BoundingBox3<double> getBounds() const override;
  // The child's bounds carried by T, cached until T changes or the child
  // announces a change of content or visibility.
  void growBounds(themath::BoundingBox3<double>& box) const override;

  using RenderWrapper::modified;
  void modified(Modifiable* source, uint32_t kind) override { onChildModified(source, kind); }
  void onChildModified(Modifiable* source, uint32_t kind);

  void pick(const render::picking::PickRequest& request) override;

 private:
  std::shared_ptr<Region> carried(const std::shared_ptr<Region>& region) const;

  bool hasTransform_ = false;
  MatrixD t_ = themath::identity4x4<double>();
  MatrixD normal_ = themath::identity4x4<double>();
  MatrixD inverse_ = themath::identity4x4<double>();
  MatrixD plane_ = themath::identity4x4<double>();
  mutable std::optional<themath::BoundingBox3<double>> cachedBounds_;
  std::unordered_map<std::shared_ptr<Region>, std::shared_ptr<Region>> hullMap_;
};

}  // namespace scene
