/*
 * Batches the vertices of many drawable pieces of one primitive type into shared vertex and index
 * buffers, one GroupStorage per GL share group. Changes to the batch raise version_; upload
 * compares it with the storage's uploaded stamp, rebuilds stale buffers and refreshes the
 * visibility per cull region. draw then uses the buffers only if their stamp matches the batch,
 * and otherwise sends the vertices in immediate mode. upload therefore has to follow a change
 * before the buffers are used again.
 */
#include "primitives/PrimitiveBuffer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "gl/GLStateScopes.h"
#include "gl/RenderSurface.h"
#include "primdata/PrimAttrSetBuf.h"
#include "primitives/ImmediateDraw.h"

namespace primitives {

namespace {

// The vertex arrays of a batch: all inside the 40-byte Vertex.
constexpr std::uint8_t kStride = sizeof(primdata::Vertex);

// The primitives of the piece that the drawable holds: a piece that claims
// more than its drawable lists is drawn and bounded by what exists.
std::size_t piecePrimitives(const DrawablePrim& drawable, const PrimitiveBufferPiece& piece,
                            unsigned vpp) {
  const std::size_t claimed = piece.vertexCount / vpp;
  // Tested before the subtraction below, which is unsigned and would wrap. Example: 12 vertices of
  // triangles claim 4 primitives; starting at 5 in a drawable that lists 7, only 2 are left.
  if (piece.firstPrimitive >= drawable.primitives.size()) return 0;
  return std::min(claimed, drawable.primitives.size() - piece.firstPrimitive);
}

}  // namespace

// Answers 0 when the box is inside every plane, 1 when it lies wholly outside at least one, 2
// otherwise. The test is conservative: a box outside the region that no single plane separates
// from it still answers 2. A region without planes answers 0.
int clipRegionClassifyBox(const themath::ConvexHull3<double>& region,
                          const themath::BoundingBox3<double>& box) {
  bool partly = false;
  for (const auto& plane : region.planes) {
    int inside = 0;
    for (int corner = 0; corner < 8; ++corner) {
      // The bits of corner pick max or min per axis: corner 5 (binary 101) is maxX, minY, maxZ.
      const double x = (corner & 1) ? box.maxX : box.minX;
      const double y = (corner & 2) ? box.maxY : box.minY;
      const double z = (corner & 4) ? box.maxZ : box.minZ;
      if (plane.valueAt(x, y, z) <= 0) ++inside;
    }
    if (inside == 0) return 1;
    if (inside < 8) partly = true;
  }
  return partly ? 2 : 0;
}

// The arrays interleave within one Vertex, so they share the stride and differ in offset: colour
// at 0, texture coordinate at 4, normal at 12, position at 24. The colour array starts at r and
// takes the four bytes up to a.
PrimitiveBuffer::GroupStorage::GroupStorage(bool useServerBuffers) : vertices(gl::StaticDraw) {
  vertices.setPreferredMode(useServerBuffers ? gl::ServerMode : gl::ClientMode);
  vertices.normal = {6, 3, kStride, offsetof(primdata::Vertex, normal)};
  vertices.texCoord = {6, 2, kStride, offsetof(primdata::Vertex, texCoord)};
  vertices.position = {6, 3, kStride, offsetof(primdata::Vertex, position)};
  vertices.color = {1, 4, kStride, offsetof(primdata::Vertex, r)};
}

PrimitiveBuffer::PrimitiveBuffer(primdata::PrimType type, bool useServerBuffers)
    : type_(type),
      noGroup_(std::make_unique<GroupStorage>(useServerBuffers)),
      current_(noGroup_.get()),
      useServerBuffers_(useServerBuffers) {}

PrimitiveBuffer::~PrimitiveBuffer() = default;

bool PrimitiveBuffer::add(DrawablePrim* drawable, PrimitiveBufferPiece* piece) {
  // Widened to 64 bits so that the sum cannot wrap below the limit. A refused piece leaves the
  // batch unchanged.
  if (std::uint64_t{vertexTotal_} + piece->vertexCount > kMaxVertices) return false;
  vertexTotal_ += piece->vertexCount;
  pieces_.emplace_back(drawable, piece);
  modified(0);
  return true;
}

bool PrimitiveBuffer::remove(DrawablePrim* drawable) {
  const auto found = std::find_if(pieces_.begin(), pieces_.end(), [drawable](const auto& entry) {
    return entry.first == drawable;
  });
  if (found == pieces_.end()) return false;
  // Subtracts the count the piece has now, so a piece's vertexCount must not change between add
  // and remove. Only the first entry of the drawable goes; one added with several pieces needs a
  // call for each.
  vertexTotal_ -= found->second->vertexCount;
  pieces_.erase(found);
  modified(0);
  return true;
}

void PrimitiveBuffer::setForceImmediate(bool force) {
  if (force == forceImmediate_) return;
  forceImmediate_ = force;
  // Counts as a change because upload stamps a storage as current even while immediate mode is
  // forced; without a new version, buffers skipped during that time could pass for up to date.
  modified(0);
}

void PrimitiveBuffer::setUseServerBuffers(bool use) {
  useServerBuffers_ = use;
  const int mode = use ? gl::ServerMode : gl::ClientMode;
  storage_.forEachLive([mode](GroupStorage& storage) {
    storage.vertices.setPreferredMode(mode);
    if (storage.indices) storage.indices->setPreferredMode(mode);
  });
  // The buffers of groups that have gone, and those of no group, are
  // replaced rather than released: the surface they last knew may be gone
  // with their group.
  const bool current = current_ == noGroup_.get() || !isLive(current_);
  storage_.dropDead();
  noGroup_ = std::make_unique<GroupStorage>(use);
  if (current) current_ = noGroup_.get();
}

void PrimitiveBuffer::modified(std::uint32_t flags) {
  // The vertex storage is kept for the rebuild, which writes over it (or
  // re-specifies it when the size changed): deleting and making a buffer
  // object per change costs the driver a fresh allocation every time.
  bounds_.reset();
  // Makes the uploaded stamp of every storage stale at once, without visiting them; each share
  // group rebuilds at its own next upload.
  ++version_;
  Modifiable::modified(flags);
}

// Looks up without creating, unlike storageFor: a draw must not make buffers, and falls back to
// immediate mode when there is no storage.
PrimitiveBuffer::GroupStorage* PrimitiveBuffer::findStorage(
    const gl::RenderSurface* surface) const {
  if (!surface) return current_;
  return storage_.find(surface->sharedContext());
}

// Compares addresses only and never reads through the pointer, so it can be asked about a storage
// that has already been destroyed.
bool PrimitiveBuffer::isLive(const GroupStorage* storage) const {
  bool live = false;
  storage_.forEachLive([&](GroupStorage& held) { live = live || &held == storage; });
  return live;
}

PrimitiveBuffer::GroupStorage& PrimitiveBuffer::storageFor(const gl::RenderSurface* surface) {
  if (!surface) return *current_;
  const gl::SharedContext* group = surface->sharedContext();
  if (!group) return *current_;
  if (GroupStorage* found = storage_.find(group)) return *found;
  // Making the group's buffers drops those of the groups that have gone
  // (their GL objects went with them), the last upload's among them.
  if (current_ != noGroup_.get() && !isLive(current_)) current_ = noGroup_.get();
  return storage_.get(*group, [this] { return std::make_unique<GroupStorage>(useServerBuffers_); });
}

void PrimitiveBuffer::upload(const render::PrepareInfo& info) {
  GroupStorage& storage = storageFor(info.surface);
  current_ = &storage;
  storage.vertices.setSurface(info.surface);
  if (storage.indices) storage.indices->setSurface(info.surface);
  if (forceImmediate_) {
    storage.immediate = true;
  } else {
    storage.immediate = false;
    // An equal version is not enough: the buffers must also pass sync before the rebuild is
    // skipped.
    const bool current = storage.uploaded == version_ && storage.vertices.sync() &&
                         (!storage.indices || storage.indices->sync());
    if (!current) {
      bool built = false;
      try {
        built = rebuild(storage, info);
      } catch (...) {
        built = false;
      }
      if (!built) {
        // Drawn one primitive at a time until a rebuild succeeds.
        storage.immediate = true;
        storage.vertices.release();
        storage.indices.reset();
      }
    }
  }
  // Runs after the rebuild so that it can use the bounds gathered there instead of walking the
  // vertices again.
  updateVisibility(info);
  storage.uploaded = version_;
}

// Writes the vertices of all pieces in order, gathering the bounds and, when edges are used, a
// line list of boundary edges in the same pass. False or an exception makes upload drop the
// buffers and choose immediate mode.
bool PrimitiveBuffer::rebuild(GroupStorage& storage, const render::PrepareInfo& info) {
  VertexBuffer& vertices = storage.vertices;
  gl::ResetBufferBinding binding(&vertices);
  vertices.bind();
  if (!vertices.allocate(vertexTotal_, nullptr)) return false;

  themath::BoundingBox3<float> box;
  const unsigned vpp = primdata::verticesPerPrim(type_);
  vertices.bind();
  auto* mapped = static_cast<primdata::Vertex*>(
      vertices.mapRange(0, vertexTotal_, gl::kMapWriteBit | gl::kMapInvalidateBufferBit));
  const bool edges = usesEdges();
  std::vector<std::uint16_t>& edgeList = edgeScratch_;
  edgeList.clear();
  if (edges) edgeList.reserve(std::size_t{vpp} * pieces_.size() * 2);

  std::uint32_t i = 0;
  for (const auto& [drawable, piece] : pieces_) {
    // A piece that claims more primitives than its drawable lists throws
    // here: the batch is then drawn in immediate mode.
    const std::size_t primitives = piece->vertexCount / vpp;
    // Each piece writes at most vertexCount vertices, so i stays within the vertexTotal_ allocated
    // above.
    for (std::size_t p = 0; p < primitives; ++p) {
      const std::uint64_t primitive = drawable->primitives.at(piece->firstPrimitive + p);
      for (unsigned k = 0; k < vpp; ++k) {
        // vertexRef may answer with a reference to scratch, which must therefore live until the
        // vertex has been copied.
        primdata::Vertex scratch;
        const primdata::Vertex& vertex = drawable->source->vertexRef(primitive, k, scratch);
        if (mapped) {
          std::memcpy(static_cast<void*>(&mapped[i]), &vertex, sizeof(primdata::Vertex));
        } else {
          vertices.bind();
          vertices.set(i, vertex);
        }
        box.expand(vertex.position);
        if (edges && vertex.edgeFlag) {
          // Indices are 16 bits wide, so i must not exceed 65535. The edge runs to the next
          // vertex, and the last vertex closes back to the first: a triangle at 3, 4, 5 gives the
          // pairs 3-4, 4-5 and 5-3.
          edgeList.push_back(std::uint16_t(i));
          edgeList.push_back(std::uint16_t(k == vpp - 1 ? i - (vpp - 1) : i + 1));
        }
        ++i;
      }
    }
  }
  if (mapped) {
    vertices.bind();
    vertices.unmap();
  }
  binding.reset();

  std::unique_ptr<IndexBuffer>& indices = storage.indices;
  if (edges) {
    if (!indices) indices = std::make_unique<IndexBuffer>(gl::StaticDraw, gl::ElementArrayTarget);
    indices->setPreferredMode(vertices.preferredMode());
    indices->setSurface(info.surface);
    gl::ResetBufferBinding indexBinding(indices.get());
    indices->bind();
    if (!indices->allocate(edgeList.size(), edgeList.data())) return false;
  } else {
    indices.reset();
  }
  // Reached only on success; after a failure bounds() works the box out itself, from the
  // primitives that exist.
  bounds_ = box;
  return true;
}

void PrimitiveBuffer::updateVisibility(const render::PrepareInfo& info) {
  const std::size_t n = info.cullRegions ? info.cullRegions->size() : 0;
  if (visibility_.size() < n) visibility_.resize(n, false);
  const themath::BoundingBox3<float>& box = bounds();
  // Without a valid box there is nothing to show, so the batch is hidden in every region.
  if (!box.isValid()) {
    std::fill(visibility_.begin(), visibility_.end(), false);
    return;
  }
  const themath::BoundingBox3<double> wide(box.minX, box.minY, box.minZ, box.maxX, box.maxY,
                                           box.maxZ);
  for (std::size_t r = 0; r < n; ++r) {
    const auto& region = (*info.cullRegions)[r];
    // A missing region culls nothing, and a partly covered box (2) is drawn; only 1 hides the
    // batch.
    visibility_[r] = !region || clipRegionClassifyBox(*region, wide) != 1;
  }
}

void PrimitiveBuffer::draw(const render::irenderable::RInfo& info, std::uint32_t mode,
                           std::uint32_t flags, IVertexArrayTarget* target) {
  if (!visibleIn(info.regionIndex)) return;
  // A group without buffers holding the batch as it is now draws it one
  // primitive at a time.
  GroupStorage* storage = findStorage(info.surface);
  if (storage && !storage->immediate && storage->uploaded == version_) {
    drawBuffers(*storage, info, mode, flags, target);
  } else {
    drawImmediate(info, mode, flags);
  }
}

void PrimitiveBuffer::drawImmediate(const render::irenderable::RInfo&, std::uint32_t mode,
                                    std::uint32_t flags) {
  // Drops the edge flags when the batch does not use them. The remaining flags are passed on as
  // the vertex format, so their bits must agree with primdata::VertexFormat.
  if (!usesEdges()) flags &= ~std::uint32_t{OutlineEdges};
  const unsigned vpp = primdata::verticesPerPrim(type_);
  // The vertex calls overwrite the current colour, normal and texture coordinate. The scope opens
  // before glBegin and closes after glEnd, because GL allows no attribute push or pop in between.
  gl::GLAttribScope scope(GL_CURRENT_BIT, 0);
  beginImmediate(mode);
  for (const auto& [drawable, piece] : pieces_) {
    const std::size_t primitives = piecePrimitives(*drawable, *piece, vpp);
    for (std::size_t p = 0; p < primitives; ++p) {
      drawPrimitiveImmediate(*drawable->source, drawable->primitives[piece->firstPrimitive + p],
                             flags);
    }
  }
  endImmediate();
}

bool PrimitiveBuffer::drawBuffers(GroupStorage& storage, const render::irenderable::RInfo& info,
                                  std::uint32_t mode, std::uint32_t flags,
                                  IVertexArrayTarget* target) {
  VertexBuffer& vertices = storage.vertices;
  IndexBuffer* indices = storage.indices.get();
  vertices.setSurface(info.surface);
  if (vertices.bind()) {
    FixedFunctionArrays fixed;
    IVertexArrayTarget& arrays = target ? *target : fixed;
    // Drawing from a colour array leaves the current colour undefined in GL, so the current values
    // are saved along with the client array state.
    gl::GLAttribScope scope(GL_CURRENT_BIT, GL_CLIENT_VERTEX_ARRAY_BIT);
    if (flags & Normals) {
      vertices.bind();
      arrays.normalArray(vertices.normal, vertices.elementAddress(vertices.normal.offset, 0));
    }
    if (flags & TexCoords) {
      vertices.bind();
      arrays.texCoordArray(vertices.texCoord, vertices.elementAddress(vertices.texCoord.offset, 0));
    }
    if (flags & Colors) {
      vertices.bind();
      arrays.colorArray(vertices.color, vertices.elementAddress(vertices.color.offset, 0));
    }
    // GL's array pointers refer to the buffer bound at the time of the call, so the vertex buffer
    // is bound before each array is handed over.
    vertices.bind();
    arrays.positionArray(vertices.position, vertices.elementAddress(vertices.position.offset, 0));
    // Outlines draw the edge list as lines and ignore mode. Without an index buffer the flag has
    // no effect here and the whole batch is drawn in mode.
    if ((flags & OutlineEdges) && indices) {
      indices->setSurface(info.surface);
      indices->bind();
      glDrawElements(GL_LINES, GLsizei(indices->count()), GL_UNSIGNED_SHORT,
                     indices->elementAddress(0, 0));
      indices->unbind();
    } else {
      glDrawArrays(primdata::drawModeToGL(mode), 0, GLsizei(vertices.count()));
    }
  }
  return vertices.unbind();
}

const themath::BoundingBox3<float>& PrimitiveBuffer::bounds() {
  if (!bounds_) {
    themath::BoundingBox3<float> box;
    const unsigned vpp = primdata::verticesPerPrim(type_);
    for (const auto& [drawable, piece] : pieces_) {
      // Clamped to what the drawable lists, so unlike the rebuild this does not throw on a piece
      // that claims too much.
      const std::size_t primitives = piecePrimitives(*drawable, *piece, vpp);
      for (std::size_t p = 0; p < primitives; ++p) {
        const std::uint64_t primitive = drawable->primitives[piece->firstPrimitive + p];
        for (unsigned k = 0; k < vpp; ++k) {
          primdata::Vertex scratch;
          const primdata::Vertex& vertex = drawable->source->vertexRef(primitive, k, scratch);
          box.expand(vertex.position);
        }
      }
    }
    bounds_ = box;
  }
  return *bounds_;
}

themath::BoundingBox3<float>& PrimitiveBuffer::expandBounds(themath::BoundingBox3<float>& box) {
  const themath::BoundingBox3<float>& own = bounds();
  box.minX = std::min(box.minX, own.minX);
  box.minY = std::min(box.minY, own.minY);
  box.minZ = std::min(box.minZ, own.minZ);
  box.maxX = std::max(box.maxX, own.maxX);
  box.maxY = std::max(box.maxY, own.maxY);
  box.maxZ = std::max(box.maxZ, own.maxZ);
  return box;
}

// The first primitive of the first piece answers for the whole batch, so pieces batched together
// need to agree on HiddenEdges. An empty batch, or a first piece that starts past its drawable's
// list, uses no edges.
bool PrimitiveBuffer::usesEdges() const {
  if (pieces_.empty()) return false;
  const auto& [drawable, piece] = pieces_.front();
  if (piece->firstPrimitive >= drawable->primitives.size()) return false;
  const primdata::PrimAttrSetRef set =
      drawable->source->attrSet(drawable->primitives[piece->firstPrimitive]);
  const primdata::PrimAttrParams params =
      set.get() ? set->params() : primdata::PrimAttrSetBuf::defaultRef()->params();
  return (params.flags & primdata::PrimAttrParams::HiddenEdges) != 0;
}

// A limit of -1 stands for kMaxVertices. The division drops a partial primitive: 100 vertices hold
// 33 triangles.
std::size_t PrimitiveBuffer::maxPrimitives(primdata::PrimType type, std::int64_t limit) {
  const std::size_t vertices = limit == -1 ? kMaxVertices : std::size_t(limit);
  return vertices / primdata::verticesPerPrim(type);
}

}  // namespace primitives
