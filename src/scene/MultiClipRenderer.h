#pragma once

// A wrapper that shows its child only inside a list of convex clip regions,
// each with a 4x4 transform T of its own: the child is drawn once per region,
// clipped to it and moved by T (child points go to the renderer's frame by
// T), so that a model can be cut into pieces and the pieces shown apart.
// Picks reach the child only through the regions.
//
// Regions with the identity transform that touch are joined where their
// union is one convex region, so that a model cut into touching boxes is
// drawn in as few copies as possible. Each frame, prepare intersects every
// copy's region with the view (copies outside it are left out), orders the
// copies back to front by planes separating their visible parts, and hands
// the child one cull region and one clip region per copy; render then draws
// the child once per copy with that copy's GL clip planes and camera.

#include "render/PickRequest.h"
#include "scene/PickTransforms.h"
#include "scene/RenderWrapper.h"
#include "themath/RegionSeparation.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace scene {

// One clipped copy of the child.
struct ClipDrawRecord {
  // The clip region in the child's own frame.
  RegionD region;
  // What the child culls the copy against: the region, narrowed by prepare
  // to the part the camera sees.
  std::shared_ptr<RegionD> cullRegion;
  // Child points go to the renderer's frame by transform, planes by
  // planeTransform (the transpose of the inverse); back by inverse and
  // inversePlaneTransform (the transpose of transform).
  MatrixD transform = themath::identity4x4<double>();
  MatrixD inverse = themath::identity4x4<double>();
  MatrixD planeTransform = themath::identity4x4<double>();
  MatrixD inversePlaneTransform = themath::identity4x4<double>();
  // Names the copy's camera context across frames.
  std::shared_ptr<IObject> key = std::make_shared<IObject>();
};

class MultiClipRenderer : public RenderWrapper,
                          public render::picking::IPickable<render::picking::ScenePickTraits> {
 public:
  explicit MultiClipRenderer(std::shared_ptr<gl::IRenderable> child);
  ~MultiClipRenderer() override;

  // Adds the region with its transform, or gives a region already present
  // (the same planes in the same order, exactly) the new transform. False,
  // with nothing changed and nothing announced, when the region is present
  // with that transform already or the transform is singular. A change is
  // announced with kind 1.
  bool setClipRegion(const RegionD& region, const MatrixD& transform);
  // Removes the region given with exactly the same planes in the same
  // order; false when there is none.
  bool removeClipRegion(const RegionD& region);
  // Removes every region: the child is drawn unclipped again.
  void clearClipRegions();

  const std::vector<RegionD>& regions() const { return regions_; }
  const std::vector<MatrixD>& transforms() const { return transforms_; }
  // The copies the regions make (rebuilt first when a region changed). A
  // region without planes anywhere in the list turns clipping off: no
  // records. Empty regions keep a record that nothing draws.
  const std::vector<ClipDrawRecord>& records() const;
  // The copies of the last prepare, in drawing order.
  const std::vector<ClipDrawRecord>& activeRecords() const { return activeRecords_; }

  bool prepare(const render::PrepareInfo& info) override;
  // Draws the child once per active copy. A moved copy needs the renderer
  // to be held by a shared pointer (std::bad_weak_ptr otherwise).
  void render(const render::irenderable::RInfo& info) override;
  void pick(const render::picking::PickRequest& request) override;

  // The empty box grown by growBounds (not the child's box).
  themath::BoundingBox3<double> getBounds() const override;
  // The corners of the copies' regions clipped to the child's box and
  // carried by their transforms; the child's box when nothing clips.
  // Cached until a region changes or the child announces a change of
  // content or visibility.
  void growBounds(themath::BoundingBox3<double>& box) const override;

  using RenderWrapper::modified;
  void modified(Modifiable* source, uint32_t kind) override;

 private:
  // What the back-to-front order of the copies rests on, kept across
  // frames until a region changes.
  struct OrderCache {
    // Per record: the part of its region in the child's box, in the
    // renderer's frame.
    std::vector<RegionD> visibleHulls;
    // Per pair of record indices (smaller, larger).
    std::unordered_map<uint64_t, themath::Separation> separatingPlanes;
    themath::BoundingBox3<double> childBox;
  };

  // What the last prepare made its copies from: a frame over the same
  // records, child box, view and eye hands the child the same copies again
  // and allocates nothing.
  struct LastFrame {
    bool valid = false;
    uint64_t generation = 0;
    bool hadView = false;
    std::vector<themath::HullPlane<double>> view;
    bool hadEye = false;
    std::array<double, 3> eye{};
  };

  std::ptrdiff_t findRegion(const RegionD& region) const;
  void invalidate();
  void rebuildRecords() const;
  // True when the visible parts changed (the child's box did).
  bool updateVisibleHulls();
  bool sameFrame(const render::PrepareInfo& info, const std::optional<std::array<double, 3>>& eye,
                 bool hullsChanged) const;
  void remember(const render::PrepareInfo& info, const std::optional<std::array<double, 3>>& eye);
  // Works out the copies of a frame into activeRecords_ and the child's
  // region lists.
  void makeCopies(const render::PrepareInfo& info, const std::optional<std::array<double, 3>>& eye);
  // Whether the copy made from record a goes before the one made from
  // record b for an eye at the given point of the renderer's frame.
  bool drawnBefore(std::size_t a, std::size_t b, const std::array<double, 3>& eye);

  std::vector<RegionD> regions_;
  std::vector<MatrixD> transforms_;
  mutable std::vector<ClipDrawRecord> records_;
  mutable bool recordsDirty_ = true;
  mutable std::optional<themath::BoundingBox3<double>> cachedBounds_;
  std::vector<ClipDrawRecord> activeRecords_;
  // Names the camera context of the one unclipped copy. Not the renderer itself: the copy is
  // kept in activeRecords_, and a renderer holding itself would never be destroyed.
  std::shared_ptr<IObject> throughKey_ = std::make_shared<IObject>();
  std::unique_ptr<OrderCache> orderCache_;
  // Counts the changes of the records, so that a frame knows its records
  // are those of the last.
  uint64_t recordsGeneration_ = 0;
  LastFrame last_;
  // Kept for the next frame: the copies of a frame and their order, and
  // the region lists handed to the child (made anew only while the child
  // still holds the last ones).
  std::vector<ClipDrawRecord> copies_;
  std::vector<std::size_t> sources_;
  std::vector<std::size_t> order_;
  std::shared_ptr<std::vector<std::shared_ptr<RegionD>>> childCulls_;
  std::shared_ptr<std::vector<std::shared_ptr<RegionD>>> childClips_;
};

}  // namespace scene
