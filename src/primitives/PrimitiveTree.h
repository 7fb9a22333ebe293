#pragma once

// The renderable through which a scene draws the primitives of all its
// objects. The scene hands it drawables (runs of primitives of one source
// sharing one attribute set); the tree files them in an attribute tree over
// the eight keys of the primitive sets, and each level sets the GL state its
// key stands for: visibility and highlighting (key 6 and 7), surface kind
// against the pass (2), line and point parameters and culling (0), primitive
// type with lighting and blending (5), material program and material (3
// and 4), opacity (1). The leaves pack their drawables into primitive
// buffers of at most 32768 vertices and draw them through the bind target
// of the material program in force.
//
// The tree is drawn once per pass with the same entry; the pass decides what
// each level lets through: surfaces in pass 0, points and lines in pass 1,
// both in pass 2 (where the opacity level lets the translucent ones
// through), highlights and outlines in passes 1 and 2.
//
// Threads: the tree is built, changed and drawn on the render thread of its
// scene, with the group's context current while it draws and uploads.

#include "gl/IRenderable.h"
#include "primitives/AttributeTree.h"
#include "primitives/PrimitiveBuffer.h"
#include "render/MaterialProgram.h"
#include "render/SceneRenderProps.h"
#include "themath/Scalar.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace render {
class Material;
}  // namespace render

namespace primitives {

// The render properties the tree reads. The scene options (ids 0 to 13)
// are the application's; the others are the tree's own, read once at the
// start of a frame so that a caller may preset them.
namespace treeprops {
using render::SceneRenderProps;
inline const SceneRenderProps::Prop<bool> UseMaterials{0, true};
inline const SceneRenderProps::Prop<bool> UseMaterialPrograms{1, true};
inline const SceneRenderProps::Prop<bool> UseDefaultMaterial{2, true};
inline const SceneRenderProps::Prop<bool> WireframeOnly{6, false};
inline const SceneRenderProps::Prop<bool> ShowEdges{7, false};
inline const SceneRenderProps::Prop<bool> OutlineAsWireframe{10, true};
inline const SceneRenderProps::Prop<bool> EdgeFlags{13, true};
inline const SceneRenderProps::Prop<bool> VertexColors{0x000A234F, true};
inline const SceneRenderProps::Prop<bool> Normals{0x0098A3BA, true};
inline const SceneRenderProps::Prop<bool> TexCoords{0x00008FAB, false};
inline const SceneRenderProps::Prop<bool> DrawPoints{0x012398FA, true};
inline const SceneRenderProps::Prop<bool> DrawLines{0x00088FAD, true};
inline const SceneRenderProps::Prop<bool> DrawFaces{0x0008F8D7, true};
inline const SceneRenderProps::Prop<bool> CullBackFaces{0x08FA73FA, true};
inline const SceneRenderProps::Prop<bool> AllSurfaceKinds{0x078331BA, false};
inline const SceneRenderProps::Prop<themath::Scalar4<float>> OverrideColor{0x08FA9832,
                                                                           {0, 0, 0, 1}};
}  // namespace treeprops

// A leaf of the primitive tree: its drawables packed into primitive
// buffers in creation order. A drawable larger than the room left is split
// over several buffers; a buffer goes when its last drawable goes.
class PrimitiveTreeLeaf final : public AttributeLeaf<DrawablePrim*> {
 public:
  PrimitiveTreeLeaf(std::uint32_t key, const AnyAttrSetRef& set, bool useServerBuffers,
                    bool forceImmediate);
  ~PrimitiveTreeLeaf() override;

  // The drawables in filing order.
  void collect(std::vector<DrawablePrim*>& out, const Predicate& pass) const override;
  // Packs the drawable: whole into the first buffer with room for it,
  // else from the room left in the last buffer on into new ones. False
  // when it is held already.
  bool add(DrawablePrim* drawable) override;
  bool remove(DrawablePrim* drawable) override;
  // No drawable held.
  bool isEmpty() const override { return pieces_.empty(); }

  void upload(const render::PrepareInfo& info);
  void draw(const render::irenderable::RInfo& info, std::uint32_t mode, std::uint32_t flags,
            IVertexArrayTarget* target);
  themath::BoundingBox3<float>& expandBounds(themath::BoundingBox3<float>& box) const;
  void setForceImmediate(bool force);
  void setUseServerBuffers(bool use);

  primdata::PrimType type() const { return type_; }
  const std::vector<std::unique_ptr<PrimitiveBuffer>>& buffers() const { return buffers_; }
  // The pieces of the drawable in buffer order; null when it is not held.
  const std::vector<std::unique_ptr<PrimitiveBufferPiece>>* placements(
      const DrawablePrim* drawable) const;

 private:
  std::unique_ptr<PrimitiveBuffer> newBuffer() const;

  primdata::PrimType type_;
  bool useServerBuffers_;
  bool forceImmediate_;
  std::vector<std::unique_ptr<PrimitiveBuffer>> buffers_;
  // The buffers keep pointers to the pieces: each piece has a fixed address.
  std::unordered_map<const DrawablePrim*, std::vector<std::unique_ptr<PrimitiveBufferPiece>>>
      pieces_;
  // Filing order, for collect.
  std::vector<DrawablePrim*> order_;
};

class PrimitiveTree : public gl::IRenderable, public AttributeTree<DrawablePrim*> {
 public:
  // Opaque yellow; edges are black.
  static constexpr themath::Scalar4<float> kHighlightColor{1, 1, 0, 1};
  static constexpr themath::Scalar4<float> kEdgeColor{0, 0, 0, 1};

  PrimitiveTree();
  ~PrimitiveTree() override;

  // Installs the eight keys and their level handlers; the owner calls it
  // once, right after construction.
  void initAttributeKeys();

  bool add(DrawablePrim* drawable) { return AttributeTree::add(drawable); }
  bool remove(DrawablePrim* drawable, bool prune) { return AttributeTree::remove(drawable, prune); }
  void clear() { AttributeTree::clear(); }

  // Server buffers or client memory for every buffer, now and later.
  void setUseGpuBuffers(bool use);
  bool useGpuBuffers() const { return useServerBuffers_; }

  // Rebuilds, then uploads every leaf's buffers for the frame.
  bool prepare(const render::PrepareInfo& info) override;
  void render(const render::irenderable::RInfo& info) override;
  // The bounds of every buffer's vertices.
  void growBounds(themath::BoundingBox3<double>& box) const override;

  // The leaves after a rebuild, as the tree's own leaf class.
  std::vector<PrimitiveTreeLeaf*> primitiveLeaves();

 protected:
  AnyAttrSetRef setOf(DrawablePrim* drawable) const override;
  AttributeLeaf<DrawablePrim*>* newLeaf(std::uint32_t key, const AnyAttrSetRef& set) override;

 private:
  struct Context;
  using Handler = void (PrimitiveTree::*)(const Context&, AttributeNode<DrawablePrim*>*,
                                          std::size_t);

  void addLevel(std::uint32_t key, Handler handler);
  void renderLevel(const Context& context, AttributeNode<DrawablePrim*>* node, std::size_t level);
  void renderChildren(const Context& context, AttributeNode<DrawablePrim*>* node,
                      std::size_t level);
  void renderVisibilityLevels(const Context& context, AttributeNode<DrawablePrim*>* node,
                              std::size_t level);
  void renderSurfaceLevel(const Context& context, AttributeNode<DrawablePrim*>* node,
                          std::size_t level);
  void renderParamsLevel(const Context& context, AttributeNode<DrawablePrim*>* node,
                         std::size_t level);
  void renderTypeLevel(const Context& context, AttributeNode<DrawablePrim*>* node,
                       std::size_t level);
  void renderMaterialLevels(const Context& context, AttributeNode<DrawablePrim*>* node,
                            std::size_t level);
  void renderOpacityLevel(const Context& context, AttributeNode<DrawablePrim*>* node,
                          std::size_t level);
  // Applies the material and draws the node's subtree at the level; answers
  // whether the material was applied.
  bool drawWithMaterial(const Context& context, render::IMaterialProgram& program,
                        const std::shared_ptr<render::Material>& material,
                        AttributeNode<DrawablePrim*>* node, std::size_t level);
  void setPolygonMode(unsigned mode);
  // The properties with the light model taken out, for the unlit levels.
  const std::shared_ptr<render::SceneRenderProps>& unlitProperties(
      const std::shared_ptr<render::SceneRenderProps>& properties);

  std::vector<Handler> handlers_;
  bool forceImmediate_ = false;
  bool useServerBuffers_ = true;
  float baseLineWidth_ = 1.0f;
  float basePointSize_ = 1.0f;
  unsigned polygonMode_;
  std::shared_ptr<render::Material> defaultMaterial_;
  std::shared_ptr<render::Material> ownMaterial_;
  std::shared_ptr<render::SceneRenderProps> unlitProperties_;
};

}  // namespace primitives
