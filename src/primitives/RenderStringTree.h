#pragma once

// The labels of a scene's objects, drawn as the text counterpart of the
// primitive tree. The scene hands it groups of text items (items of one
// text source sharing one text attribute set); the tree files them over the
// three keys of the text sets (highlighted, shown, font), so that
// highlighted and hidden labels are told apart once per group and every
// distinct font gets one text renderer, shared by all the labels that use
// it through a font cache that keeps no renderer alive. Each item becomes
// one string renderer in the leaf of its set.
//
// Before drawing, a leaf sorts its labels into one list per clip region of
// the frame (the labels whose bounds are not outside the region); a group
// removed meanwhile leaves those lists at once. Labels draw in the
// translucent pass, in their own colours or in the one colour the render
// properties or the highlight give; drawing changes neither the labels nor
// their shared renderers, so it tells no listener anything.
//
// Threads: built, changed and drawn on the render thread of its scene.

#include "gl/IRenderable.h"
#include "primdata/PrimAttrSetBuf.h"
#include "primdata/TextSource.h"
#include "primitives/AttributeTree.h"
#include "render/SceneRenderProps.h"
#include "themath/BoundingBox3.h"
#include "themath/Scalar.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace primitives {

class RenderStringTreeLeaf;
class StringRenderer;
class TextRenderer;

// Items of one text source that share one attribute set (the set of the
// first index). Not owned by the tree; the source outlives its filing.
struct DrawableRenderString {
  primdata::ITextSrc* source = nullptr;
  std::vector<std::uint64_t> indices;
  // The leaf that holds the group while it is filed.
  RenderStringTreeLeaf* leaf = nullptr;
};

namespace stringtreeprops {
using render::SceneRenderProps;
// Labels in their own colours; false draws them all in StringOverrideColor.
inline const SceneRenderProps::Prop<bool> OwnStringColors{0x00AAAF83, true};
inline const SceneRenderProps::Prop<themath::Scalar4<float>> StringOverrideColor{0x00AAAF84,
                                                                                 {0, 0, 0, 1}};
}  // namespace stringtreeprops

class RenderStringTreeLeaf final : public AttributeLeaf<DrawableRenderString*> {
 public:
  using Color = std::array<float, 4>;

  RenderStringTreeLeaf(std::uint32_t key, const AnyAttrSetRef& set,
                       std::shared_ptr<TextRenderer> renderer);
  ~RenderStringTreeLeaf() override;

  // The groups in filing order.
  void collect(std::vector<DrawableRenderString*>& out, const Predicate& pass) const override;
  // One string renderer per index; false when the group is filed already.
  bool add(DrawableRenderString* group) override;
  // Destroys the group's labels and takes them out of the region lists.
  bool remove(DrawableRenderString* group) override;
  bool isEmpty() const override { return entries_.empty(); }

  // One list per cull region of the frame: the labels not outside it.
  void bindSurface(const render::PrepareInfo& info);
  // The labels of the info's region, in the override colour when given;
  // nothing for a region the last bind made no list for.
  void draw(const render::irenderable::RInfo& info, const Color* override);
  void expandBounds(themath::BoundingBox3<float>& box) const;

  const std::shared_ptr<TextRenderer>& textRenderer() const { return renderer_; }
  std::size_t labelCount() const { return labelCount_; }
  std::size_t regionCount() const { return regions_.size(); }
  const std::vector<StringRenderer*>& regionList(std::size_t region) const {
    return regions_.at(region);
  }
  // The labels of a group, in index order; null when it is not filed here.
  const std::vector<std::shared_ptr<StringRenderer>>* labels(
      const DrawableRenderString* group) const;

 private:
  struct Entry {
    DrawableRenderString* group;
    std::vector<std::shared_ptr<StringRenderer>> labels;
  };

  std::shared_ptr<TextRenderer> renderer_;
  std::vector<Entry> entries_;
  std::vector<std::vector<StringRenderer*>> regions_;
  std::size_t labelCount_ = 0;
};

class RenderStringTree : public gl::IRenderable, public AttributeTree<DrawableRenderString*> {
 public:
  static constexpr themath::Scalar4<float> kHighlightColor{1, 1, 0, 1};

  // The text renderers are made for the surface's context group (none
  // without a surface: each then takes the group it first draws in).
  explicit RenderStringTree(gl::RenderSurface* context = nullptr);
  ~RenderStringTree() override;

  // Installs the three keys and their level handlers; called once, right
  // after construction.
  void initAttributeKeys();

  bool add(DrawableRenderString* group) { return AttributeTree::add(group); }
  bool remove(DrawableRenderString* group, bool prune) {
    return AttributeTree::remove(group, prune);
  }
  // Also empties the font cache.
  void clear();
  // Moves every live text renderer to the surface's group (clears their
  // group without a surface); notifies change 1. Nothing when it is the
  // surface held.
  void setContext(gl::RenderSurface* surface);
  gl::RenderSurface* context() const { return context_; }
  // Prunes, lists the leaves again and forgets the fonts whose renderer
  // died.
  void rebuild();

  // Rebuilds and sorts every leaf's labels into the frame's regions.
  bool prepare(const render::PrepareInfo& info) override;
  void render(const render::irenderable::RInfo& info) override;
  void growBounds(themath::BoundingBox3<double>& box) const override;

  std::size_t fontCacheSize() const { return fontCache_.size(); }
  // The live renderer of the font, or null.
  std::shared_ptr<TextRenderer> cachedRenderer(const primdata::RenderFont& font) const;
  std::vector<RenderStringTreeLeaf*> stringLeaves();

 protected:
  AnyAttrSetRef setOf(DrawableRenderString* group) const override;
  AttributeLeaf<DrawableRenderString*>* newLeaf(std::uint32_t key,
                                                const AnyAttrSetRef& set) override;

 private:
  struct Context {
    const render::irenderable::RInfo* info = nullptr;
    bool ownColors = true;
    themath::Scalar4<float> overrideColor{0, 0, 0, 1};
  };
  using Node = AttributeNode<DrawableRenderString*>;
  using Handler = void (RenderStringTree::*)(const Context&, Node*, std::size_t);

  void addLevel(std::uint32_t key, Handler handler);
  void renderLevel(const Context& context, Node* node, std::size_t level);
  void renderStateLevels(const Context& context, Node* node, std::size_t next);
  void renderFontLevel(const Context& context, Node* node, std::size_t next);

  struct FontHash {
    std::size_t operator()(const primdata::RenderFont& font) const;
  };

  std::vector<Handler> handlers_;
  gl::RenderSurface* context_;
  std::unordered_map<primdata::RenderFont, std::weak_ptr<TextRenderer>, FontHash> fontCache_;
};

}  // namespace primitives
