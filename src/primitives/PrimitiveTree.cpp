/*
 * Sorts groups of primitives by their attributes into a tree and draws them so that primitives
 * with equal attributes share the GL state set for them. The leaves spread their drawables over
 * vertex buffers of limited size, which prepare uploads before render draws them. A render starts
 * at the root with a context read from the frame's properties; the handlers, indexed by key level,
 * set state or choose children and pass a context down until the opacity level draws the leaves.
 * Line width, point size and polygon mode travel beside the context in members, so a handler that
 * changes them has to put them back.
 */
#include "primitives/PrimitiveTree.h"

#include <GL/gl.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "gl/GLStateScopes.h"
#include "gl/HighlightScope.h"
#include "gl/RenderSurface.h"
#include "primdata/PrimAttrSetBuf.h"
#include "render/IVBBindTarget.h"
#include "render/Material.h"
#include "render/MaterialPrograms.h"
#include "shading/LightModel.h"
#include "shading/MatPgmAllocators.h"

namespace primitives {

namespace {

using render::irenderable::RInfo;
using Node = AttributeNode<DrawablePrim*>;
using Branch = AttributeBranch<DrawablePrim*>;

// Hands a buffer's arrays to a material program's bind target.
class BindTargetArrays final : public IVertexArrayTarget {
 public:
  // Holds a reference, so the program's bind target has to outlive this adapter, which
  // drawWithMaterial keeps on its stack for one material.
  explicit BindTargetArrays(render::IVBBindTarget& target) : target_(target) {}

  void normalArray(const VertexArrayDesc& desc, const void* pointer) override {
    target_.normalArray(convert(desc), pointer);
  }
  void texCoordArray(const VertexArrayDesc& desc, const void* pointer) override {
    target_.texCoordArray(convert(desc), pointer);
  }
  void colorArray(const VertexArrayDesc& desc, const void* pointer) override {
    target_.colorArray(convert(desc), pointer);
  }
  void positionArray(const VertexArrayDesc& desc, const void* pointer) override {
    target_.vertexArray(convert(desc), pointer);
  }

 private:
  // Integer components (the colour bytes) are normalised, as the
  // fixed-function colour array takes them.
  static render::VertexArrayDesc convert(const VertexArrayDesc& desc) {
    // The two descriptors are unrelated types of the same name, hence the copy field by field.
    // Type 6 passes unnormalised; with any other type normalized becomes 1.
    render::VertexArrayDesc out;
    out.componentType = desc.type;
    out.count = desc.count;
    out.stride = desc.stride;
    out.normalized = desc.type != 6 ? 1 : 0;
    return out;
  }

  render::IVBBindTarget& target_;
};

// The bool of a child's value; `absent` when the value is missing or not a
// bool.
bool boolOf(const primdata::AttrPtr& value, bool absent) {
  const bool* v = primdata::attrValue<bool>(value);
  return v ? *v : absent;
}

// Line types: segments, strips and loops.
bool isLineType(std::uint32_t t) {
  return t == 1 || t == 5 || t == 6;
}

}  // namespace

// What one level hands the next. Copied when a level changes something, so
// changes stay below the level that made them.
struct PrimitiveTree::Context {
  // Not owned; the caller's info lasts for the whole render call.
  const RInfo* info = nullptr;
  bool useMaterials = true;
  bool useMaterialPrograms = true;
  bool useDefaultMaterial = true;
  bool wireframeOnly = false;
  bool showEdges = false;
  bool outlineAsWireframe = true;
  bool edgeFlags = true;
  bool vertexColors = true;
  bool normals = true;
  bool texCoords = false;
  bool lighting = true;
  bool drawPoints = true;
  bool drawLines = true;
  bool drawFaces = true;
  // Both stay off until the material levels choose, so a walk that bypassed those levels would
  // draw nothing.
  bool drawOpaque = false;
  bool drawTranslucent = false;
  bool cullBackFaces = true;
  bool allSurfaceKinds = false;
  // Read at the material levels when useMaterials and useDefaultMaterial are both off; otherwise
  // it has no effect.
  themath::Scalar4<float> overrideColor{0, 0, 0, 1};
  // Filled in by the type level and handed to the leaves as their drawing mode.
  std::uint32_t drawType = 0xFFFFFFFF;
  // Null means the fixed-function arrays. Otherwise it points at an adapter on drawWithMaterial's
  // stack and is valid only during that call.
  IVertexArrayTarget* target = nullptr;
};

// ---------------------------------------------------------------------------
// Leaf

PrimitiveTreeLeaf::PrimitiveTreeLeaf(std::uint32_t key, const AnyAttrSetRef& set,
                                     bool useServerBuffers, bool forceImmediate)
    : AttributeLeaf(key, set),
      type_(primdata::PointType),
      useServerBuffers_(useServerBuffers),
      forceImmediate_(forceImmediate) {
  // Without a set, or with a set that has no type, this stays a leaf of points. The type must be
  // settled here because every buffer made later is created with it.
  if (set) {
    if (const primdata::PrimType* t =
            primdata::attrValue<primdata::PrimType>(set->get(primdata::PrimAttrSetBuf::TypeKey)))
      type_ = *t;
  }
}

PrimitiveTreeLeaf::~PrimitiveTreeLeaf() {
  // The buffers first: they point at the pieces.
  buffers_.clear();
}

// Walks order_ and not the map of pieces, so drawables come out in the order they were added. An
// empty predicate lets all of them pass, and out is appended to, not cleared.
void PrimitiveTreeLeaf::collect(std::vector<DrawablePrim*>& out, const Predicate& pass) const {
  for (DrawablePrim* drawable : order_) {
    if (!pass || pass(drawable)) out.push_back(drawable);
  }
}

// Hands the leaf's present settings on, so a buffer made after a settings change behaves like the
// older ones, which were told directly.
std::unique_ptr<PrimitiveBuffer> PrimitiveTreeLeaf::newBuffer() const {
  auto buffer = std::make_unique<PrimitiveBuffer>(type_, useServerBuffers_);
  buffer->setForceImmediate(forceImmediate_);
  return buffer;
}

// Plans the pieces first and registers them with the buffers afterwards, so that a failure while
// registering can be undone. A group goes whole into the first buffer with enough room; if there
// is none, it is cut up from the last buffer on. False for a drawable already here; one without
// primitives is recorded with no pieces.
bool PrimitiveTreeLeaf::add(DrawablePrim* drawable) {
  if (pieces_.count(drawable) != 0) return false;
  const std::size_t v = primdata::verticesPerPrim(type_);
  const std::size_t c = PrimitiveBuffer::maxPrimitives(type_);
  const std::size_t n = drawable->primitives.size();
  // Counted in primitives. The min keeps the unsigned subtraction from wrapping should a buffer
  // hold more than c.
  auto room = [c](const PrimitiveBuffer& b) { return c - std::min(c, b.primitiveCount()); };
  std::vector<std::unique_ptr<PrimitiveBufferPiece>> placed;
  // Reserved before anything changes, so the push_back at the end cannot throw once the buffers
  // hold the pieces.
  order_.reserve(order_.size() + 1);

  if (n <= c) {
    for (const auto& buffer : buffers_) {
      if (room(*buffer) >= n) {
        auto piece = std::make_unique<PrimitiveBufferPiece>();
        piece->buffer = buffer.get();
        piece->firstPrimitive = 0;
        piece->vertexCount = std::uint32_t(n * v);
        placed.push_back(std::move(piece));
        break;
      }
    }
  }
  // Tells the catch block how many buffers to keep when it drops the new ones.
  std::size_t oldBuffers = buffers_.size();
  if (placed.empty() && n > 0) {
    // From the room left in the last buffer on into as many new buffers as
    // the rest needs.
    const std::size_t g = buffers_.empty() ? 0 : room(*buffers_.back());
    // Rounds up. With c = 100, g = 30 and n = 250 this is (220 + 99) / 100 = 3 new buffers: 30
    // primitives go to the old buffer, then 100, 100 and 20 to the new ones.
    const std::size_t fresh = g < n ? (n - g + c - 1) / c : 0;
    // A full last buffer is passed over, and the first piece then starts in a new one.
    const std::size_t first = g > 0 ? buffers_.size() - 1 : buffers_.size();
    for (std::size_t i = 0; i < fresh; ++i) buffers_.push_back(newBuffer());
    std::size_t offset = 0;
    for (std::size_t b = first; b < buffers_.size() && offset < n; ++b) {
      const std::size_t k = std::min(room(*buffers_[b]), n - offset);
      if (k == 0) continue;
      auto piece = std::make_unique<PrimitiveBufferPiece>();
      piece->buffer = buffers_[b].get();
      piece->firstPrimitive = offset;
      piece->vertexCount = std::uint32_t(k * v);
      placed.push_back(std::move(piece));
      offset += k;
    }
  }
  try {
    // The map owns the pieces before a buffer sees them. Buffers keep raw piece pointers, which
    // stay good because moving the vector moves the owners, not the pieces.
    auto& entry = pieces_[drawable];
    entry = std::move(placed);
    for (const auto& piece : entry) piece->buffer->add(drawable, piece.get());
  } catch (...) {
    // The order matters: the buffers let go of the piece pointers, then the map entry deletes the
    // pieces, and last the new buffers go. Buffers that never got the drawable just answer false.
    for (const auto& buffer : buffers_) buffer->remove(drawable);
    pieces_.erase(drawable);
    buffers_.resize(oldBuffers);
    throw;
  }
  order_.push_back(drawable);
  return true;
}

// The buffers forget the drawable before its pieces are deleted, since they point at them. A
// drawable has at most one piece in a buffer, so a buffer erased in the loop is not reached again
// through a later piece.
bool PrimitiveTreeLeaf::remove(DrawablePrim* drawable) {
  const auto found = pieces_.find(drawable);
  if (found == pieces_.end()) return false;
  for (const auto& piece : found->second) {
    PrimitiveBuffer* buffer = piece->buffer;
    buffer->remove(drawable);
    if (buffer->vertexTotal() == 0) {
      // A buffer that holds nothing more (a drawable without primitives
      // never reaches one) is deleted.
      const auto pos = std::find_if(buffers_.begin(), buffers_.end(),
                                    [buffer](const auto& b) { return b.get() == buffer; });
      if (pos != buffers_.end()) buffers_.erase(pos);
    }
  }
  pieces_.erase(found);
  order_.erase(std::find(order_.begin(), order_.end(), drawable));
  return true;
}

// Null for an unknown drawable, but an empty list for a known one without primitives.
const std::vector<std::unique_ptr<PrimitiveBufferPiece>>* PrimitiveTreeLeaf::placements(
    const DrawablePrim* drawable) const {
  const auto found = pieces_.find(drawable);
  return found == pieces_.end() ? nullptr : &found->second;
}

void PrimitiveTreeLeaf::upload(const render::PrepareInfo& info) {
  for (const auto& buffer : buffers_) buffer->upload(info);
}

void PrimitiveTreeLeaf::draw(const RInfo& info, std::uint32_t mode, std::uint32_t flags,
                             IVertexArrayTarget* target) {
  for (const auto& buffer : buffers_) buffer->draw(info, mode, flags, target);
}

themath::BoundingBox3<float>& PrimitiveTreeLeaf::expandBounds(
    themath::BoundingBox3<float>& box) const {
  for (const auto& buffer : buffers_) buffer->expandBounds(box);
  return box;
}

void PrimitiveTreeLeaf::setForceImmediate(bool force) {
  forceImmediate_ = force;
  for (const auto& buffer : buffers_) buffer->setForceImmediate(force);
}

void PrimitiveTreeLeaf::setUseServerBuffers(bool use) {
  if (use == useServerBuffers_) return;
  useServerBuffers_ = use;
  for (const auto& buffer : buffers_) buffer->setUseServerBuffers(use);
}

// ---------------------------------------------------------------------------
// Tree

PrimitiveTree::PrimitiveTree()
    : polygonMode_(GL_FILL),
      defaultMaterial_(render::makeDefaultMaterial()),
      ownMaterial_(std::make_shared<render::Material>()) {}

PrimitiveTree::~PrimitiveTree() = default;

// Key and handler are added together, so that handlers_[i] renders the nodes split by key i;
// renderLevel depends on that match.
void PrimitiveTree::addLevel(std::uint32_t key, Handler handler) {
  addKey(key);
  handlers_.push_back(handler);
}

// The order of the calls is the order of the levels, outermost first. The highlight and shown keys
// share a handler that walks both levels at once and skips the second entry, and so do the
// allocator and material keys. The second entries keep keys and handlers in step, and each pair
// has to stay adjacent and in this order.
void PrimitiveTree::initAttributeKeys() {
  using K = primdata::PrimAttrSetBuf;
  addLevel(K::HighlightKey, &PrimitiveTree::renderVisibilityLevels);
  addLevel(K::ShownKey, &PrimitiveTree::renderVisibilityLevels);
  addLevel(K::SurfaceKey, &PrimitiveTree::renderSurfaceLevel);
  addLevel(K::ParamsKey, &PrimitiveTree::renderParamsLevel);
  addLevel(K::TypeKey, &PrimitiveTree::renderTypeLevel);
  addLevel(K::AllocatorsKey, &PrimitiveTree::renderMaterialLevels);
  addLevel(K::MaterialKey, &PrimitiveTree::renderMaterialLevels);
  addLevel(K::OpaqueKey, &PrimitiveTree::renderOpacityLevel);
}

// The first primitive's set stands for the whole group, which holds because the primitives of a
// drawable share their attributes. A source that answers no set also leads to the default set.
AnyAttrSetRef PrimitiveTree::setOf(DrawablePrim* drawable) const {
  if (drawable == nullptr || drawable->source == nullptr || drawable->primitives.empty()) {
    // A drawable without primitives is filed under the default set.
    return AnyAttrSetRef::adopt(primdata::PrimAttrSetBuf::defaultSet());
  }
  primdata::PrimAttrSetRef set = drawable->source->attrSet(drawable->primitives.front());
  if (!set) return AnyAttrSetRef::adopt(primdata::PrimAttrSetBuf::defaultSet());
  return AnyAttrSetRef::share(set.get());
}

// The tree's leaves are made here as PrimitiveTreeLeaf, which the static_casts in the other
// methods rely on.
AttributeLeaf<DrawablePrim*>* PrimitiveTree::newLeaf(std::uint32_t key, const AnyAttrSetRef& set) {
  return new PrimitiveTreeLeaf(key, set, useServerBuffers_, forceImmediate_);
}

std::vector<PrimitiveTreeLeaf*> PrimitiveTree::primitiveLeaves() {
  rebuild();
  std::vector<PrimitiveTreeLeaf*> out;
  out.reserve(leaves().size());
  for (AttributeLeaf<DrawablePrim*>* leaf : leaves()) {
    out.push_back(static_cast<PrimitiveTreeLeaf*>(leaf));
  }
  return out;
}

void PrimitiveTree::setUseGpuBuffers(bool use) {
  if (use == useServerBuffers_) return;
  // Set before primitiveLeaves, whose rebuild may make new leaves: those take the new value from
  // newLeaf, and the call on them then changes nothing.
  useServerBuffers_ = use;
  for (PrimitiveTreeLeaf* leaf : primitiveLeaves()) leaf->setUseServerBuffers(use);
}

// The buffers are uploaded whatever bind answers; its result is merely passed back to the caller.
bool PrimitiveTree::prepare(const render::PrepareInfo& info) {
  const bool bound = bind(info.surface);
  // Walks the leaves in place: a frame's prepare allocates nothing.
  rebuild();
  for (AttributeLeaf<DrawablePrim*>* leaf : leaves())
    static_cast<PrimitiveTreeLeaf*>(leaf)->upload(info);
  return bound;
}

// Collects in float, the buffers' type, and widens to double once at the end. When no buffer adds
// anything, own stays invalid and box is left as it was.
void PrimitiveTree::growBounds(themath::BoundingBox3<double>& box) const {
  // Empty leaves hold no buffer: a walk over every leaf needs no rebuild.
  themath::BoundingBox3<float> own;
  forEachLeaf(
      [&](const auto* leaf) { static_cast<const PrimitiveTreeLeaf*>(leaf)->expandBounds(own); });
  if (!own.isValid()) return;
  box.expandBox({own.minX, own.minY, own.minZ, own.maxX, own.maxY, own.maxZ});
}

// Sets GL's mode and the member together. The params level reads the member to decide on culling,
// so a bare glPolygonMode call would leave it out of date.
void PrimitiveTree::setPolygonMode(unsigned mode) {
  polygonMode_ = mode;
  glPolygonMode(GL_FRONT_AND_BACK, mode);
}

// Turns the frame's properties into the root context, walks the tree, and leaves 2D texturing
// unbound and disabled. An info without properties is read through an empty set.
void PrimitiveTree::render(const RInfo& info) {
  if (!isVisible()) return;
  rebuild();
  if (root() == nullptr || handlers_.empty()) return;

  namespace P = treeprops;
  static const render::SceneRenderProps empty;
  const render::SceneRenderProps& props = info.properties ? *info.properties : empty;
  Context context;
  context.info = &info;
  context.useMaterials = props.get(P::UseMaterials);
  context.useMaterialPrograms = props.get(P::UseMaterialPrograms);
  context.useDefaultMaterial = props.get(P::UseDefaultMaterial);
  context.wireframeOnly = props.get(P::WireframeOnly);
  context.showEdges = props.get(P::ShowEdges);
  context.outlineAsWireframe = props.get(P::OutlineAsWireframe);
  context.edgeFlags = props.get(P::EdgeFlags);
  context.vertexColors = props.get(P::VertexColors);
  context.normals = props.get(P::Normals);
  context.texCoords = props.get(P::TexCoords);
  context.drawPoints = props.get(P::DrawPoints);
  context.drawLines = props.get(P::DrawLines);
  context.drawFaces = props.get(P::DrawFaces);
  context.cullBackFaces = props.get(P::CullBackFaces);
  context.allSurfaceKinds = props.get(P::AllSurfaceKinds);
  context.overrideColor = props.get(P::OverrideColor);
  // Lighting starts from the presence of a light model; the levels below can turn it off but never
  // on.
  context.lighting = shading::lightModelOf(info) != nullptr;

  // The levels below add to these members, so each walk has to start from known values.
  baseLineWidth_ = 1.0f;
  basePointSize_ = 1.0f;
  polygonMode_ = GL_FILL;
  renderLevel(context, root(), 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

// Runs the level's handler and tells it the number of the level below. A null node is accepted, so
// handlers can pass on a findChild result unchecked.
void PrimitiveTree::renderLevel(const Context& context, Node* node, std::size_t level) {
  if (node == nullptr) return;
  if (level >= handlers_.size()) {
    // Below the last key: nothing but the leaves, drawn by the opacity
    // level above.
    return;
  }
  (this->*handlers_[level])(context, node, level + 1);
}

// Treats the highlight and shown levels together, because the way a primitive is drawn depends on
// both. Outside wireframe, plain shown primitives come first, then the stippled highlighted faces,
// then the plain ones' edges, and last the highlight outlines. Primitives neither shown nor
// highlighted are not looked up, and so not drawn.
void PrimitiveTree::renderVisibilityLevels(const Context& context, Node* node, std::size_t next) {
  Branch* branch = node->asBranch();
  if (branch == nullptr) return;
  Node* highlighted = branch->findChild(true);
  Node* plain = branch->findChild(false);
  auto shown = [](Node* n, bool value) -> Node* {
    Branch* b = n ? n->asBranch() : nullptr;
    return b ? b->findChild(value) : nullptr;
  };
  Node* a = shown(highlighted, true);   // highlighted and shown
  Node* b = shown(highlighted, false);  // highlighted and hidden
  Node* c = shown(plain, true);         // shown
  const std::size_t after = next + 1;   // the level after the shown key
  const std::uint32_t pass = context.info->pass;

  // The base for flat drawing in one colour: with materials and the default material off, the
  // material levels paint everything in overrideColor.
  Context p = context;
  p.useDefaultMaterial = false;
  p.useMaterials = false;
  p.useMaterialPrograms = false;
  p.vertexColors = false;
  p.normals = false;
  p.texCoords = false;
  p.showEdges = false;

  // Spans the whole method, so the changes to polygon mode, culling, stipple and lighting end with
  // it, on the early returns too.
  gl::GLAttribScope attributes(GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_POLYGON_BIT |
                                   GL_POLYGON_STIPPLE_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT,
                               0);
  auto highlightContext = [](Context k) {
    k.drawPoints = false;
    k.drawLines = false;
    k.drawFaces = true;
    k.cullBackFaces = false;
    k.showEdges = false;
    k.allSurfaceKinds = true;
    k.overrideColor = kHighlightColor;
    return k;
  };

  if (context.wireframeOnly) {
    // Wireframe takes both surface kinds in one walk, so the first opaque pass is left out,
    // highlight outlines included.
    if (pass == render::irenderable::FirstOpaquePass) return;
    if (c != nullptr) {
      glDisable(GL_CULL_FACE);
      setPolygonMode(GL_LINE);
      Context k = context;
      k.allSurfaceKinds = true;
      k.useMaterials = false;
      k.useMaterialPrograms = false;
      k.showEdges = true;
      renderLevel(k, c, after);
      setPolygonMode(GL_FILL);
    }
  } else {
    if (c != nullptr) {
      Context k = context;
      // With edges on, the type level would draw these faces unlit; the edges get a walk of their
      // own further down.
      k.showEdges = false;
      renderLevel(k, c, after);
    }
    // The walk above is split by surface kind between the opaque passes. What follows takes both
    // kinds at once, so running it in the first pass as well would draw it twice.
    if (pass == render::irenderable::FirstOpaquePass) return;
    // Shown primitives keep the frame's material settings, while hidden ones below start from the
    // flat context; the two stipple scopes get opposite arguments.
    if (a != nullptr) {
      const Context k = highlightContext(context);
      gl::StippleScope stipple(context.info->surface, true);
      renderLevel(k, a, after);
    }
    if (b != nullptr) {
      const Context k = highlightContext(p);
      gl::StippleScope stipple(context.info->surface, false);
      renderLevel(k, b, after);
    }
    if (context.showEdges && c != nullptr) {
      // Walks the same faces a second time, as lines in the edge colour. Points and lines have no
      // face edges and are left out.
      setPolygonMode(GL_LINE);
      Context k = p;
      k.showEdges = true;
      k.overrideColor = kEdgeColor;
      k.allSurfaceKinds = true;
      k.drawPoints = false;
      k.drawLines = false;
      k.drawFaces = true;
      renderLevel(k, c, after);
      setPolygonMode(GL_FILL);
    }
  }

  if (a != nullptr || b != nullptr) {
    glDisable(GL_LIGHTING);
    gl::OutlineScope outline;
    // Raising the bases widens all outlines, while each parameter set still adds its own extra
    // width on top.
    const float lineWidth = baseLineWidth_;
    const float pointSize = basePointSize_;
    baseLineWidth_ = gl::highlightLineWidth;
    basePointSize_ = gl::highlightPointSize;
    Context k = p;
    if (context.outlineAsWireframe) {
      k.showEdges = true;
    } else {
      k.drawPoints = true;
      k.drawLines = true;
      k.drawFaces = false;
    }
    k.allSurfaceKinds = true;
    k.lighting = false;
    k.overrideColor = kHighlightColor;
    // The outline scope draws polygons as lines.
    const unsigned mode = polygonMode_;
    // Only the member changes, as the scope has already set GL's mode; with GL_LINE here the
    // params level leaves culling off.
    polygonMode_ = GL_LINE;
    renderLevel(k, a, after);
    renderLevel(k, b, after);
    polygonMode_ = mode;
    baseLineWidth_ = lineWidth;
    basePointSize_ = pointSize;
  }
}

// Children valued true belong to the first opaque pass and those valued false to a later opaque
// one; a missing value counts as true. The translucent pass takes both, as does a context with
// allSurfaceKinds.
void PrimitiveTree::renderSurfaceLevel(const Context& context, Node* node, std::size_t next) {
  Branch* branch = node->asBranch();
  if (branch == nullptr) return;
  const std::uint32_t pass = context.info->pass;
  const bool all = context.allSurfaceKinds || pass == render::irenderable::TranslucentPass;
  for (const auto& child : branch->children()) {
    if (all || boolOf(child.value, true) == (pass == render::irenderable::FirstOpaquePass)) {
      renderLevel(context, child.node, next);
    }
  }
}

// Sets up each child in full from the values found on entry, not from its sibling's, so widths do
// not pile up from one child to the next.
void PrimitiveTree::renderParamsLevel(const Context& context, Node* node, std::size_t next) {
  Branch* branch = node->asBranch();
  if (branch == nullptr || branch->childCount() == 0) return;
  const float lineWidth = baseLineWidth_;
  const float pointSize = basePointSize_;
  // Culling is for filled polygons; in line mode the outlines of back faces have to stay visible.
  const bool cull = polygonMode_ == GL_FILL && context.cullBackFaces;
  for (const auto& child : branch->children()) {
    const primdata::PrimAttrParams* given =
        primdata::attrValue<primdata::PrimAttrParams>(child.value);
    const primdata::PrimAttrParams p = given ? *given : primdata::PrimAttrParams{};
    // A width of 1 adds nothing to the base. Base 1 with width 3 gives 1 + 3 - 1 = 3; over a base
    // of 4 the same set gives 6.
    baseLineWidth_ = lineWidth + p.lineWidth - 1.0f;
    glLineWidth(baseLineWidth_);
    if (p.stipplePattern == 0xFFFF) {
      glDisable(GL_LINE_STIPPLE);
    } else {
      glEnable(GL_LINE_STIPPLE);
      glLineStipple(p.stippleFactor, p.stipplePattern);
    }
    if (cull && (p.flags & primdata::PrimAttrParams::CullBackFaces)) {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
    } else {
      glDisable(GL_CULL_FACE);
    }
    glFrontFace((p.flags & primdata::PrimAttrParams::ClockwiseFront) ? GL_CW : GL_CCW);
    basePointSize_ = pointSize + p.pointSize - 1.0f;
    glPointSize(basePointSize_);
    renderLevel(context, child.node, next);
  }
  baseLineWidth_ = lineWidth;
  basePointSize_ = pointSize;
  // The widths return to their values on entry, whereas stipple, culling and winding go to fixed
  // values whatever they were before.
  glLineWidth(lineWidth);
  glPointSize(pointSize);
  glDisable(GL_LINE_STIPPLE);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
}

// Drops the primitive kinds the context does not want and settles lighting per type. Whatever is
// neither point nor line counts as a surface, and a missing type counts as points, as in the
// leaf's constructor.
void PrimitiveTree::renderTypeLevel(const Context& context, Node* node, std::size_t next) {
  Branch* branch = node->asBranch();
  if (branch == nullptr) return;
  for (const auto& child : branch->children()) {
    const primdata::PrimType* given = primdata::attrValue<primdata::PrimType>(child.value);
    const std::uint32_t t = given ? std::uint32_t(*given) : std::uint32_t(primdata::PointType);
    const bool point = t == primdata::PointType;
    const bool line = isLineType(t);
    const bool surface = !point && !line;
    if ((point && !context.drawPoints) || (surface && !context.drawFaces) ||
        (line && !context.drawLines)) {
      continue;
    }
    // One scope per type, so that blending enabled for points or lighting disabled for lines does
    // not carry over to the next type.
    gl::GLAttribScope attributes(GL_ENABLE_BIT | GL_POLYGON_BIT, 0);
    Context k = context;
    // Points, lines and the edges of surfaces are never lit, even when the frame has a light
    // model.
    const bool lit = surface && !context.showEdges && context.lighting;
    if (!lit && point) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_POINT_SMOOTH);
    }
    // Optional because it is for surfaces alone, yet it has to last until the leaves below are
    // drawn at the end of the iteration.
    std::optional<gl::PolygonOffsetScope> offset;
    if (surface) offset.emplace(*context.info, !context.showEdges);
    if (!lit) {
      k.normals = false;
      glDisable(GL_LIGHTING);
    }
    k.lighting = lit;
    k.drawType = t;
    renderLevel(k, child.node, next);
  }
}

const std::shared_ptr<render::SceneRenderProps>& PrimitiveTree::unlitProperties(
    const std::shared_ptr<render::SceneRenderProps>& properties) {
  // A set over the frame's that only takes the light model out: made again
  // only for other properties, so a frame after the first allocates nothing.
  if (!unlitProperties_ || unlitProperties_->parent() != properties) {
    unlitProperties_ = std::make_shared<render::SceneRenderProps>(
        std::static_pointer_cast<render::SceneRenderProps::Props>(properties));
    // The null pointer is stored on purpose: it hides the parent's light model, where a missing
    // entry would let that one show through.
    unlitProperties_->set(shading::lightModelKey(), std::shared_ptr<shading::LightModel>());
  }
  return unlitProperties_;
}

// Draws a subtree with one material under a program the caller has begun and will end, so that
// many materials can share one begin. False when the material could not be applied; nothing is
// drawn then, and endMaterial is not called.
bool PrimitiveTree::drawWithMaterial(const Context& context, render::IMaterialProgram& program,
                                     const std::shared_ptr<render::Material>& material, Node* node,
                                     std::size_t level) {
  const RInfo& info = *context.info;
  const bool shaded = render::irenderable::isShadedPass(info.pass);
  const render::MaterialState state = program.materialState(material, shaded, !shaded, true);
  Context k = context;
  k.texCoords = state.usesTexCoords;
  if (state.vertexChannels == 0) {
    // The material alone decides the colour, and the program the pass.
    k.vertexColors = false;
    k.drawOpaque = true;
    k.drawTranslucent = true;
  } else {
    // Vertex alpha splits the primitives between the passes.
    k.drawOpaque = shaded;
    k.drawTranslucent = !shaded;
  }
  // An unlit level draws with the light model taken out of what the
  // program reads.
  RInfo local = info;
  // Only the program sees the changed copy; k.info still points at the frame's info, which the
  // leaves draw with.
  if (!context.lighting && info.properties) local.properties = unlitProperties(info.properties);
  render::IMaterialProgram* applied = program.applyMaterial(local, shaded, material, state);
  if (applied == nullptr) return false;
  // Declared at this level so that the adapter stays alive through renderLevel, since k.target
  // points into it.
  std::optional<BindTargetArrays> arrays;
  if (program.bindTarget()) arrays.emplace(*program.bindTarget());
  k.target = arrays ? &*arrays : nullptr;
  renderLevel(k, node, level);
  // Ends what applyMaterial returned, which need not be the program passed in.
  applied->endMaterial();
  return true;
}

// Treats the allocator and material levels together in one of three ways: a single material for
// everything when materials are off, one program per allocator pair with the nodes' own materials,
// or one default program for all those materials. A program is begun once and kept for all the
// materials drawn under it.
void PrimitiveTree::renderMaterialLevels(const Context& context, Node* node, std::size_t next) {
  Branch* branch = node->asBranch();
  if (branch == nullptr) return;
  const RInfo& info = *context.info;
  const std::size_t after = next + 1;  // the level after the material key
  render::MaterialPrograms* programs =
      info.surface != nullptr ? info.surface->materialPrograms().get() : nullptr;
  // An unlit level asks for its program with light mode 0, whatever light model the frame has.
  const std::uint64_t lightMode =
      context.lighting ? shading::lightModeOf(shading::lightModelOf(info)) : 0;
  // Null without a surface or its programs; callers treat that like a failed begin and draw
  // without a program.
  auto programFor = [&](const render::MatPgmAllocatorPair& pair) {
    std::shared_ptr<render::IMaterialProgram> program;
    if (programs != nullptr) {
      program = programs->getMaterialProgram(info.surface, pair.first, pair.second,
                                             info.clipPlaneCount(), lightMode);
    }
    return program;
  };
  // Empty when the node carries no material, and passed to the program like that.
  auto materialOf = [](const primdata::AttrPtr& value) {
    const auto* m = primdata::attrValue<std::shared_ptr<render::Material>>(value);
    return m ? *m : std::shared_ptr<render::Material>();
  };
  // Every material of every allocator pair under one begun program.
  auto drawAll = [&](render::IMaterialProgram& program,
                     const std::shared_ptr<render::Material>* only) {
    for (const auto& child : branch->children()) {
      Branch* materials = child.node->asBranch();
      if (materials == nullptr) continue;
      for (const auto& grandchild : materials->children()) {
        drawWithMaterial(context, program, only ? *only : materialOf(grandchild.value),
                         grandchild.node, after);
      }
    }
  };
  // Without a program (no material programs in the group) the primitives
  // are drawn with their vertex colours through the fixed-function arrays.
  auto drawWithout = [&](Branch* pairs) {
    // There is no material state to consult here, so the pass alone decides: shaded passes draw
    // the opaque leaves, the others the translucent ones.
    Context k = context;
    const bool shaded = render::irenderable::isShadedPass(info.pass);
    k.drawOpaque = shaded;
    k.drawTranslucent = !shaded;
    k.target = nullptr;
    for (const auto& child : pairs->children()) {
      if (Branch* materials = child.node->asBranch()) {
        for (const auto& grandchild : materials->children()) {
          renderLevel(k, grandchild.node, after);
        }
      }
    }
  };

  if (!context.useMaterials) {
    std::shared_ptr<render::Material> material = defaultMaterial_;
    if (!context.useDefaultMaterial) {
      // The colour is written only when it differs, so repeated drawing in one colour leaves the
      // material untouched.
      const auto& current = ownMaterial_->getColor(render::materialprops::Diffuse, false);
      const auto& wanted = context.overrideColor;
      if (current.x != wanted.x || current.y != wanted.y || current.z != wanted.z ||
          current.w != wanted.w) {
        ownMaterial_->setColor(render::materialprops::Diffuse, wanted);
      }
      material = ownMaterial_;
    }
    // The allocators come from the one material in use and not from the tree, so a single program
    // serves all the pairs that drawAll visits.
    const std::shared_ptr<render::IMaterialProgram> program =
        programFor(primdata::allocatorsForMaterial(material));
    render::IMaterialProgram* begun = program ? program->begin(info.surface) : nullptr;
    if (begun == nullptr) {
      drawWithout(branch);
      return;
    }
    drawAll(*begun, &material);
    begun->end();
  } else if (context.useMaterialPrograms) {
    for (const auto& child : branch->children()) {
      Branch* materials = child.node->asBranch();
      if (materials == nullptr) continue;
      const auto* pair = primdata::attrValue<render::MatPgmAllocatorPair>(child.value);
      const std::shared_ptr<render::IMaterialProgram> program =
          programFor(pair ? *pair : render::MatPgmAllocatorPair{});
      render::IMaterialProgram* begun = program ? program->begin(info.surface) : nullptr;
      if (begun == nullptr) {
        // Only this pair is drawn without a program; the next one may still get its own.
        Context k = context;
        const bool shaded = render::irenderable::isShadedPass(info.pass);
        k.drawOpaque = shaded;
        k.drawTranslucent = !shaded;
        k.target = nullptr;
        for (const auto& grandchild : materials->children()) renderLevel(k, grandchild.node, after);
        continue;
      }
      for (const auto& grandchild : materials->children()) {
        drawWithMaterial(context, *begun, materialOf(grandchild.value), grandchild.node, after);
      }
      begun->end();
    }
  } else {
    // Default channel masks select one program for everything, but each node still applies its own
    // material, as drawAll is given no replacement.
    const std::shared_ptr<render::IMaterialProgram> program =
        programFor(shading::allocatorsForKey(shading::ChannelMasks{}));
    render::IMaterialProgram* begun = program ? program->begin(info.surface) : nullptr;
    if (begun == nullptr) {
      drawWithout(branch);
      return;
    }
    drawAll(*begun, nullptr);
    begun->end();
  }
}

// Ends the walk: turns the context into draw flags and draws leaves instead of descending. Colours
// with lit normals give 1 | 2 = 3; an edge walk without colours or texture coordinates gives 8 if
// edge flags are on.
void PrimitiveTree::renderOpacityLevel(const Context& context, Node* node, std::size_t /*next*/) {
  Branch* branch = node->asBranch();
  if (branch == nullptr) return;
  const std::uint32_t flags =
      (context.vertexColors ? PrimitiveBuffer::Colors : 0u) |
      (context.normals && context.lighting ? PrimitiveBuffer::Normals : 0u) |
      (context.texCoords ? PrimitiveBuffer::TexCoords : 0u) |
      (context.showEdges && context.edgeFlags ? PrimitiveBuffer::OutlineEdges : 0u);
  auto drawLeaf = [&](Node* child) {
    AttributeLeaf<DrawablePrim*>* leaf = child ? child->asLeaf() : nullptr;
    if (leaf == nullptr || leaf->isEmpty()) return;
    static_cast<PrimitiveTreeLeaf*>(leaf)->draw(*context.info, context.drawType, flags,
                                                context.target);
  };
  // When both are on, the opaque leaf goes first. A missing child comes back as null, which
  // drawLeaf skips just as it does an empty leaf.
  if (context.drawOpaque) drawLeaf(branch->findChild(true));
  if (context.drawTranslucent) drawLeaf(branch->findChild(false));
}

}  // namespace primitives
