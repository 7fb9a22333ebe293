#pragma once

// The scene that shows the model. It holds two kinds of content:
// - scene objects, whose primitives and strings it draws itself: each
//   object's primitives are split into drawables by attribute set and filed
//   in one primitive tree (its strings in one string tree), so that a frame
//   draws each attribute group once for the whole scene;
// - renderables, which draw themselves: the scene hands them prepare,
//   render and setTime.
// Both kinds are indexed by float boxes in R-trees, for culling against the
// frame's regions and for picking. A renderable whose bounds are empty is
// never culled. Changes of renderables are collected and applied at the next
// walk; changes of objects refile the object at once.
//
// Threads: every call, frame and notification on the caller's thread.

#include "core/notify/HearsChanges.h"
#include "primitives/PrimitiveBuffer.h"
#include "primitives/RenderStringTree.h"
#include "render/IObject3DContainer.h"
#include "render/ISceneObject.h"
#include "render/PickRequest.h"
#include "render/RenderInfo.h"
#include "render/SceneRenderProps.h"
#include "scene/Scene.h"
#include "themath/BoundingBox3.h"
#include "themath/ConvexHull3.h"
#include "themath/RTree.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace primitives {
class PrimitiveTree;
}  // namespace primitives

namespace scene {

// The options the scene reads from its render properties.
namespace modelprops {
using render::SceneRenderProps;
// Triangle hits are dropped and the other kinds folded (2 and 4 to 0, 5 to
// 1): the scene is shown as wires.
inline const SceneRenderProps::Prop<bool> FoldPickKinds{6, false};
inline const SceneRenderProps::Prop<bool> DepthTest{8, true};
inline const SceneRenderProps::Prop<bool> DepthWrite{9, true};
}  // namespace modelprops

class ModelScene : public Scene,
                   public render::picking::IPickable<render::picking::ScenePickTraits>,
                   public render::IObject3DContainer {
 public:
  using RenderablePtr = std::shared_ptr<gl::IRenderable>;
  using ObjectPtr = std::shared_ptr<render::ISceneObject>;
  using BoxF = themath::BoundingBox3<float>;
  using BoxD = themath::BoundingBox3<double>;

  // The tolerance of culling and volume picks: a box touching a region face
  // within it is kept, as a point on the face is contained.
  static constexpr float kRegionTolerance = 1e-4f;

  ModelScene();
  ~ModelScene() override;

  // Each list element once; content held already is skipped without a
  // notice. Each change is notified (1 for added renderables and for
  // objects, 0 for removed renderables). A list that checkHearing refuses is
  // refused whole, nothing added: one with an element that hears the scene's
  // changes (the scene itself, or one that holds it: a model scene's own
  // chain of wrappers, another scene that shows this one, a label anchored
  // to it), whose every change would come back to the scene without end and
  // which the scene would hold, or one that would make a chain of links too
  // deep.
  HearingCheck addRenderables(const std::vector<RenderablePtr>& list);
  void removeRenderables(const std::vector<RenderablePtr>& list);
  HearingCheck addObjects(const std::vector<ObjectPtr>& list);
  void removeObjects(const std::vector<ObjectPtr>& list);
  // Removes everything; notifies 1 twice, also when empty.
  void clear();
  void setUseGpuBuffers(bool use);
  void setRenderProps(std::shared_ptr<render::SceneRenderProps> props);
  const std::shared_ptr<render::SceneRenderProps>& renderProps() const { return renderProps_; }

  // Grows box by the cached bounds of the visible objects and of the
  // visible bounded renderables.
  BoxD& growBounds(BoxD& box, bool withObjects, bool withRenderables);
  void growBounds(BoxD& box) const override;

  bool forEachObject(Visitor visitor) override;
  void setTime(float time) override;
  void setViewport(gl::RenderSurface* surface, const IntRect& viewport) override;

  // Binds, prepares both trees, culls the bounded renderables against each
  // cull region and prepares each once with the regions it can appear in.
  bool prepare(const render::PrepareInfo& info) override;
  // Draws the trees, then the renderables kept for info.regionIndex, then
  // the unbounded ones. A region index without a list of the last prepare
  // draws no bounded renderable.
  void render(const render::irenderable::RInfo& info) override;
  void pick(const render::picking::PickRequest& request) override;

  void modified(Modifiable* source, uint32_t flags) override;
  using Scene::modified;

  // Introspection for tests and the bindings.
  std::size_t objectCount() const { return objects_.size(); }
  std::size_t pendingCount() const { return pending_.size(); }
  std::size_t boundedCount() const { return bounded_.size(); }
  std::size_t unboundedCount() const { return unbounded_.size(); }
  const std::vector<std::vector<gl::IRenderable*>>& regionRenderables() const {
    return regionRenderables_;
  }
  primitives::PrimitiveTree& primitiveTree() { return *primitiveTree_; }
  primitives::RenderStringTree& stringTree() { return *stringTree_; }

 private:
  // One held object: its drawables and the box it is filed under.
  struct Drawable {
    ObjectPtr object;
    std::vector<std::unique_ptr<primitives::DrawablePrim>> prims;
    std::vector<std::unique_ptr<primitives::DrawableRenderString>> strings;
    std::optional<BoxF> filedBox;
  };
  using Set = std::unordered_map<gl::IRenderable*, RenderablePtr>;
  // A cull region in floats, converted again only when its planes change.
  struct FloatRegion {
    std::vector<themath::HullPlane<double>> source;
    bool present = false;
    themath::ConvexHull3<float> region;
  };
  // The record a renderable prepared with several regions gets, kept with
  // its lists for the next frame.
  struct OwnPrepare {
    gl::IRenderable* renderable = nullptr;
    std::uint64_t frame = 0;
    render::PrepareInfo info;
  };

  void updateRenderables();
  bool setRenderableBox(gl::IRenderable* r, const BoxF& box);
  bool removeRenderableBox(gl::IRenderable* r);
  void buildDrawables(Drawable& drawable);
  void rebuildDrawable(Drawable& drawable);
  void withdrawDrawable(Drawable& drawable);
  void forgetDrawn(gl::IRenderable* r);
  const themath::ConvexHull3<float>& floatRegion(std::size_t index,
                                                 const render::irenderable::Region* cull);
  // The renderable's record of this frame, made from the frame's record at
  // its first region.
  OwnPrepare& ownPrepare(gl::IRenderable* r, const render::PrepareInfo& frame);
  template <class Test>
  void searchPick(const render::picking::PickRequest& q, Test& test);

  std::unordered_map<render::ISceneObject*, std::unique_ptr<Drawable>> objects_;
  themath::RTree<Drawable*, float> objectTree_;
  std::unique_ptr<primitives::PrimitiveTree> primitiveTree_;
  std::unique_ptr<primitives::RenderStringTree> stringTree_;
  // The renderables kept per region by the last prepare; a removed
  // renderable leaves these lists and the counters at once.
  std::vector<std::vector<gl::IRenderable*>> regionRenderables_;
  std::unordered_map<gl::IRenderable*, std::uint64_t> drawCounters_;
  // Kept between frames, so that a frame after the first allocates nothing
  // while the content and the regions stay as they were.
  std::vector<FloatRegion> floatRegions_;
  std::unordered_map<gl::IRenderable*, std::size_t> prepareSlots_;
  std::vector<OwnPrepare> ownPrepares_;
  std::vector<std::size_t> freeSlots_;
  // The records of this frame, in the order their renderables were met.
  std::vector<std::size_t> preparedOrder_;
  std::uint64_t prepareFrame_ = 0;
  std::shared_ptr<render::SceneRenderProps> renderProps_;
  std::optional<BoxD> objectBounds_;
  std::optional<BoxD> renderableBounds_;
  Set pending_;
  Set bounded_;
  Set unbounded_;
  themath::RTree<gl::IRenderable*, float> renderableTree_;
  std::unordered_map<gl::IRenderable*, BoxF> renderableBoxes_;
};

}  // namespace scene
