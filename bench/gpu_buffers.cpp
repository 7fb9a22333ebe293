// Filling and drawing 10^6 triangles per frame: through PrimitiveBuffer in
// server mode (every batch rebuilt, as after a change of the geometry)
// against plain GL buffer calls doing the same work (the same vertices read
// through the same source, one buffer object per batch of 32768 vertices
// re-specified and filled through an invalidating map, the same arrays and
// draw calls), in the same context. Each frame ends with glFinish, so both
// sides pay for the driver's work too. Needs an X display (run it under
// Xvfb, for example with tests/gl/run-with-xvfb.sh).

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BenchMain.h"
#include "BenchSurface.h"
#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "gl/platform/Glx.h"
#include "primitives/PrimitiveBuffer.h"

namespace {

using namespace primdata;
using namespace primitives;

// Holds the triangles as a flat array in which corner j of triangle i sits at i * 3 + j, so
// triangle 5 has vertices 15 to 17. The transform and attribute calls do nothing, which keeps the
// geometry the same for both benchmarks.
class TriangleSoup final : public IPrimitiveSource {
 public:
  explicit TriangleSoup(std::size_t triangles) : vertices_(triangles * 3) {
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
      Vertex& v = vertices_[i];
      const float t = float(i % 3000) / 3000.0f;
      // The corners of one triangle share i / 3 and so the same y, which leaves it without area:
      // the cost measured lies in vertices, not in filling pixels. Vertex 3001 gets t = 1/3000,
      // hence x of about -0.9993, and y = 1000/1000 - 1 = 0.
      v.position = {t * 2 - 1, float((i / 3) % 2000) / 1000.0f - 1, 0};
      v.r = 200;
      v.a = 255;
    }
  }
  std::shared_ptr<IPrimitiveSource> clone() const override {
    return std::make_shared<TriangleSoup>(*this);
  }
  void transform(const Transform4f&) override {}
  uint64_t primitiveCount() const override { return vertices_.size() / 3; }
  PrimType primType(uint64_t) const override { return TriangleType; }
  PrimAttrSetRef attrSet(uint64_t) const override { return {}; }
  void setAttrSet(uint64_t, const PrimAttrSetRef&) override {}
  // Returns the stored vertex itself and leaves the caller's scratch vertex untouched, so the
  // reference stays valid as long as this source does.
  const Vertex& vertexRef(uint64_t i, uint64_t j, Vertex&) const override {
    return vertices_[i * 3 + j];
  }

 private:
  std::vector<Vertex> vertices_;
};

constexpr std::size_t kTriangles = 1000000;

struct Scene {
  Scene() : source(kTriangles) {
    // The context has to be current before the loop below creates buffers.
    surface.makeCurrent();
    const std::size_t perBatch = PrimitiveBuffer::maxPrimitives(TriangleType);
    for (std::size_t first = 0; first < kTriangles; first += perBatch) {
      // The last batch takes the remainder. With 10922 triangles a batch, for example, 91 full
      // batches hold 993902 and the last one gets 6098.
      const std::size_t count = std::min(perBatch, kTriangles - first);
      auto drawable = std::make_unique<DrawablePrim>();
      drawable->source = &source;
      for (std::size_t p = 0; p < count; ++p) drawable->primitives.push_back(first + p);
      auto piece = std::make_unique<PrimitiveBufferPiece>();
      piece->vertexCount = std::uint32_t(count * 3);
      auto buffer = std::make_unique<PrimitiveBuffer>(TriangleType, true);
      // The buffer is given raw pointers. The scene keeps both objects in unique_ptrs, so their
      // addresses stay fixed while the vectors grow.
      buffer->add(drawable.get(), piece.get());
      drawables.push_back(std::move(drawable));
      pieces.push_back(std::move(piece));
      buffers.push_back(std::move(buffer));
    }
    prepare.surface = &surface;
    prepare.cullRegions->push_back(std::make_shared<render::irenderable::Region>());
    info.surface = &surface;
  }

  BenchSurface surface;
  TriangleSoup source;
  std::vector<std::unique_ptr<DrawablePrim>> drawables;
  std::vector<std::unique_ptr<PrimitiveBufferPiece>> pieces;
  std::vector<std::unique_ptr<PrimitiveBuffer>> buffers;
  render::PrepareInfo prepare;
  render::irenderable::RInfo info;
};

// Built on first use, shared by both benchmarks and deliberately not deleted, so no GL object is
// destroyed during process exit.
Scene& scene() {
  static Scene* const made = new Scene;
  return *made;
}

void BM_PrimitiveBuffers(benchmark::State& state) {
  Scene& s = scene();
  s.surface.makeCurrent();
  for (auto _ : state) {
    for (auto& buffer : s.buffers) {
      // Without this mark, later frames could reuse the vertices of the first one and the fill
      // would drop out of the measurement.
      buffer->modified(0);
      buffer->upload(s.prepare);
      buffer->draw(s.info, TrianglesMode, PrimitiveBuffer::Colors);
    }
    glFinish();
  }
  // Checked after the timed loop: a batch that was immediate, not in server mode or only partly
  // filled would make the comparison meaningless, so the result is then reported as an error.
  std::size_t server = 0;
  for (auto& buffer : s.buffers) {
    if (!buffer->isImmediate() && buffer->vertexBuffer().mode() == gl::ServerMode &&
        buffer->vertexBuffer().count() == buffer->vertexTotal()) {
      ++server;
    }
  }
  if (server != s.buffers.size()) state.SkipWithError("a batch was not drawn from a server buffer");
  state.counters["triangles"] = double(kTriangles);
}

void BM_PlainGL(benchmark::State& state) {
  Scene& s = scene();
  s.surface.makeCurrent();
  const auto& vbo = s.surface.glExtensions()->ARB_vertex_buffer_object;
  const auto& range = s.surface.glExtensions()->ARB_map_buffer_range;
  std::vector<GLuint> names(s.buffers.size());
  vbo.glGenBuffersARB(GLsizei(names.size()), names.data());
  for (auto _ : state) {
    for (std::size_t b = 0; b < s.drawables.size(); ++b) {
      const DrawablePrim& drawable = *s.drawables[b];
      const std::size_t vertices = s.pieces[b]->vertexCount;
      const GLsizeiptr bytes = GLsizeiptr(vertices * sizeof(Vertex));
      vbo.glBindBufferARB(GL_ARRAY_BUFFER, names[b]);
      // A null pointer gives the buffer new, unfilled storage, so the driver need not wait for a
      // draw that still reads the previous frame's.
      vbo.glBufferDataARB(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
      auto* mapped = static_cast<Vertex*>(range.glMapBufferRange(
          GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
      // Runs on across triangles and ends at the batch's vertex count, which the scene set to
      // three per primitive, so the copies fill the mapped range exactly.
      std::size_t i = 0;
      for (const std::uint64_t primitive : drawable.primitives) {
        for (unsigned k = 0; k < 3; ++k) {
          Vertex scratch;
          std::memcpy(static_cast<void*>(&mapped[i++]),
                      &drawable.source->vertexRef(primitive, k, scratch), sizeof(Vertex));
        }
      }
      // GL refuses to draw from a buffer that is still mapped this way, so this must come before
      // glDrawArrays.
      vbo.glUnmapBufferARB(GL_ARRAY_BUFFER);
      // Drawing with a colour array leaves the current colour undefined; the push and pop restore
      // it, and the client push does the same for array enables and pointers.
      glPushAttrib(GL_CURRENT_BIT);
      glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
      glEnableClientState(GL_COLOR_ARRAY);
      // While a buffer is bound, the pointer argument is a byte offset into it, so the binding
      // above must still be in force here.
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex),
                     reinterpret_cast<const void*>(offsetof(Vertex, r)));
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, sizeof(Vertex),
                      reinterpret_cast<const void*>(offsetof(Vertex, position)));
      glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices));
      glPopClientAttrib();
      glPopAttrib();
      // Left bound, the buffer would turn client memory pointers set by later code into offsets.
      vbo.glBindBufferARB(GL_ARRAY_BUFFER, 0);
    }
    glFinish();
  }
  vbo.glDeleteBuffersARB(GLsizei(names.size()), names.data());
  state.counters["triangles"] = double(kTriangles);
}

BENCHMARK(BM_PrimitiveBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGL)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
