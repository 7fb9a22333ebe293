/*
 * Holds renderables and scene objects, indexes them by bounding box, and passes prepare, render
 * and pick on to what the box searches find. Renderables wait in pending_ until updateRenderables
 * files them as bounded, in a box tree, or unbounded, outside any culling; a change notice puts
 * them back into pending_. Objects are not drawn directly: their primitives and labels are grouped
 * by attribute set into drawables that primitiveTree_ and stringTree_ draw. A prepare has to
 * precede the render that uses it, because it fills the per-region lists that render walks.
 */
#include "scene/ModelScene.h"

#include <GL/gl.h>

#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "core/notify/HearsChanges.h"
#include "gl/GLStateScopes.h"
#include "primdata/IPrimitiveSource.h"
#include "primdata/TextSource.h"
#include "primitives/PrimitiveTree.h"
#include "scene/PickTransforms.h"
#include "shading/LightModel.h"
#include "themath/HullBoxTest.h"

namespace scene {

namespace {

using render::picking::GeomType;
using render::picking::PickRequest;
using Pickable = render::picking::IPickable<render::picking::ScenePickTraits>;

// Each bound rounds to the nearest float, so a change below float resolution leaves the box equal
// to the stored one: 16777216.5 becomes 16777216, and updateRenderables then sees no move.
themath::BoundingBox3<float> toFloatBox(const themath::BoundingBox3<double>& b) {
  return {float(b.minX), float(b.minY), float(b.minZ), float(b.maxX), float(b.maxY), float(b.maxZ)};
}

// 2 and 4 become 0, 5 becomes 1; the others pass unchanged.
GeomType foldKind(GeomType kind) {
  switch (int(kind)) {
    case 2:
    case 4:
      return GeomType(0);
    case 5:
      return GeomType(1);
    default:
      return kind;
  }
}

// The request with triangle hits dropped and the other kinds folded; the
// wrappers call the caller's callables.
PickRequest foldedRequest(const PickRequest& request) {
  PickRequest q = request;
  // The caller's callables are copied into the wrappers, so the result does not refer back to the
  // request it was made from.
  auto kindFilter = request.kindFilter;
  q.kindFilter = [kindFilter](GeomType kind) {
    if (kind == render::picking::Triangle) return false;
    // An empty filter accepts the kind. A filter that is set sees the kind before folding, while
    // the hit callback gets it after: kind 5 is filtered as 5 and reported as 1.
    return !kindFilter || kindFilter(kind);
  };
  auto objectKindFilter = request.objectKindFilter;
  q.objectKindFilter = [objectKindFilter](const render::picking::ObjectPtr& object, GeomType kind) {
    if (kind == render::picking::Triangle) return false;
    return !objectKindFilter || objectKindFilter(object, kind);
  };
  auto hit = request.hitCallback;
  q.hitCallback = [hit](const render::picking::ObjectPtr& object,
                        const themath::Scalar3<float>& point,
                        const themath::Matrix4x4<float>* transform, GeomType kind,
                        const themath::Scalar3<float>& normal) {
    hit(object, point, transform, foldKind(kind), normal);
  };
  return q;
}

}  // namespace

ModelScene::ModelScene()
    : primitiveTree_(std::make_unique<primitives::PrimitiveTree>()),
      stringTree_(std::make_unique<primitives::RenderStringTree>()),
      renderProps_(std::make_shared<render::SceneRenderProps>()) {
  // The default properties are linked here as setRenderProps links later ones, so that
  // setRenderProps can unlink them in the same way.
  renderProps_->addListener(this);
  primitiveTree_->initAttributeKeys();
  stringTree_->initAttributeKeys();
}

// Ends each link by which the scene listens: clear covers the renderables and objects, the null
// replacement covers the properties, which are shared and may outlive the scene.
ModelScene::~ModelScene() {
  clear();
  setRenderProps(nullptr);
}

namespace {

// The check of the list's elements as what the scene would hear, within the
// caller's step.
template <class Ptr>
HearingCheck checkHeard(const Modifiable::LinkScope& links, const ModelScene& scene,
                        const std::vector<Ptr>& list) {
  // Null elements are passed to the check as null pointers; the callers skip them later, when they
  // link.
  std::vector<const Modifiable*> heard;
  heard.reserve(list.size());
  for (const Ptr& element : list) heard.push_back(element.get());
  return links.check(scene, heard);
}

}  // namespace

HearingCheck ModelScene::addRenderables(const std::vector<RenderablePtr>& list) {
  // Adding makes the scene a listener of each renderable: the whole list is
  // checked first, and linked before another thread links what it shows.
  // The notices go after, outside the lock of links.
  std::size_t added = 0;
  {
    const LinkScope links;
    // A refusal returns before anything is linked or stored, so a list is taken as a whole or not
    // at all.
    if (const HearingCheck check = checkHeard(links, *this, list); !check) return check;
    for (const RenderablePtr& r : list) {
      if (!r) continue;
      gl::IRenderable* key = r.get();
      // Since the loop fills pending_ as it goes, this also drops a renderable that occurs twice
      // in the list.
      if (pending_.count(key) || bounded_.count(key) || unbounded_.count(key)) continue;
      links.hear(*this, *r);
      pending_.emplace(key, r);
      renderableBounds_.reset();
      ++added;
    }
  }
  // One notice goes out for each renderable really added: a list of five with two already held
  // gives three.
  for (std::size_t i = 0; i < added; ++i) Modifiable::modified(1);
  return {};
}

// Removes a renderable from what prepare and render keep between frames: the region lists, its
// draw counter and its prepare record.
void ModelScene::forgetDrawn(gl::IRenderable* r) {
  for (std::vector<gl::IRenderable*>& region : regionRenderables_) {
    std::erase(region, r);
  }
  drawCounters_.erase(r);
  const auto slot = prepareSlots_.find(r);
  if (slot != prepareSlots_.end()) {
    // The record stays as it is (a prepare under way may be reading it)
    // until the slot serves another renderable.
    OwnPrepare& own = ownPrepares_[slot->second];
    // The null renderable makes the loop in prepare pass over this record, even when its slot is
    // already queued in preparedOrder_.
    own.renderable = nullptr;
    own.frame = 0;
    freeSlots_.push_back(slot->second);
    prepareSlots_.erase(slot);
  }
}

void ModelScene::removeRenderables(const std::vector<RenderablePtr>& list) {
  for (const RenderablePtr& r : list) {
    if (!r) continue;
    gl::IRenderable* key = r.get();
    // Both erasures must run: a renderable that announced a change is in pending_ and still in
    // bounded_ or unbounded_. It is never in both of the latter, so the second erase of the next
    // line may be skipped once the first succeeds.
    const bool wasPending = pending_.erase(key) != 0;
    const bool wasIndexed = bounded_.erase(key) != 0 || unbounded_.erase(key) != 0;
    if (!wasPending && !wasIndexed) continue;
    removeRenderableBox(key);
    // The per-region lists of the last prepare must not keep it: a render
    // without a new prepare would reach a renderable that may be gone.
    forgetDrawn(key);
    r->removeListener(this);
    renderableBounds_.reset();
    Modifiable::modified(0);
  }
}

HearingCheck ModelScene::addObjects(const std::vector<ObjectPtr>& list) {
  // Checked and linked as one step for other threads; what follows each link
  // (the drawable's build, the notice) runs outside the lock.
  std::vector<ObjectPtr> linked;
  {
    const LinkScope links;
    if (const HearingCheck check = checkHeard(links, *this, list); !check) return check;
    std::unordered_set<const render::ISceneObject*> seen;
    for (const ObjectPtr& object : list) {
      // objects_ is filled only after the lock is released, so duplicates within the list have to
      // be caught by a set of their own.
      if (!object || objects_.count(object.get()) || !seen.insert(object.get()).second) continue;
      links.hear(*this, *object);
      linked.push_back(object);
    }
  }
  for (const ObjectPtr& object : linked) {
    auto drawable = std::make_unique<Drawable>();
    drawable->object = object;
    Drawable& d = *drawable;
    // The map owns the drawable through a unique_ptr, so its address stays fixed while the map
    // grows; objectTree_ files that address.
    objects_.emplace(object.get(), std::move(drawable));
    rebuildDrawable(d);
    objectBounds_.reset();
    Modifiable::modified(1);
  }
  return {};
}

void ModelScene::removeObjects(const std::vector<ObjectPtr>& list) {
  for (const ObjectPtr& object : list) {
    if (!object) continue;
    const auto it = objects_.find(object.get());
    if (it == objects_.end()) continue;
    // Must come before the erase below, which destroys the drawable whose address the trees still
    // hold.
    withdrawDrawable(*it->second);
    object->removeListener(this);
    objects_.erase(it);
    objectBounds_.reset();
    Modifiable::modified(1);
  }
}

void ModelScene::clear() {
  // Sorts the pending renderables into the two sets first, so that the loops over those sets also
  // unlink the ones that were never filed.
  updateRenderables();
  for (auto& [key, r] : bounded_) {
    removeRenderableBox(key);
    r->removeListener(this);
  }
  bounded_.clear();
  updateRenderables();
  for (auto& [key, r] : unbounded_) r->removeListener(this);
  unbounded_.clear();
  regionRenderables_.clear();
  drawCounters_.clear();
  prepareSlots_.clear();
  ownPrepares_.clear();
  freeSlots_.clear();
  preparedOrder_.clear();
  renderableBounds_.reset();
  // Announces the removal of the renderables while the objects are still held; a second notice
  // follows once these are gone too.
  Modifiable::modified(1);

  for (auto& [key, drawable] : objects_) {
    withdrawDrawable(*drawable);
    drawable->object->removeListener(this);
  }
  objects_.clear();
  primitiveTree_->clear();
  stringTree_->clear();
  objectBounds_.reset();
  Modifiable::modified(1);
}

void ModelScene::setUseGpuBuffers(bool use) {
  primitiveTree_->setUseGpuBuffers(use);
  Modifiable::modified(0);
}

// Null is accepted and leaves the scene without properties: prepare and render then keep those of
// the caller's record. Setting the same pointer again does nothing and sends no notice.
void ModelScene::setRenderProps(std::shared_ptr<render::SceneRenderProps> props) {
  if (props == renderProps_) return;
  if (renderProps_) renderProps_->removeListener(this);
  renderProps_ = std::move(props);
  if (renderProps_) renderProps_->addListener(this);
  Modifiable::modified(0);
}

// Files each pending renderable by its present bounds. A valid box puts it into bounded_ and the
// tree, an invalid one into unbounded_, and it leaves the other set if it was there, so the two
// sets stay disjoint.
void ModelScene::updateRenderables() {
  if (pending_.empty()) return;
  for (auto& [key, r] : pending_) {
    const themath::BoundingBox3<double> box = r->getBounds();
    if (box.isValid()) {
      const BoxF boxF = toFloatBox(box);
      if (unbounded_.erase(key) != 0) {
        bounded_.emplace(key, r);
        setRenderableBox(key, boxF);
      } else if (bounded_.count(key)) {
        const auto stored = renderableBoxes_.find(key);
        // An unchanged box leaves the tree alone, so a renderable that announces only a change of
        // appearance costs no removal and insertion.
        if (stored != renderableBoxes_.end() && !(stored->second == boxF)) {
          renderableTree_.remove(stored->second, key);
          renderableBoxes_.erase(stored);
          setRenderableBox(key, boxF);
        }
      } else {
        bounded_.emplace(key, r);
        setRenderableBox(key, boxF);
      }
    } else {
      if (bounded_.erase(key) != 0) removeRenderableBox(key);
      unbounded_.emplace(key, r);
    }
  }
  pending_.clear();
}

// Files the renderable under the box, replacing an older entry. The box is recorded only when the
// tree accepted it, so renderableBoxes_ mirrors the tree; the recorded box is what a later removal
// has to pass. Returns false when the tree refused the box.
bool ModelScene::setRenderableBox(gl::IRenderable* r, const BoxF& box) {
  const auto stored = renderableBoxes_.find(r);
  if (stored != renderableBoxes_.end()) {
    if (stored->second == box) return true;
    renderableTree_.remove(stored->second, r);
    renderableBoxes_.erase(stored);
  }
  if (!renderableTree_.insert(box, r)) return false;
  renderableBoxes_[r] = box;
  return true;
}

bool ModelScene::removeRenderableBox(gl::IRenderable* r) {
  const auto stored = renderableBoxes_.find(r);
  // Nothing was filed for this renderable, for instance because it is still pending or has no
  // valid bounds.
  if (stored == renderableBoxes_.end()) return false;
  if (!renderableTree_.remove(stored->second, r)) return false;
  renderableBoxes_.erase(stored);
  return true;
}

void ModelScene::buildDrawables(Drawable& drawable) {
  drawable.prims.clear();
  // Only a source of this interface gives primitives; with another one, or none, the drawable gets
  // no prims.
  auto* source = dynamic_cast<primdata::IPrimitiveSource*>(drawable.object->primitiveSource());
  if (source != nullptr) {
    // Groups keyed by the set object itself.
    std::unordered_map<const void*, std::size_t> groups;
    const std::uint64_t n = source->primitiveCount();
    for (std::uint64_t i = 0; i < n; ++i) {
      const primdata::PrimAttrSetRef set = source->attrSet(i);
      // The next free position is offered with the key and kept only when the set is new. For
      // primitives with sets A, B, A, the first prim gets indices 0 and 2 and the second gets 1.
      const auto [pos, added] = groups.emplace(set.get(), drawable.prims.size());
      if (added) {
        drawable.prims.push_back(std::make_unique<primitives::DrawablePrim>());
        drawable.prims.back()->source = source;
      }
      drawable.prims[pos->second]->primitives.push_back(i);
    }
  }
  drawable.strings.clear();
  primdata::ITextSrc* text = drawable.object->textSource();
  if (text != nullptr) {
    std::unordered_map<const void*, std::size_t> groups;
    const std::uint64_t n = text->textCount();
    for (std::uint64_t i = 0; i < n; ++i) {
      const auto set = text->attrSet(i);
      // Labels are grouped as the primitives are; those without a set share the group of the null
      // key.
      const auto [pos, added] = groups.emplace(set.get(), drawable.strings.size());
      if (added) {
        drawable.strings.push_back(std::make_unique<primitives::DrawableRenderString>());
        drawable.strings.back()->source = text;
      }
      drawable.strings[pos->second]->indices.push_back(i);
    }
  }
}

// Expects a drawable that is new or has been withdrawn: a second call without withdrawDrawable
// would file it in objectTree_ twice.
void ModelScene::rebuildDrawable(Drawable& drawable) {
  const BoxF box = toFloatBox(drawable.object->getBounds());
  // The box is kept only if the tree took the entry, so an empty filedBox tells withdrawDrawable
  // that there is nothing to remove.
  if (objectTree_.insert(box, &drawable)) drawable.filedBox = box;
  buildDrawables(drawable);
  for (const auto& prim : drawable.prims) primitiveTree_->add(prim.get());
  for (const auto& string : drawable.strings) stringTree_->add(string.get());
  objectBounds_.reset();
}

void ModelScene::withdrawDrawable(Drawable& drawable) {
  // By the box the entry was filed under: the object's box may have
  // changed since.
  if (drawable.filedBox) {
    objectTree_.remove(*drawable.filedBox, &drawable);
    drawable.filedBox.reset();
  }
  // The two trees were given bare pointers to these items, so they must let go of them before the
  // vectors below destroy them.
  for (const auto& prim : drawable.prims) primitiveTree_->remove(prim.get(), false);
  for (const auto& string : drawable.strings) stringTree_->remove(string.get(), false);
  drawable.prims.clear();
  drawable.strings.clear();
  objectBounds_.reset();
}

void ModelScene::modified(Modifiable* source, uint32_t flags) {
  // The scene's own listeners hear of the change first, before the filing below is brought up to
  // date.
  Modifiable::modified(source, flags);
  if (auto* object = dynamic_cast<render::ISceneObject*>(source)) {
    const auto it = objects_.find(object);
    if (it == objects_.end()) return;
    // The objects announce a change once it is made: the drawables filed
    // before it are withdrawn under what was filed, then built again.
    withdrawDrawable(*it->second);
    rebuildDrawable(*it->second);
    return;
  }
  if (auto* r = dynamic_cast<gl::IRenderable*>(source)) {
    RenderablePtr held;
    for (const Set* set : {&pending_, &bounded_, &unbounded_}) {
      const auto it = set->find(r);
      if (it != set->end()) {
        held = it->second;
        break;
      }
    }
    if (!held) return;
    // The renderable stays in its present set and keeps its old box until the next
    // updateRenderables compares the two. One that is already pending is not entered again.
    pending_.emplace(r, std::move(held));
    renderableBounds_.reset();
  }
}

ModelScene::BoxD& ModelScene::growBounds(BoxD& box, bool withObjects, bool withRenderables) {
  if (withRenderables) {
    // The cache is empty after content was added, removed or changed, and is refilled here on
    // demand. Hidden items do not count, and unbounded renderables have no box to contribute.
    if (!renderableBounds_) {
      updateRenderables();
      BoxD bounds;
      for (const auto& [key, r] : bounded_) {
        if (r->isVisible()) r->growBounds(bounds);
      }
      renderableBounds_ = bounds;
    }
    box.expandBox(*renderableBounds_);
  }
  if (withObjects) {
    if (!objectBounds_) {
      BoxD bounds;
      for (const auto& [key, d] : objects_) {
        if (d->object->isVisible()) d->object->growBounds(bounds);
      }
      objectBounds_ = bounds;
    }
    box.expandBox(*objectBounds_);
  }
  return box;
}

void ModelScene::growBounds(BoxD& box) const {
  // The caches and the pending renderables are brought up to date: the
  // bounds they give are those of the content held.
  const_cast<ModelScene*>(this)->growBounds(box, true, true);
}

bool ModelScene::forEachObject(Visitor visitor) {
  // An empty visitor throws even when the scene holds nothing. Otherwise the first false from the
  // visitor ends the walk and is returned.
  if (!visitor) throw std::bad_function_call();
  for (const auto& [key, d] : objects_) {
    if (!visitor(d->object)) return false;
  }
  for (const Set* set : {&pending_, &bounded_, &unbounded_}) {
    for (const auto& [key, r] : *set) {
      if (!visitor(r)) return false;
    }
  }
  return true;
}

void ModelScene::setTime(float time) {
  if (!isVisible()) return;
  // Files newly added renderables first, so they get the time too. If setTime announces a change,
  // modified() itself only adds to pending_ and does not alter the set being walked.
  updateRenderables();
  for (const auto& [key, r] : unbounded_) r->setTime(time);
  for (const auto& [key, r] : bounded_) r->setTime(time);
}

void ModelScene::setViewport(gl::RenderSurface* surface, const IntRect& viewport) {
  Scene::setViewport(surface, viewport);
  stringTree_->setContext(surface);
}

bool ModelScene::prepare(const render::PrepareInfo& info) {
  if (!isVisible()) return true;
  render::PrepareInfo copy = info;
  // The scene's own properties, when set, take precedence over the caller's for everything
  // prepared below.
  if (renderProps_) copy.renderProps = renderProps_;
  if (copy.renderProps) {
    if (const auto& model = copy.renderProps->get(shading::lightModelKey())) {
      // The light model's buffer is brought up to date before the trees and renderables are
      // prepared.
      model->updateUniformBuffer(copy);
    }
  }
  bind(copy.surface);
  primitiveTree_->prepare(copy);
  stringTree_->prepare(copy);

  const std::size_t n = copy.cullRegions ? copy.cullRegions->size() : 0;
  regionRenderables_.resize(n);
  // The cache only grows, so a frame with fewer regions keeps the converted ones. Growing it
  // before the loop keeps the references returned by floatRegion valid during the searches.
  if (floatRegions_.size() < n) floatRegions_.resize(n);
  for (auto& [r, counter] : drawCounters_) counter = 0;
  ++prepareFrame_;
  preparedOrder_.clear();
  updateRenderables();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& cull = (*copy.cullRegions)[i];
    // at() throws std::out_of_range when there are fewer clip regions than cull regions.
    const auto& clip = copy.clipRegions->at(i);
    const RegionF& hull = floatRegion(i, cull.get());
    const auto test = [&hull](const BoxF& box) {
      return themath::classifyHullBox(hull, box, kRegionTolerance);
    };
    std::vector<gl::IRenderable*>& list = regionRenderables_[i];
    list.clear();
    // With a single region the frame's record suits each renderable found, so no records of their
    // own are needed.
    if (n == 1) {
      renderableTree_.search(test, [&](gl::IRenderable* r) {
        if (r->isVisible()) list.push_back(r);
      });
      continue;
    }
    renderableTree_.search(test, [&](gl::IRenderable* r) {
      list.push_back(r);
      // Each renderable gets lists of just the regions it was found in. One found in regions 0 and
      // 2 of three gets two entries, and render later passes it the indices 0 and 1 for them.
      OwnPrepare& own = ownPrepare(r, copy);
      own.info.cullRegions->push_back(cull);
      own.info.clipRegions->push_back(clip);
    });
  }
  if (n == 1) {
    for (gl::IRenderable* r : regionRenderables_[0]) r->prepare(copy);
  } else {
    // Slots are listed once per frame in the order the searches first met their renderables, so
    // one found in several regions is prepared once, after its lists are complete.
    for (const std::size_t slot : preparedOrder_) {
      OwnPrepare& own = ownPrepares_[slot];
      // A renderable removed by an earlier one's prepare is not prepared.
      if (own.renderable == nullptr || own.frame != prepareFrame_) continue;
      own.renderable->prepare(own.info);
      // What the record holds waits for the next frame without keeping the
      // frame's camera, properties and regions alive.
      own.info.camera.reset();
      own.info.renderProps.reset();
      own.info.viewRegion.reset();
      // A count of 1 means the renderable kept no reference to the list, so it can be emptied and
      // its storage reused.
      if (own.info.cullRegions.use_count() == 1) own.info.cullRegions->clear();
      if (own.info.clipRegions.use_count() == 1) own.info.clipRegions->clear();
    }
  }
  // A prepare may have announced changes, so the sets are sorted again before the unbounded
  // renderables, which no region culls, get the frame's record.
  updateRenderables();
  for (const auto& [key, r] : unbounded_) r->prepare(copy);
  return true;
}

// Returns the float form of a cull region, converted again only when its planes differ from those
// of the last conversion at this index. A null region gives a default one without planes.
const RegionF& ModelScene::floatRegion(std::size_t index, const render::irenderable::Region* cull) {
  FloatRegion& cached = floatRegions_[index];
  if (cull == nullptr) {
    if (cached.present || !cached.region.planes.empty()) cached = FloatRegion{};
    return cached.region;
  }
  if (!cached.present || cached.source != cull->planes) {
    cached.source = cull->planes;
    cached.region = toFloatRegion(*cull);
    cached.present = true;
  }
  return cached.region;
}

ModelScene::OwnPrepare& ModelScene::ownPrepare(gl::IRenderable* r,
                                               const render::PrepareInfo& frame) {
  // The slot offered is that of a record about to be appended; a freed slot replaces it if there
  // is one. With four records and slot 1 free, the new entry first says 4 and then 1.
  auto [found, added] = prepareSlots_.try_emplace(r, ownPrepares_.size());
  if (added) {
    if (freeSlots_.empty()) {
      ownPrepares_.emplace_back();
    } else {
      found->second = freeSlots_.back();
      freeSlots_.pop_back();
    }
  }
  OwnPrepare& own = ownPrepares_[found->second];
  // Later regions of the same frame get the record already started, so their entries join its
  // lists.
  if (own.frame == prepareFrame_) return own;
  own.frame = prepareFrame_;
  own.renderable = r;
  // The frame's record with region lists of its own; a list the renderable
  // kept from an earlier frame is left to it, and a new one made.
  auto cullRegions = std::move(own.info.cullRegions);
  auto clipRegions = std::move(own.info.clipRegions);
  // This assignment overwrites the region lists with the frame's shared ones, which is why the
  // record's own were moved out first.
  own.info = frame;
  for (auto* list : {&cullRegions, &clipRegions}) {
    if (*list && list->use_count() == 1) {
      (*list)->clear();
    } else {
      *list = std::make_shared<std::vector<std::shared_ptr<render::irenderable::Region>>>();
    }
  }
  own.info.cullRegions = std::move(cullRegions);
  own.info.clipRegions = std::move(clipRegions);
  preparedOrder_.push_back(found->second);
  return own;
}

void ModelScene::render(const render::irenderable::RInfo& info) {
  if (!isVisible()) return;
  render::irenderable::RInfo copy = info;
  if (renderProps_) copy.properties = renderProps_;
  // Stands in for missing properties, so that the lookups below need no null check.
  static const render::SceneRenderProps empty;
  const render::SceneRenderProps& props = renderProps_ ? *renderProps_ : empty;

  // Saves the GL state changed below and restores it when the scope ends, so the caller's state
  // survives this call.
  gl::GLAttribScope scope(
      GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | shading::LightModel::attribBits(), 0);
  if (props.get(modelprops::DepthTest)) {
    glEnable(GL_DEPTH_TEST);
    // Fragments at equal depth pass, so a surface drawn again in a later pass is not rejected by
    // its own earlier depth.
    glDepthFunc(GL_LEQUAL);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  // Depth is written only in a shaded pass and with the property set; other passes may test
  // against the depth buffer but leave it unchanged.
  glDepthMask(render::irenderable::isShadedPass(copy.pass) && props.get(modelprops::DepthWrite)
                  ? GL_TRUE
                  : GL_FALSE);
  glDisable(GL_CULL_FACE);
  if (const auto& model = shading::lightModelOf(copy)) model->applyFixedFunction(copy);

  primitiveTree_->render(copy);
  stringTree_->render(copy);

  if (regionRenderables_.size() == 1) {
    for (gl::IRenderable* r : regionRenderables_[0]) r->render(copy);
  } else if (copy.regionIndex < regionRenderables_.size()) {
    const std::size_t k = std::size_t(copy.regionIndex);
    for (gl::IRenderable* r : regionRenderables_[k]) {
      std::uint64_t& counter = drawCounters_[r];
      render::irenderable::RInfo own = copy;
      // The index counts the renderable's own lists, not the scene's regions: found in regions 0
      // and 2, it is drawn with 0 and then 1. This relies on the regions of a pass being rendered
      // in ascending order, up to the last.
      own.regionIndex = counter;
      ++counter;
      r->render(own);
    }
    // Every pass counts from 0 again; the entries stay for the next pass.
    if (k + 1 == regionRenderables_.size()) {
      for (auto& [r, counter] : drawCounters_) counter = 0;
    }
  }
  updateRenderables();
  // Unbounded renderables are in no region list and are drawn at each call, with the scene's
  // region index unchanged.
  for (const auto& [key, r] : unbounded_) r->render(copy);
}

template <class Test>
void ModelScene::searchPick(const PickRequest& q, Test& test) {
  // Hits are collected before any is picked, so the callbacks of a pick run after the tree search
  // has ended.
  std::vector<Drawable*> objects;
  objectTree_.search(test, objects);
  for (Drawable* d : objects) d->object->pick(q);
  updateRenderables();
  std::vector<gl::IRenderable*> renderables;
  renderableTree_.search(test, renderables);
  for (gl::IRenderable* r : renderables) {
    // Renderables without the pick interface are passed over.
    if (auto* pickable = dynamic_cast<Pickable*>(r)) pickable->pick(q);
  }
  // There is no box to test, so each unbounded renderable decides about the hit itself.
  for (const auto& [key, r] : unbounded_) {
    if (auto* pickable = dynamic_cast<Pickable*>(r.get())) pickable->pick(q);
  }
}

void ModelScene::pick(const PickRequest& request) {
  if (!isVisible()) return;
  const bool fold = renderProps_ && renderProps_->get(modelprops::FoldPickKinds);
  std::optional<PickRequest> folded;
  if (fold) folded = foldedRequest(request);
  // Refers to the folded copy or the caller's request; the optional is declared outside the
  // condition so that the copy lives until the pick ends.
  const PickRequest& q = fold ? *folded : request;
  updateRenderables();
  switch (q.mode) {
    case PickRequest::RayPick: {
      auto test = [&q](const BoxF& box) { return q.boxTest(box); };
      searchPick(q, test);
      break;
    }
    case PickRequest::VolumePick: {
      themath::ConvexHullRTreeTest<float> test(q.pickVolume, kRegionTolerance);
      searchPick(q, test);
      break;
    }
    // No box test applies here, so the trees are bypassed and the sets are walked directly.
    case PickRequest::EveryObject:
      for (const auto& [key, d] : objects_) d->object->pick(q);
      for (const Set* set : {&bounded_, &unbounded_}) {
        for (const auto& [key, r] : *set) {
          if (auto* pickable = dynamic_cast<Pickable*>(r.get())) pickable->pick(q);
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace scene
