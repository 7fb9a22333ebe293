#pragma once

// A batch of drawable primitives of one type, copied into one vertex buffer
// and drawn with a single draw call: glDrawArrays, or glDrawElements over
// the outline-edge index list when outlines are asked for. A batch holds at
// most 32768 vertices, so that every vertex index fits 16 bits; larger
// groups are spread over several batches. When the GPU buffers cannot be
// built, or immediate mode is forced, the primitives are drawn one by one
// between glBegin and glEnd.
//
// The batch keeps the bounds of its vertices and, per clip region of the
// last upload, whether they may be visible there.
//
// Context groups share no objects, so each group the batch is uploaded in
// holds buffers of its own, made there and filled from the batch's vertices
// when the batch changed since that group's last upload: a batch shown in
// several groups in turn is uploaded once per group and change, never moved
// from group to group. The buffers of a group that has gone are dropped when
// the next group's are made, and those still alive are released in their own
// groups (on another thread than theirs, through their pending releases) when
// the batch goes. A draw in a group whose buffers do not hold the batch's
// current vertices (no upload there since the change) draws the primitives
// one by one instead.
//
// Threads: one thread at a time uploads and draws the batch, with the
// context of the upload's or draw's surface current.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/notify/Modifiable.h"
#include "gl/PerGroup.h"
#include "primdata/IPrimitiveSource.h"
#include "primitives/VertexBuffer.h"
#include "render/RenderInfo.h"
#include "themath/BoundingBox3.h"
#include "themath/ConvexHull3.h"

namespace gl {
class RenderSurface;
class SharedContext;
}  // namespace gl

namespace primitives {

class PrimitiveBuffer;

// A group of primitives of one source that share their attributes; not
// owned by the batches that hold its primitives.
struct DrawablePrim {
  primdata::IPrimitiveSource* source = nullptr;
  // Indices of the source's primitives.
  std::vector<std::uint64_t> primitives;
};

// The part of a drawable placed in one batch: `vertexCount` vertices of the
// drawable's primitives from `firstPrimitive` on. Kept by the drawable's
// owner.
struct PrimitiveBufferPiece {
  PrimitiveBuffer* buffer = nullptr;
  std::size_t firstPrimitive = 0;
  std::uint32_t vertexCount = 0;
};

// 0 when the box lies inside the region (also for a region without
// planes), 1 when it lies outside one of its planes (also for the empty
// region's marker plane), 2 when it is partly inside.
int clipRegionClassifyBox(const themath::ConvexHull3<double>& region,
                          const themath::BoundingBox3<double>& box);

class PrimitiveBuffer : public Modifiable {
 public:
  static constexpr std::uint32_t kMaxVertices = 32768;

  // Drawing flags: which arrays go with the positions, and outline edges.
  enum DrawFlags : std::uint32_t {
    Colors = 1,
    Normals = 2,
    TexCoords = 4,
    OutlineEdges = 8,
  };

  PrimitiveBuffer(primdata::PrimType type, bool useServerBuffers);
  ~PrimitiveBuffer() override;
  PrimitiveBuffer(const PrimitiveBuffer&) = delete;
  PrimitiveBuffer& operator=(const PrimitiveBuffer&) = delete;

  // False, nothing changed, when the piece would take the batch past
  // kMaxVertices. A drawable is added at most once.
  bool add(DrawablePrim* drawable, PrimitiveBufferPiece* piece);
  // False when the drawable is not in the batch.
  bool remove(DrawablePrim* drawable);
  void setForceImmediate(bool force);
  // Server buffers or client memory, for the vertex and index buffers of
  // every group.
  void setUseServerBuffers(bool use);
  // Forgets the bounds and marks the batch for a rebuild at the next upload
  // in each group.
  void modified(std::uint32_t flags) override;
  using Modifiable::modified;

  // Brings the GPU buffers of the surface's group, the bounds and the
  // visibility per clip region of the frame up to date.
  void upload(const render::PrepareInfo& info);
  // Draws when visible in the record's clip region. Arrays go to the
  // target, or to the fixed-function arrays when it is null.
  void draw(const render::irenderable::RInfo& info, std::uint32_t mode, std::uint32_t flags,
            IVertexArrayTarget* target = nullptr);

  const themath::BoundingBox3<float>& bounds();
  themath::BoundingBox3<float>& expandBounds(themath::BoundingBox3<float>& box);
  // Whether the primitives ask for outline edges (their style's edge flag).
  bool usesEdges() const;
  // Primitives of the type that fit a batch (limit -1: kMaxVertices
  // vertices).
  static std::size_t maxPrimitives(primdata::PrimType type, std::int64_t limit = -1);
  std::size_t primitiveCount() const { return vertexTotal_ / primdata::verticesPerPrim(type_); }

  primdata::PrimType type() const { return type_; }
  std::uint32_t vertexTotal() const { return vertexTotal_; }
  // Of the last upload's group (the first group's buffers before any).
  bool isImmediate() const { return current_->immediate; }
  bool isDirty() const { return current_->uploaded != version_; }
  bool visibleIn(std::size_t region) const {
    return region < visibility_.size() && visibility_[region];
  }
  VertexBuffer& vertexBuffer() { return current_->vertices; }
  IndexBuffer* indexBuffer() { return current_->indices.get(); }
  // Groups holding buffers of the batch, those gone included until another
  // group's buffers are made.
  std::size_t groupCount() const { return storage_.size(); }

 private:
  // The buffers of one context group and what they hold.
  struct GroupStorage {
    explicit GroupStorage(bool useServerBuffers);

    VertexBuffer vertices;
    std::unique_ptr<IndexBuffer> indices;
    // The batch's version the buffers hold; 0 for none.
    std::uint64_t uploaded = 0;
    // Drawn one primitive at a time in the group.
    bool immediate = false;
  };

  // The buffers of the surface's group; null when it has none. The current
  // buffers for no surface.
  GroupStorage* findStorage(const gl::RenderSurface* surface) const;
  // The buffers of the surface's group: those it has, else new ones. The
  // current buffers for no surface.
  GroupStorage& storageFor(const gl::RenderSurface* surface);
  // Whether the buffers are those of a group still alive.
  bool isLive(const GroupStorage* storage) const;
  // Steps 4 to 8 of an upload into the group's buffers; false when the
  // vertex storage could not be made.
  bool rebuild(GroupStorage& storage, const render::PrepareInfo& info);
  void updateVisibility(const render::PrepareInfo& info);
  // The buffer part of draw; answers the vertex buffer's unbind.
  bool drawBuffers(GroupStorage& storage, const render::irenderable::RInfo& info,
                   std::uint32_t mode, std::uint32_t flags, IVertexArrayTarget* target);
  void drawImmediate(const render::irenderable::RInfo& info, std::uint32_t mode,
                     std::uint32_t flags);

  primdata::PrimType type_;
  std::uint32_t vertexTotal_ = 0;
  // In the order of the vertices in the buffer.
  std::vector<std::pair<DrawablePrim*, PrimitiveBufferPiece*>> pieces_;
  gl::PerGroup<GroupStorage> storage_;
  // The buffers of no group: those drawn before any upload, and those of
  // uploads and draws without a surface.
  std::unique_ptr<GroupStorage> noGroup_;
  // The buffers of the last upload's group (noGroup_ before any, and after
  // that group went); never null.
  GroupStorage* current_;
  std::optional<themath::BoundingBox3<float>> bounds_;
  std::vector<bool> visibility_;
  bool useServerBuffers_;
  bool forceImmediate_ = false;
  // Counts the changes of the batch; the buffers of a group hold the
  // vertices of one version.
  std::uint64_t version_ = 1;
  // Reused across rebuilds.
  std::vector<std::uint16_t> edgeScratch_;
};

}  // namespace primitives
