/*
 * Draws one child several times, each time cut to a convex clip region and, if the region has a
 * transform, moved by it. Setters keep regions and transforms in two parallel lists and mark the
 * derived records dirty; the records are rebuilt at the next use, with touching unmoved regions
 * joined. A prepare narrows the records to the view, orders them back to front by the eye and
 * leaves them in the active list, along with the cull and clip lists given to the child. Render
 * and pick walk that active list, so they show the state of the last prepare, not of the latest
 * setter call.
 */
#include "scene/MultiClipRenderer.h"

#include "camera/Camera.h"
#include "camera/CameraBinding.h"
#include "gl/GLStateScopes.h"
#include "themath/ClipRegion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <GL/gl.h>

namespace scene {

// Named rather than anonymous: the folder's files are compiled in batches.
namespace multi_clip {

const MatrixD kUnmoved = themath::identity4x4<double>();
// Edge caches of the regions kept for drawing and ordering.
constexpr double kEdgeTolerance = 1e-6;
// Regions of copies are ordered by planes found within this distance.
constexpr double kSeparationTolerance = 1e-6;

// A region without planes stands for the whole space. Neither it nor an empty region has edges
// worth computing, so callers leave both alone.
bool isWholeOrEmpty(const RegionD& r) {
  return r.planes.empty() || r.isEmptyRegion();
}

// The test is repeated after simplifying because dropping redundant planes, or finding
// contradictory ones, can turn an ordinary region into the whole space or an empty one.
void simplifyAndCache(RegionD& r) {
  if (isWholeOrEmpty(r)) return;
  themath::simplify(r);
  if (!isWholeOrEmpty(r)) r.computeEdges(kEdgeTolerance);
}

// Compares the plane lists in order and without a tolerance, so the same half-spaces listed in
// another order count as a different region.
bool samePlanes(const RegionD& a, const RegionD& b) {
  return a.planes == b.planes;
}

bool sameBox(const themath::BoundingBox3<double>& a, const themath::BoundingBox3<double>& b) {
  return a.minX == b.minX && a.minY == b.minY && a.minZ == b.minZ && a.maxX == b.maxX &&
         a.maxY == b.maxY && a.maxZ == b.maxZ;
}

// Points move by t, but planes move by the transposed inverse, which is why both matrices are
// stored transposed as well. For a shift of +5 in x, the plane x - 2 = 0 (d = -2) becomes x - 7 =
// 0 (d = -7). The cull region starts as a separate copy of the region, so that a prepare can
// narrow it while the region itself keeps its planes.
ClipDrawRecord recordOf(const RegionD& region, const MatrixD& t, const MatrixD& inverse) {
  ClipDrawRecord record;
  record.region = region;
  record.cullRegion = std::make_shared<RegionD>(region);
  record.transform = t;
  record.inverse = inverse;
  record.planeTransform = themath::transpose4x4(inverse);
  record.inversePlaneTransform = themath::transpose4x4(t);
  return record;
}

// The region carried from the child's frame to the renderer's by the plane
// matrix; the identity leaves it as it is.
void carry(RegionD& region, const MatrixD& planeMatrix) {
  if (!matrixEquals(planeMatrix, kUnmoved)) transformClipRegion(region, planeMatrix);
}

}  // namespace multi_clip

using namespace multi_clip;

MultiClipRenderer::MultiClipRenderer(std::shared_ptr<gl::IRenderable> child)
    : RenderWrapper(std::move(child)) {}

MultiClipRenderer::~MultiClipRenderer() = default;

// Searches the regions as they were passed in, not the simplified or joined ones of the records,
// so a caller has to name a region by the planes it was set with. Returns -1 when there is none.
std::ptrdiff_t MultiClipRenderer::findRegion(const RegionD& region) const {
  for (std::size_t i = 0; i < regions_.size(); ++i) {
    if (samePlanes(regions_[i], region)) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// Adds a region or, if its planes are held already, replaces its transform; a region is thus never
// held twice. Returns true only when something changed: a singular transform, or the same region
// with an equal transform, gives false without a notice.
bool MultiClipRenderer::setClipRegion(const RegionD& region, const MatrixD& transform) {
  MatrixD inverse = transform;
  // A singular transform has no way back for picks and planes.
  if (!themath::invert4x4(inverse)) return false;
  const std::ptrdiff_t at = findRegion(region);
  if (at < 0) {
    regions_.push_back(region);
    transforms_.push_back(transform);
  } else if (matrixEquals(transforms_[static_cast<std::size_t>(at)], transform)) {
    return false;
  } else {
    transforms_[static_cast<std::size_t>(at)] = transform;
  }
  // The caches go before the notice, so that a listener asking for bounds while being notified
  // gets them computed from the new regions.
  invalidate();
  RenderWrapper::modified(uint32_t{1});
  return true;
}

bool MultiClipRenderer::removeClipRegion(const RegionD& region) {
  const std::ptrdiff_t at = findRegion(region);
  if (at < 0) return false;
  // Both lists lose the same index; a region and its transform are paired by position alone.
  regions_.erase(regions_.begin() + at);
  transforms_.erase(transforms_.begin() + at);
  invalidate();
  RenderWrapper::modified(uint32_t{1});
  return true;
}

// Notifies even when there was nothing to clear. The records are rebuilt at once, which leaves
// them empty and no longer dirty.
void MultiClipRenderer::clearClipRegions() {
  regions_.clear();
  transforms_.clear();
  invalidate();
  rebuildRecords();
  RenderWrapper::modified(uint32_t{1});
}

// The raised generation makes the next prepare rebuild its copies. The order cache must go too,
// since its hulls and separating planes are filed by record index, and a rebuild can give an index
// to another region. The active records stay until that prepare.
void MultiClipRenderer::invalidate() {
  ++recordsGeneration_;
  recordsDirty_ = true;
  cachedBounds_.reset();
  orderCache_.reset();
}

// The reference is to the cached list itself, whose contents the next rebuild replaces.
const std::vector<ClipDrawRecord>& MultiClipRenderer::records() const {
  rebuildRecords();
  return records_;
}

// Turns the set regions into draw records: moved ones first, then the unmoved ones after joining.
// An empty result means that nothing is clipped, either because no region is set or because one
// covers the whole space. A record whose region is empty is different: it stays in the list, and
// its users skip it.
void MultiClipRenderer::rebuildRecords() const {
  if (!recordsDirty_) return;
  // Cleared up front, because the early returns below also leave a finished result: the empty
  // list.
  recordsDirty_ = false;
  records_.clear();
  // The regions that stay in place, joined below where they touch.
  std::vector<RegionD> unmoved;
  for (std::size_t i = 0; i < regions_.size(); ++i) {
    RegionD copy = regions_[i];
    simplifyAndCache(copy);
    if (copy.planes.empty()) {  // the whole space: nothing is clipped
      records_.clear();
      return;
    }
    if (!matrixEquals(transforms_[i], kUnmoved)) {
      MatrixD inverse = transforms_[i];
      themath::invert4x4(inverse);  // setClipRegion refused singular ones
      records_.push_back(recordOf(copy, transforms_[i], inverse));
    } else {
      unmoved.push_back(std::move(copy));
    }
  }
  // Takes the first region and looks for one it can be joined with. A joined region goes to the
  // back to be tried again; one without a partner becomes a record. With A, B, C where A touches
  // B, the list becomes C, AB, and C is then tried against AB. Each pass shortens the list by one,
  // so the loop ends. Every join saves one drawing of the child.
  while (!unmoved.empty()) {
    RegionD first = std::move(unmoved.front());
    unmoved.erase(unmoved.begin());
    bool joined = false;
    for (std::size_t j = 0; j < unmoved.size(); ++j) {
      if (std::optional<RegionD> merged = themath::mergeTouchingRegions(first, unmoved[j])) {
        unmoved.erase(unmoved.begin() + static_cast<std::ptrdiff_t>(j));
        unmoved.push_back(std::move(*merged));
        joined = true;
        break;
      }
    }
    if (joined) continue;
    if (first.planes.empty()) {  // joined into the whole space
      records_.clear();
      return;
    }
    records_.push_back(recordOf(first, kUnmoved, kUnmoved));
  }
}

themath::BoundingBox3<double> MultiClipRenderer::getBounds() const {
  themath::BoundingBox3<double> box;
  growBounds(box);
  return box;
}

// Without records this is the child's own box. Otherwise the child's box is cut by each record's
// region in the child's frame, and the remaining part is moved and its vertices are collected. The
// result is cached until the regions change or a suitable notice arrives in modified.
void MultiClipRenderer::growBounds(themath::BoundingBox3<double>& box) const {
  if (!cachedBounds_) {
    rebuildRecords();
    themath::BoundingBox3<double> bounds;
    child()->growBounds(bounds);
    if (bounds.isValid() && !records_.empty()) {
      // A flat child still clips a region with volume.
      constexpr double kThin = 0.001;
      constexpr double kPad = 1e-4;
      // A child lying flat at z = 3 gets the range 2.9999 to 3.0001; without the padding its
      // opposite faces would coincide and enclose no volume to clip.
      if (bounds.maxX - bounds.minX < kThin) bounds.minX -= kPad, bounds.maxX += kPad;
      if (bounds.maxY - bounds.minY < kThin) bounds.minY -= kPad, bounds.maxY += kPad;
      if (bounds.maxZ - bounds.minZ < kThin) bounds.minZ -= kPad, bounds.maxZ += kPad;
      // Planes are negative on the inside: with maxX = 10 the first face gives 4 - 10 = -6 for a
      // point at x = 4, which is therefore within the box.
      const themath::HullPlane<double> faces[6] = {
          {1, 0, 0, -bounds.maxX}, {-1, 0, 0, bounds.minX}, {0, -1, 0, bounds.minY},
          {0, 1, 0, -bounds.maxY}, {0, 0, 1, -bounds.maxZ}, {0, 0, -1, bounds.minZ}};
      themath::BoundingBox3<double> clipped;
      for (const ClipDrawRecord& record : records_) {
        if (record.region.isEmptyRegion()) continue;
        RegionD part = record.region;
        for (const auto& face : faces) part.addPlane(face);
        simplifyAndCache(part);
        // Moved only after cutting, since the region and the child's box are both given in the
        // child's frame.
        carry(part, record.planeTransform);
        themath::growBoxByVertices(part, 0, clipped);
      }
      bounds = clipped;
    }
    cachedBounds_ = bounds;
  }
  box.expandBox(*cachedBounds_);
}

void MultiClipRenderer::modified(Modifiable* source, uint32_t kind) {
  // Drops the bounds for notices with bit 1 or bit 4 set, so 6 counts and 2 does not, and only if
  // the source is an Object3D; a null source fails the cast. The notice is passed on in every
  // case.
  if ((kind & 5) != 0 && dynamic_cast<Object3D*>(source) != nullptr) cachedBounds_.reset();
  RenderWrapper::modified(kind);
}

// Keeps, per record, the child's box cut by the region and moved into the renderer's frame;
// drawnBefore compares these hulls. Returns whether the child's box differs from that of the last
// call. Needs an existing order cache and up-to-date records, as the hulls share the records'
// indices.
bool MultiClipRenderer::updateVisibleHulls() {
  OrderCache& cache = *orderCache_;
  cache.visibleHulls.resize(records_.size());
  const themath::BoundingBox3<double> childBox = child()->getBounds();
  const bool changed = !sameBox(childBox, cache.childBox);
  if (!childBox.isValid()) {
    // A child without a valid box has no hulls; prepare takes the empty list as a sign to leave
    // the copies in record order.
    cache.visibleHulls.clear();
  } else if (changed) {
    const RegionD boxRegion = themath::regionOfBox(childBox);
    for (std::size_t j = 0; j < records_.size(); ++j) {
      RegionD hull = themath::intersect(boxRegion, records_[j].region, true);
      carry(hull, records_[j].planeTransform);
      // Edges are computed after the move, so that they lie in the same frame as the eye.
      if (!isWholeOrEmpty(hull)) hull.computeEdges(kEdgeTolerance);
      cache.visibleHulls[j] = std::move(hull);
    }
  }
  cache.childBox = childBox;
  return changed;
}

// Tells whether record a has to be drawn before record b as seen from the eye. The indices are
// those of records, not of the copies of a frame.
bool MultiClipRenderer::drawnBefore(std::size_t a, std::size_t b,
                                    const std::array<double, 3>& eye) {
  const std::size_t low = std::min(a, b);
  const std::size_t high = std::max(a, b);
  // Both orders of a pair share one entry: 2 and 5, or 5 and 2, give 2 * 2^32 + 5 = 8589934597.
  const uint64_t key = (static_cast<uint64_t>(low) << 32) | static_cast<uint64_t>(high);
  auto found = orderCache_->separatingPlanes.find(key);
  if (found == orderCache_->separatingPlanes.end()) {
    const themath::Separation s = themath::separatingPlane(
        orderCache_->visibleHulls[low], orderCache_->visibleHulls[high], kSeparationTolerance);
    found = orderCache_->separatingPlanes.emplace(key, s).first;
  }
  const themath::Separation& s = found->second;
  // Without a separating plane the record order decides, which still gives opposite answers for
  // (a, b) and (b, a).
  if (!s.found) return a < b;
  // The hull of the smaller index lies on the plane's inner side: with the
  // eye outside it, that copy is the farther one and goes first.
  const double x = s.plane.valueAt(eye[0], eye[1], eye[2]);
  // If the smaller index lies in x <= 0 and the eye is at x = 5, the value is 5: the smaller index
  // goes first, and asking with the arguments swapped gives false.
  return a < b ? x >= 0 : x < 0;
}

// Tells whether the active records of the last prepare can be used again. The view planes and the
// eye are compared exactly, so the slightest camera movement makes new copies.
bool MultiClipRenderer::sameFrame(const render::PrepareInfo& info,
                                  const std::optional<std::array<double, 3>>& eye,
                                  bool hullsChanged) const {
  if (!last_.valid || hullsChanged || last_.generation != recordsGeneration_) return false;
  if (last_.hadView != (info.viewRegion != nullptr)) return false;
  if (info.viewRegion && info.viewRegion->planes != last_.view) return false;
  if (last_.hadEye != eye.has_value()) return false;
  return !eye || *eye == last_.eye;
}

void MultiClipRenderer::remember(const render::PrepareInfo& info,
                                 const std::optional<std::array<double, 3>>& eye) {
  last_.valid = true;
  last_.generation = recordsGeneration_;
  last_.hadView = info.viewRegion != nullptr;
  // The planes are copied rather than the pointer kept, so a view region that is changed in place
  // is still noticed.
  if (info.viewRegion)
    last_.view = info.viewRegion->planes;
  else
    last_.view.clear();
  last_.hadEye = eye.has_value();
  if (eye) last_.eye = *eye;
}

void MultiClipRenderer::makeCopies(const render::PrepareInfo& info,
                                   const std::optional<std::array<double, 3>>& eye) {
  // The copies the camera sees, each with its region narrowed to the view.
  copies_.clear();
  // Maps a copy to its record. Records outside the view are skipped, so the two indices drift
  // apart, while hulls and separating planes are filed by record.
  sources_.clear();
  for (std::size_t k = 0; k < records_.size(); ++k) {
    const ClipDrawRecord& record = records_[k];
    if (record.region.isEmptyRegion()) continue;
    RegionD cull = record.region;
    if (info.viewRegion) {
      RegionD view = *info.viewRegion;
      // The view is taken back into the child's frame, where the region is. For a copy shifted by
      // +5 in x, a view limit of x <= 7 becomes x <= 2.
      carry(view, record.inversePlaneTransform);
      if (view.isEmptyRegion()) continue;
      for (const auto& plane : view.planes) cull.addPlane(plane);
    }
    simplifyAndCache(cull);
    if (cull.isEmptyRegion()) continue;
    ClipDrawRecord copy = record;
    // Only the cull region carries the view's planes; the region used for clipping stays as it
    // was, so the view costs no clip planes.
    copy.cullRegion = std::make_shared<RegionD>(std::move(cull));
    copies_.push_back(std::move(copy));
    sources_.push_back(k);
  }

  // Back to front. The pairwise order need not be transitive (three
  // regions can each hide part of the next), so the copies are placed by a
  // stable insertion, which asks each pair at most once per frame.
  order_.resize(copies_.size());
  for (std::size_t p = 0; p < order_.size(); ++p) order_[p] = p;
  if (eye) {
    for (std::size_t p = 1; p < order_.size(); ++p) {
      const std::size_t moving = order_[p];
      std::size_t q = p;
      // The moving copy passes its predecessors until it meets one it need not precede. The
      // sources ascend at the start, so pairs without a separating plane keep their record order.
      while (q > 0 && drawnBefore(sources_[moving], sources_[order_[q - 1]], *eye)) {
        order_[q] = order_[q - 1];
        --q;
      }
      order_[q] = moving;
    }
  }
  activeRecords_.clear();
  activeRecords_.reserve(copies_.size());
  for (std::size_t p : order_) activeRecords_.push_back(std::move(copies_[p]));
  copies_.clear();

  // A list the child still holds from the last frame is left to it.
  for (auto* list : {&childCulls_, &childClips_}) {
    if (*list && list->use_count() == 1)
      (*list)->clear();
    else
      *list = std::make_shared<std::vector<std::shared_ptr<RegionD>>>();
  }
  // Both lists run parallel to the active records: entry i belongs to copy i, the number render
  // passes as the region index.
  for (const ClipDrawRecord& copy : activeRecords_) {
    childCulls_->push_back(copy.cullRegion);
    childClips_->push_back(std::make_shared<RegionD>(copy.region));
  }
}

// Must run before render and pick, which read the active records it leaves. The child is prepared
// even when nothing changed for the copies; only their rebuilding is saved.
bool MultiClipRenderer::prepare(const render::PrepareInfo& info) {
  if (!isVisible()) return true;
  rebuildRecords();
  if (!orderCache_) orderCache_ = std::make_unique<OrderCache>();
  const bool hullsChanged = updateVisibleHulls();
  // The eye orders the copies when their visible parts are known.
  std::optional<std::array<double, 3>> eye;
  if (!records_.empty() && !orderCache_->visibleHulls.empty() && info.camera) {
    // Asked in model space because the hulls are in the renderer's own frame, before the camera's
    // model transform.
    const camera::Camera::Vec3 at = info.camera->eyePositionIn(camera::ModelSpace);
    eye = std::array<double, 3>{at[0], at[1], at[2]};
  }
  const bool same = sameFrame(info, eye, hullsChanged);

  if (records_.empty()) {
    if (!same) {
      activeRecords_.clear();
      // With nothing to clip, one unmoved record without planes stands in the active list, so that
      // render and pick need no separate path and reach the child once.
      ClipDrawRecord through;
      through.cullRegion = info.viewRegion ? std::make_shared<RegionD>(*info.viewRegion)
                                           : std::make_shared<RegionD>();
      through.key = throughKey_;
      activeRecords_.push_back(std::move(through));
      remember(info, eye);
    }
    return child()->prepare(info);
  }

  if (!same) {
    makeCopies(info, eye);
    remember(info, eye);
  }
  // The child gets a copy of the caller's record in which only the cull and clip regions are
  // replaced.
  render::PrepareInfo forChild = info;
  forChild.cullRegions = childCulls_;
  forChild.clipRegions = childClips_;
  return child()->prepare(forChild);
}

void MultiClipRenderer::render(const render::irenderable::RInfo& info) {
  if (!isVisible()) return;
  // Before any GL state changes: a moved copy keys its camera context by
  // the copy, and the renderer must be alive through a shared pointer.
  const bool anyMoved =
      std::any_of(activeRecords_.begin(), activeRecords_.end(),
                  [](const ClipDrawRecord& r) { return !matrixEquals(r.transform, kUnmoved); });
  if (anyMoved) (void)shared_from_this();
  // Planes beyond GL's number of user clip planes are not given to GL (nor
  // to the material programs, which follow the same count): the copy is
  // then clipped by its first planes only and still culled by all of them.
  GLint maxPlanes = 6;  // the least GL offers
  // If the query fails, GL leaves the variable untouched and the 6 remains. The clamp below keeps
  // a negative number from becoming a huge unsigned limit.
  glGetIntegerv(GL_MAX_CLIP_PLANES, &maxPlanes);
  const std::size_t planeLimit = static_cast<std::size_t>(std::max(maxPlanes, GLint{0}));

  render::irenderable::RInfo local = info;
  for (std::size_t i = 0; i < activeRecords_.size(); ++i) {
    const ClipDrawRecord& copy = activeRecords_[i];
    local.viewRegion = copy.cullRegion;
    local.regionIndex = i;
    // A separate copy, as it may be shortened: with 8 planes and a limit of 6 the first 6 stay.
    // Its caches are then dropped because they were computed from all 8, while the record keeps
    // its full region.
    auto clip = std::make_shared<RegionD>(copy.region);
    if (clip->planes.size() > planeLimit) {
      clip->planes.resize(planeLimit);
      clip->dropCaches();
    }
    local.setClipping(clip, info.clipPlaneBuffer);
    // Set again for every copy, since the same local record is reused and the binding of a moved
    // copy works on it.
    local.camera = info.camera;
    local.cameraContext = info.cameraContext;
    camera::CameraBindingScope binding;
    if (!matrixEquals(copy.transform, kUnmoved)) {
      const MatrixD& t = copy.transform;
      const MatrixD& inverse = copy.inverse;
      binding = camera::bindCamera(local, copy.key, [&t, &inverse](camera::Camera& clone) {
        const camera::Camera::Matrix* model = clone.modelTransform();
        const camera::Camera::Matrix* modelInverse = clone.inverseModelTransform();
        if (model && modelInverse) {
          // A point of the child is moved by the copy's transform first and by the camera's model
          // transform second. The inverse therefore multiplies in the opposite order.
          const MatrixD combined = themath::multiply4x4(*model, t);
          const MatrixD combinedInverse = themath::multiply4x4(inverse, *modelInverse);
          clone.setModelTransform(&combined, &combinedInverse);
        } else {
          clone.setModelTransform(&t, &inverse);
        }
      });
    }
    std::vector<gl::ClipPlaneScope::Plane> planes;
    planes.reserve(clip->planes.size());
    if (!clip->isEmptyRegion()) {
      for (const auto& p : clip->planes) planes.push_back({p.a, p.b, p.c, p.d});
    }
    {
      // The planes are in the child's frame, so they are enabled after the copy's camera is bound.
      // The inner block ends their scope before the binding is released, undoing the two in
      // reverse order.
      gl::ClipPlaneScope enabled(planes);
      child()->render(local);
    }
    binding.release();
  }
}

void MultiClipRenderer::pick(const render::picking::PickRequest& request) {
  using render::picking::PickRequest;
  if (!isVisible()) return;
  auto* pickable =
      dynamic_cast<render::picking::IPickable<render::picking::ScenePickTraits>*>(child().get());
  // A child that does not offer this pick interface is passed over without a hit or an error.
  if (!pickable) return;
  for (const ClipDrawRecord& copy : activeRecords_) {
    // Nothing geometric is tested in this mode, so the request goes on unchanged, once for each
    // active copy.
    if (request.mode == PickRequest::EveryObject) {
      pickable->pick(request);
      continue;
    }
    // The request is brought into the child's frame, as the child knows nothing of the copies; an
    // unmoved copy uses it as it is.
    PickRequest carried =
        matrixEquals(copy.transform, kUnmoved)
            ? request
            : makeTransformedPickTest(request, copy.transform, copy.planeTransform, copy.inverse,
                                      copy.inversePlaneTransform, true);
    const RegionD& cull = copy.cullRegion ? *copy.cullRegion : copy.region;
    if (request.mode == PickRequest::RayPick) {
      // The ray is shortened to its part within the cull region, and a copy it misses is skipped.
      // Trimming alone is not enough, so the hits are checked again in the callback.
      if (!themath::trimPickRay(carried.ray, carried.ray, cull)) continue;
      // The child reports hits in its own frame; only those in the copy's
      // region count.
      carried.hitCallback = [region = copy.region, next = carried.hitCallback](
                                const render::picking::ObjectPtr& object,
                                const themath::Scalar3<float>& p, const MatrixF* transform,
                                render::picking::GeomType kind,
                                const themath::Scalar3<float>& normal) {
        // The point is in the child's frame, like the captured region. The tolerance keeps hits
        // that lie exactly on a cut face. The region is captured by value, so the callback does
        // not depend on the active list.
        if (!region.containsPoint({p.x, p.y, p.z}, themath::kPickTolerance)) return;
        next(object, p, transform, kind, normal);
      };
    } else if (request.mode == PickRequest::VolumePick) {
      if (cull.isEmptyRegion()) continue;
      // A cull region without planes is the whole space and cannot narrow the volume, so the
      // intersection is left out.
      if (!cull.planes.empty()) {
        carried.pickVolume = themath::intersect(carried.pickVolume, toFloatRegion(cull), true);
      }
      if (isEmptyRegionF(carried.pickVolume)) continue;
    }
    pickable->pick(carried);
  }
}

}  // namespace scene
