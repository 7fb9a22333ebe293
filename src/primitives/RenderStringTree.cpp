/*
 * Files groups of strings in an attribute tree of three levels, two state flags and then the font,
 * and draws them as text labels. Each leaf holds one label per string index of its groups, and
 * leaves with an equal font share one text renderer through a cache of weak pointers. Preparing a
 * frame sorts the labels of each leaf into one list per cull region; rendering walks the levels
 * from the root and draws the list of the region in question. So a prepare has to come before a
 * render: a leaf that has not been bound to the frame's regions draws nothing.
 */
#include "primitives/RenderStringTree.h"

#include <GL/gl.h>

#include <algorithm>
#include <unordered_set>

#include "gl/GLStateScopes.h"
#include "gl/RenderSurface.h"
#include "primitives/PrimitiveBuffer.h"
#include "primitives/StringRenderer.h"
#include "primitives/TextRenderer.h"

namespace primitives {

namespace {

using render::irenderable::RInfo;

RenderStringTreeLeaf::Color colorOf(const themath::Scalar4<float>& c) {
  return {c.x, c.y, c.z, c.w};
}

}  // namespace

// ---------------------------------------------------------------------------
// Leaf

RenderStringTreeLeaf::RenderStringTreeLeaf(std::uint32_t key, const AnyAttrSetRef& set,
                                           std::shared_ptr<TextRenderer> renderer)
    : AttributeLeaf(key, set), renderer_(std::move(renderer)) {}

// The groups are dereferenced here, so a group still filed must outlive its leaf. The back pointer
// is reset only while it names this leaf, because the group may have been filed in another one
// since.
RenderStringTreeLeaf::~RenderStringTreeLeaf() {
  regions_.clear();
  for (Entry& entry : entries_) {
    if (entry.group->leaf == this) entry.group->leaf = nullptr;
  }
}

// An empty predicate lets every group through.
void RenderStringTreeLeaf::collect(std::vector<DrawableRenderString*>& out,
                                   const Predicate& pass) const {
  for (const Entry& entry : entries_) {
    if (!pass || pass(entry.group)) out.push_back(entry.group);
  }
}

// New labels enter no region list here; they are drawn only after the next bindSurface. A group
// held already is refused, which keeps labelCount_ exact.
bool RenderStringTreeLeaf::add(DrawableRenderString* group) {
  if (labels(group) != nullptr) return false;
  Entry entry{group, {}};
  entry.labels.reserve(group->indices.size());
  for (std::uint64_t index : group->indices) {
    // Each label has an address of its own: it registers with its renderer.
    auto label = std::make_shared<StringRenderer>();
    label->setTextRenderer(renderer_);
    label->setRenderString(group->source->text(index));
    // Its own colour unless a draw gives another.
    label->setUseRendererColor(false);
    entry.labels.push_back(std::move(label));
  }
  labelCount_ += entry.labels.size();
  entries_.push_back(std::move(entry));
  group->leaf = this;
  return true;
}

bool RenderStringTreeLeaf::remove(DrawableRenderString* group) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [group](const Entry& e) { return e.group == group; });
  if (found == entries_.end()) return false;
  // The region lists keep no pointer to a label about to be destroyed.
  std::unordered_set<const StringRenderer*> gone;
  // Collecting the addresses first lets each region list be filtered in one pass, however many
  // labels the group has.
  for (const auto& label : found->labels) gone.insert(label.get());
  for (auto& list : regions_) {
    std::erase_if(list, [&gone](const StringRenderer* l) { return gone.count(l) != 0; });
  }
  // The count is taken before the erase, which destroys the labels and invalidates the iterator.
  labelCount_ -= found->labels.size();
  entries_.erase(found);
  if (group->leaf == this) group->leaf = nullptr;
  return true;
}

// The result points into entries_, so it holds only until the next add or remove on this leaf.
const std::vector<std::shared_ptr<StringRenderer>>* RenderStringTreeLeaf::labels(
    const DrawableRenderString* group) const {
  for (const Entry& entry : entries_) {
    if (entry.group == group) return &entry.labels;
  }
  return nullptr;
}

// Rebuilds the region lists from scratch. A label may stand in several lists, or in none when
// every region rejects it. Without cull regions there are no lists, and draw then returns at once.
void RenderStringTreeLeaf::bindSurface(const render::PrepareInfo& info) {
  const std::size_t n = info.cullRegions ? info.cullRegions->size() : 0;
  regions_.resize(n);
  for (std::size_t r = 0; r < n; ++r) {
    std::vector<StringRenderer*>& list = regions_[r];
    list.clear();
    list.reserve(labelCount_);
    const auto& region = (*info.cullRegions)[r];
    for (const Entry& entry : entries_) {
      for (const auto& label : entry.labels) {
        // A null region culls nothing, and only a classification of 1 drops the label. With 10
        // labels and the regions {null, R}, list 0 gets all 10 and list 1 those that R does not
        // classify as 1.
        if (!region || clipRegionClassifyBox(*region, label->getBounds()) != 1) {
          list.push_back(label.get());
        }
      }
    }
  }
}

void RenderStringTreeLeaf::draw(const RInfo& info, const Color* override) {
  // Covers a leaf not yet bound as well as an index beyond the regions of the last bindSurface.
  if (info.regionIndex >= regions_.size()) return;
  for (StringRenderer* label : regions_[info.regionIndex]) {
    if (info.pass == render::irenderable::TranslucentPass) label->renderInColor(info, override);
  }
}

void RenderStringTreeLeaf::expandBounds(themath::BoundingBox3<float>& box) const {
  themath::BoundingBox3<double> own;
  for (const Entry& entry : entries_) {
    for (const auto& label : entry.labels) label->growBounds(own);
  }
  // Without this check a leaf that has no bounds would merge the limits of an invalid box into the
  // caller's.
  if (!own.isValid()) return;
  box.minX = std::min(box.minX, float(own.minX));
  box.minY = std::min(box.minY, float(own.minY));
  box.minZ = std::min(box.minZ, float(own.minZ));
  box.maxX = std::max(box.maxX, float(own.maxX));
  box.maxY = std::max(box.maxY, float(own.maxY));
  box.maxZ = std::max(box.maxZ, float(own.maxZ));
}

// ---------------------------------------------------------------------------
// Tree

std::size_t RenderStringTree::FontHash::operator()(const primdata::RenderFont& font) const {
  return std::size_t(primdata::AttrValue<primdata::RenderFont>::hash(font));
}

RenderStringTree::RenderStringTree(gl::RenderSurface* context) : context_(context), fontCache_(8) {
  fontCache_.max_load_factor(1.0f);
}

RenderStringTree::~RenderStringTree() {
  // The leaves go first: they reset their groups' leaf.
  AttributeTree::clear();
}

// Key and handler are appended together, so handlers_[n] always serves the n-th key of the tree.
void RenderStringTree::addLevel(std::uint32_t key, Handler handler) {
  addKey(key);
  handlers_.push_back(handler);
}

// The order is fixed by renderStateLevels, which consumes both flag levels in one call and goes on
// at level 2, the font. The second flag still needs its entry: without it the font handler would
// sit at index 1 and the walk would end before reaching it.
void RenderStringTree::initAttributeKeys() {
  addLevel(primdata::TextAttrSetBuf::Flag1Key, &RenderStringTree::renderStateLevels);
  addLevel(primdata::TextAttrSetBuf::Flag2Key, &RenderStringTree::renderStateLevels);
  addLevel(primdata::TextAttrSetBuf::FontKey, &RenderStringTree::renderFontLevel);
}

void RenderStringTree::clear() {
  AttributeTree::clear();
  fontCache_.clear();
}

// The set of the first string stands for the whole group, so strings of one group are filed, and
// get their font, by that string alone. A group without source, strings or set goes under the
// default set.
AnyAttrSetRef RenderStringTree::setOf(DrawableRenderString* group) const {
  if (group == nullptr || group->source == nullptr || group->indices.empty()) {
    return AnyAttrSetRef::adopt(primdata::TextAttrSetBuf::defaultSet());
  }
  primdata::TextAttrSetRef set = group->source->attrSet(group->indices.front());
  if (!set) return AnyAttrSetRef::adopt(primdata::TextAttrSetBuf::defaultSet());
  return AnyAttrSetRef::share(set.get());
}

// Leaves that differ only in their flags get the same renderer, for instance the plain and the
// highlighted leaf of one font. The cache holds it weakly, so it lives as long as some leaf or
// other holder does; an expired slot is filled again here. A set without a font value falls back
// to a default RenderFont.
AttributeLeaf<DrawableRenderString*>* RenderStringTree::newLeaf(std::uint32_t key,
                                                                const AnyAttrSetRef& set) {
  const primdata::RenderFont* given =
      set ? primdata::attrValue<primdata::RenderFont>(set->get(primdata::TextAttrSetBuf::FontKey))
          : nullptr;
  const primdata::RenderFont font = given ? *given : primdata::RenderFont{};
  std::weak_ptr<TextRenderer>& cached = fontCache_[font];
  std::shared_ptr<TextRenderer> renderer = cached.lock();
  if (!renderer) {
    renderer = std::make_shared<TextRenderer>(context_);
    renderer->setFont(font);
    cached = renderer;
  }
  return new RenderStringTreeLeaf(key, set, std::move(renderer));
}

// Looks up without inserting; null means either an unknown font or one whose renderer has gone.
std::shared_ptr<TextRenderer> RenderStringTree::cachedRenderer(
    const primdata::RenderFont& font) const {
  const auto found = fontCache_.find(font);
  return found == fontCache_.end() ? nullptr : found->second.lock();
}

void RenderStringTree::setContext(gl::RenderSurface* surface) {
  if (surface == context_) return;
  context_ = surface;
  gl::SharedContext* group = surface ? surface->sharedContext() : nullptr;
  // Live renderers are switched in place, so the leaves keep the ones they hold; expired slots are
  // skipped.
  for (auto& [font, cached] : fontCache_) {
    if (std::shared_ptr<TextRenderer> renderer = cached.lock()) renderer->setContext(group);
  }
  modified(1);
}

void RenderStringTree::rebuild() {
  AttributeTree::rebuild();
  // Comes after the base rebuild so that renderers released along with their last leaf are dropped
  // from the cache at once.
  std::erase_if(fontCache_, [](const auto& entry) { return entry.second.expired(); });
}

std::vector<RenderStringTreeLeaf*> RenderStringTree::stringLeaves() {
  rebuild();
  std::vector<RenderStringTreeLeaf*> out;
  out.reserve(leaves().size());
  for (AttributeLeaf<DrawableRenderString*>* leaf : leaves()) {
    // The downcast holds because newLeaf creates no other leaf class.
    out.push_back(static_cast<RenderStringTreeLeaf*>(leaf));
  }
  return out;
}

// The region lists are refreshed even when the bind fails; the result reports the bind alone.
bool RenderStringTree::prepare(const render::PrepareInfo& info) {
  const bool bound = bind(info.surface);
  // Walks the leaves in place: a frame's prepare allocates nothing.
  rebuild();
  for (AttributeLeaf<DrawableRenderString*>* leaf : leaves()) {
    static_cast<RenderStringTreeLeaf*>(leaf)->bindSurface(info);
  }
  return bound;
}

void RenderStringTree::growBounds(themath::BoundingBox3<double>& box) const {
  themath::BoundingBox3<float> own;
  forEachLeaf(
      [&](const auto* leaf) { static_cast<const RenderStringTreeLeaf*>(leaf)->expandBounds(own); });
  // A tree without labels leaves the caller's box untouched.
  if (!own.isValid()) return;
  box.expandBox({own.minX, own.minY, own.minZ, own.maxX, own.maxY, own.maxZ});
}

// The context points at the caller's info and lives only for this call. Without properties it
// keeps its default colours.
void RenderStringTree::render(const RInfo& info) {
  if (!isVisible()) return;
  rebuild();
  if (root() == nullptr || handlers_.empty()) return;
  Context context;
  context.info = &info;
  if (info.properties) {
    context.ownColors = info.properties->get(stringtreeprops::OwnStringColors);
    context.overrideColor = info.properties->get(stringtreeprops::StringOverrideColor);
  }
  renderLevel(context, root(), 0);
  // The attribute scope of the state levels does not save GL_TEXTURE_BIT, so a texture bound while
  // drawing labels would otherwise stay bound for whatever is drawn next.
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

void RenderStringTree::renderLevel(const Context& context, Node* node, std::size_t level) {
  if (node == nullptr || level >= handlers_.size()) return;
  (this->*handlers_[level])(context, node, level + 1);
}

// Resolves both flags at once, the first choosing highlighted or plain, the second shown or
// hidden. Plain shown strings are drawn first, then the highlighted ones, whether shown or hidden.
// For example, flags (true, false) end up in b and are drawn in the highlight colour, while
// (false, false) is never looked up and so stays invisible.
void RenderStringTree::renderStateLevels(const Context& context, Node* node, std::size_t next) {
  AttributeBranch<DrawableRenderString*>* branch = node->asBranch();
  if (branch == nullptr) return;
  auto shown = [](Node* n, bool value) -> Node* {
    auto* b = n ? n->asBranch() : nullptr;
    return b ? b->findChild(value) : nullptr;
  };
  Node* highlighted = branch->findChild(true);
  Node* plain = branch->findChild(false);
  Node* a = shown(highlighted, true);
  Node* b = shown(highlighted, false);
  Node* c = shown(plain, true);
  const std::size_t after = next + 1;  // the level after the shown key
  gl::GLAttribScope attributes(GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_POLYGON_BIT |
                                   GL_POLYGON_STIPPLE_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT,
                               0);
  renderLevel(context, c, after);
  if (a != nullptr || b != nullptr) {
    // Works on a copy so that the caller's colours survive. Turning ownColors off makes the font
    // level pass the override, here the highlight colour in place of the one from the properties.
    Context k = context;
    k.ownColors = false;
    k.overrideColor = kHighlightColor;
    renderLevel(k, a, after);
    renderLevel(k, b, after);
  }
}

// The last level: its children are the leaves, and the font itself sits in each leaf's renderer,
// so nothing is set per child. A null colour lets the labels keep their own.
void RenderStringTree::renderFontLevel(const Context& context, Node* node, std::size_t /*next*/) {
  AttributeBranch<DrawableRenderString*>* branch = node->asBranch();
  if (branch == nullptr) return;
  const RenderStringTreeLeaf::Color override = colorOf(context.overrideColor);
  for (const auto& child : branch->children()) {
    AttributeLeaf<DrawableRenderString*>* leaf = child.node->asLeaf();
    if (leaf == nullptr) continue;
    static_cast<RenderStringTreeLeaf*>(leaf)->draw(*context.info,
                                                   context.ownColors ? nullptr : &override);
  }
}

}  // namespace primitives
