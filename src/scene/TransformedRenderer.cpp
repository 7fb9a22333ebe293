/*
 * Carries what passes between parent and child through one transform. setTransform sets the four
 * matrices together: plane_ takes regions into the child's frame, t_ takes bounds out of it, and
 * picking uses all four. prepare remembers each carried region in hullMap_ under the parent's
 * pointer, so that render can look the view region up instead of carrying it again for each pass.
 */
#include "scene/TransformedRenderer.h"

#include "camera/CameraBinding.h"
#include "gl/GLStateScopes.h"

#include <stdexcept>

#include <GL/gl.h>

namespace scene {

namespace {

const MatrixD kIdentity = themath::identity4x4<double>();

}  // namespace

TransformedRenderer::TransformedRenderer(std::shared_ptr<gl::IRenderable> child)
    : RenderWrapper(std::move(child)) {
  hullMap_.max_load_factor(1.0f);
  hullMap_.rehash(8);
}

TransformedRenderer::~TransformedRenderer() = default;

bool TransformedRenderer::setTransform(const MatrixD* t, const MatrixD* inverse) {
  if (t && inverse) {
    if (hasTransform_ && matrixEquals(*t, t_)) return true;
    // Inverted in a copy, so that a singular T returns before a member has changed.
    MatrixD normal = *t;
    if (!themath::inverseTranspose4x4(normal)) return false;
    hasTransform_ = true;
    t_ = *t;
    normal_ = normal;
    inverse_ = *inverse;
    // The transpose of T, exactly: the inverse of the normal matrix.
    plane_ = themath::transpose4x4(*t);
  } else {
    if (!hasTransform_) return true;
    hasTransform_ = false;
    t_ = normal_ = inverse_ = plane_ = kIdentity;
  }
  // Dropped before the notice, so that a listener asking for the bounds gets the new ones.
  cachedBounds_.reset();
  RenderWrapper::modified(uint32_t{1});
  return true;
}

std::shared_ptr<TransformedRenderer::Region> TransformedRenderer::carried(
    const std::shared_ptr<Region>& region) const {
  if (!region) return nullptr;
  // A copy, as the parent's region is shared with other objects. Planes go the opposite way to
  // points: with T moving x by 5, the parent's plane x = 7 becomes x = 2 in the child's frame,
  // since 2 + 5 = 7.
  auto copy = std::make_shared<Region>(*region);
  transformClipRegion(*copy, plane_);
  return copy;
}

bool TransformedRenderer::prepare(const render::PrepareInfo& info) {
  if (!child()->isVisible()) return true;
  if (!hasTransform_) return child()->prepare(info);
  hullMap_.clear();
  render::PrepareInfo copy = info;
  copy.viewRegion = carried(info.viewRegion);
  if (info.viewRegion) hullMap_[info.viewRegion] = copy.viewRegion;
  // Until here copy shares the parent's lists; pushing into those would change what other objects
  // receive.
  copy.cullRegions = std::make_shared<std::vector<std::shared_ptr<Region>>>();
  copy.clipRegions = std::make_shared<std::vector<std::shared_ptr<Region>>>();
  if (info.cullRegions) {
    const std::size_t clipCount = info.clipRegions ? info.clipRegions->size() : 0;
    for (std::size_t i = 0; i < info.cullRegions->size(); ++i) {
      const std::shared_ptr<Region>& cull = (*info.cullRegions)[i];
      copy.cullRegions->push_back(carried(cull));
      if (i >= clipCount) throw std::out_of_range("invalid vector subscript");
      copy.clipRegions->push_back(carried((*info.clipRegions)[i]));
      // A view region that is also in the cull list is carried twice, and the later copy replaces
      // the first in the map.
      if (cull) hullMap_[cull] = copy.cullRegions->back();
    }
  }
  return child()->prepare(copy);
}

void TransformedRenderer::render(const render::irenderable::RInfo& info) {
  if (!child()->isVisible()) return;
  if (!hasTransform_) {
    child()->render(info);
    return;
  }
  const bool identity = matrixEquals(t_, kIdentity);
  // Before any GL state changes: a renderer not held by a shared pointer
  // cannot key its camera context.
  const std::shared_ptr<gl::IRenderable> self = identity ? nullptr : shared_from_this();
  gl::GLAttribScope enableBits(GL_ENABLE_BIT, 0);
  render::irenderable::RInfo copy = info;
  if (info.viewRegion) {
    auto found = hullMap_.find(info.viewRegion);
    // Drawn without a preparation of this frame: carry the region now.
    copy.viewRegion = found != hullMap_.end() ? found->second : carried(info.viewRegion);
  }
  camera::CameraBindingScope binding;
  if (!identity) {
    glEnable(GL_NORMALIZE);
    binding = camera::bindCamera(copy, self, [this](camera::Camera& clone) {
      const camera::Camera::Matrix* model = clone.modelTransform();
      const camera::Camera::Matrix* inverse = clone.inverseModelTransform();
      if (model && inverse) {
        // T acts first and the camera's model transform second, so the inverses multiply the other
        // way round. With a scale by 2 and then a shift by 10, 3 goes to 6 and 16, and back from
        // 16 to 6 and 3.
        const MatrixD combined = themath::multiply4x4(*model, t_);
        const MatrixD combinedInverse = themath::multiply4x4(inverse_, *inverse);
        clone.setModelTransform(&combined, &combinedInverse);
      } else {
        clone.setModelTransform(&t_, &inverse_);
      }
    });
  }
  child()->render(copy);
}

themath::BoundingBox3<double> TransformedRenderer::getBounds() const {
  themath::BoundingBox3<double> box;
  growBounds(box);
  return box;
}

void TransformedRenderer::growBounds(themath::BoundingBox3<double>& box) const {
  if (!cachedBounds_) {
    themath::BoundingBox3<double> bounds;
    if (child()->isVisible()) bounds = child()->getBounds();
    if (hasTransform_ && bounds.isValid()) {
      themath::BoundingBox3<double> moved;
      // The bits of k choose a corner: 5 is binary 101, so maxX, minY, maxZ. All eight are carried
      // because a rotation can make any of them the outermost.
      for (int k = 0; k < 8; ++k) {
        const std::array<double, 4> p =
            themath::apply4x4(t_, std::array<double, 4>{k & 1 ? bounds.maxX : bounds.minX,
                                                        k & 2 ? bounds.maxY : bounds.minY,
                                                        k & 4 ? bounds.maxZ : bounds.minZ, 1});
        moved.expand(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
      }
      bounds = moved;
    }
    cachedBounds_ = bounds;
  }
  box.expandBox(*cachedBounds_);
}

void TransformedRenderer::onChildModified(Modifiable* source, uint32_t kind) {
  // The mask 5 picks the bits 1 and 4: kind 2 leaves the cache, kind 6 drops it. The notice is
  // passed on either way.
  if (cachedBounds_ && (kind & 5) != 0 && dynamic_cast<Object3D*>(source) != nullptr) {
    cachedBounds_.reset();
  }
  RenderWrapper::modified(kind);
}

void TransformedRenderer::pick(const render::picking::PickRequest& request) {
  if (!child()->isVisible()) return;
  auto* pickable =
      dynamic_cast<render::picking::IPickable<render::picking::ScenePickTraits>*>(child().get());
  // A child that cannot be picked is passed over without an error.
  if (!pickable) return;
  if (!hasTransform_ || matrixEquals(t_, kIdentity)) {
    pickable->pick(request);
    return;
  }
  pickable->pick(makeTransformedPickTest(request, t_, normal_, inverse_, plane_, true));
}

}  // namespace scene
