// Batches of primitives uploaded and drawn through a real context: the same
// picture from server buffers, client memory and immediate mode, the
// out-of-memory fallback, outline-edge indices, the vertex limit and the
// visibility per clip region.

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gl/GLBufferResource.h"
#include "gl/GLTestSurface.h"
#include "gl/SharedContext.h"
#include "primdata/AttrSetBuf.h"
#include "primdata/PrimAttrSetBuf.h"
#include "primitives/PrimitiveBuffer.h"
#include "support/LogCapture.h"

namespace primitivebuffertest {

using namespace primdata;
using namespace primitives;
using render::irenderable::Region;

Vertex vertex(float x, float y, std::uint8_t r, std::uint8_t g, std::uint8_t b, bool edge = true) {
  Vertex v;
  v.position = {x, y, 0};
  v.r = r;
  v.g = g;
  v.b = b;
  v.a = 255;
  v.edgeFlag = edge;
  return v;
}

PrimAttrSetRef setWithOutlines(bool outlines) {
  PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  PrimAttrParams params;
  if (outlines) params.flags = PrimAttrParams::HiddenEdges;
  putParamsRef(set, PrimAttrSetBuf::ParamsKey, params);
  return set;
}

// Triangles with one attribute set, stored as given.
class TriangleSource final : public IPrimitiveSource {
 public:
  std::shared_ptr<IPrimitiveSource> clone() const override {
    return std::make_shared<TriangleSource>(*this);
  }
  void transform(const Transform4f&) override {}
  uint64_t primitiveCount() const override { return vertices.size() / 3; }
  PrimType primType(uint64_t) const override { return TriangleType; }
  PrimAttrSetRef attrSet(uint64_t) const override { return set; }
  void setAttrSet(uint64_t, const PrimAttrSetRef& s) override { set = s; }
  const Vertex& vertexRef(uint64_t i, uint64_t j, Vertex&) const override {
    return vertices[i * 3 + j];
  }

  std::vector<Vertex> vertices;
  PrimAttrSetRef set;
};

// Two triangles of a square, one red, one with a colour per corner.
struct TwoTriangles {
  explicit TwoTriangles(bool outlines = false, bool lastEdge = true) {
    source.set = setWithOutlines(outlines);
    source.vertices = {
        vertex(-0.5f, -0.5f, 255, 0, 0), vertex(0.5f, -0.5f, 255, 0, 0),
        vertex(0.5f, 0.5f, 255, 0, 0),   vertex(-0.5f, -0.5f, 0, 0, 255),
        vertex(0.5f, 0.5f, 0, 255, 0),   vertex(-0.5f, 0.5f, 255, 255, 255, lastEdge)};
    drawable.source = &source;
    drawable.primitives = {0, 1};
    piece.firstPrimitive = 0;
    piece.vertexCount = 6;
  }
  TriangleSource source;
  DrawablePrim drawable;
  PrimitiveBufferPiece piece;
};

class PrimitiveBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = TestSurface::pbuffer(32, 32);
    surface->loadExtensions();
    ASSERT_TRUE(surface->makeCurrent());
    prepare.surface = surface.get();
    prepare.cullRegions->push_back(std::make_shared<Region>());
    info.surface = surface.get();
  }

  // Uploads and draws the batch on a cleared frame; answers every pixel.
  std::vector<std::uint32_t> drawn(PrimitiveBuffer& buffer,
                                   std::uint32_t flags = PrimitiveBuffer::Colors) {
    EXPECT_TRUE(surface->makeCurrent());
    glViewport(0, 0, 32, 32);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    buffer.upload(prepare);
    buffer.draw(info, TrianglesMode, flags);
    glFinish();
    std::vector<std::uint32_t> pixels(32 * 32);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  std::unique_ptr<TestSurface> surface;
  render::PrepareInfo prepare;
  render::irenderable::RInfo info;
};

std::size_t faultBytes = 0;
int faults = 0;
std::uint32_t outOfMemory(std::size_t bytes) {
  if (bytes != faultBytes) return 0;
  ++faults;
  return GL_OUT_OF_MEMORY;
}

TEST_F(PrimitiveBufferTest, ServerClientAndImmediateDrawTheSamePicture) {
  TwoTriangles scene;
  PrimitiveBuffer server(TriangleType, true);
  ASSERT_TRUE(server.add(&scene.drawable, &scene.piece));
  const std::vector<std::uint32_t> expected = drawn(server);
  EXPECT_EQ(server.vertexBuffer().mode(), gl::ServerMode);
  EXPECT_FALSE(server.isImmediate());
  // Something was drawn: the square's middle and a blank corner differ.
  EXPECT_NE(expected[16 * 32 + 16], expected[0]);

  PrimitiveBuffer client(TriangleType, false);
  ASSERT_TRUE(client.add(&scene.drawable, &scene.piece));
  EXPECT_EQ(drawn(client), expected);
  EXPECT_EQ(client.vertexBuffer().mode(), gl::ClientMode);

  PrimitiveBuffer immediate(TriangleType, true);
  ASSERT_TRUE(immediate.add(&scene.drawable, &scene.piece));
  immediate.setForceImmediate(true);
  EXPECT_EQ(drawn(immediate), expected);
  EXPECT_TRUE(immediate.isImmediate());
  EXPECT_FALSE(immediate.vertexBuffer().glBuffer().hasName());
  EXPECT_EQ(immediate.vertexBuffer().count(), 0u);

  // Out of GPU memory for the vertices: one message, then the same picture
  // from client memory, also after a rebuild.
  faultBytes = 6 * sizeof(Vertex);
  faults = 0;
  const gl::BufferDataFaultHook previous = gl::setBufferDataFaultHook(&outOfMemory);
  PrimitiveBuffer starved(TriangleType, true);
  ASSERT_TRUE(starved.add(&scene.drawable, &scene.piece));
  LogCapture capture;
  const std::vector<std::uint32_t> first = drawn(starved);
  starved.modified(0);
  const std::vector<std::uint32_t> second = drawn(starved);
  const std::string printed = capture.messages();
  gl::setBufferDataFaultHook(previous);
  EXPECT_EQ(faults, 1);
  EXPECT_EQ(printed,
            "Could not allocate GL buffer for 240 bytes in server mode; using client mode "
            "instead.\n");
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(starved.vertexBuffer().mode(), gl::ClientMode);
  EXPECT_FALSE(starved.isImmediate());
}

// Pixels the draw changed from the cleared black.
std::size_t covered(const std::vector<std::uint32_t>& pixels) {
  std::size_t n = 0;
  for (const std::uint32_t pixel : pixels) n += (pixel & 0x00FFFFFF) != 0;
  return n;
}

// The fallback to client memory draws the square (16 x 16 pixels) whether the
// failed buffer object's name is deleted at once or its release waits: a group
// whose context record knows no surface never learns its render thread, so its
// releases wait in the group's queue while the failed buffer is still bound.
TEST_F(PrimitiveBufferTest, OutOfMemoryFallbackDrawsWhetherOrNotTheReleaseWaits) {
  struct Case {
    const char* what;
    bool releaseWaits;
  };
  for (const Case& c : {Case{"released at once", false}, Case{"release waits", true}}) {
    SCOPED_TRACE(c.what);
    gl::SharedContext* group = surface->sharedContext();
    if (c.releaseWaits) {
      surface->context().setSurface(nullptr);
      group->setOwnerThread(std::thread::id());
    }
    TwoTriangles scene;
    PrimitiveBuffer server(TriangleType, true);
    ASSERT_TRUE(server.add(&scene.drawable, &scene.piece));
    EXPECT_EQ(covered(drawn(server)), 256u);

    faultBytes = 6 * sizeof(Vertex);
    faults = 0;
    const gl::BufferDataFaultHook previous = gl::setBufferDataFaultHook(&outOfMemory);
    PrimitiveBuffer starved(TriangleType, true);
    ASSERT_TRUE(starved.add(&scene.drawable, &scene.piece));
    LogCapture capture;
    const std::size_t first = covered(drawn(starved));
    GLint arrayBinding = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBinding);
    starved.modified(0);
    const std::size_t second = covered(drawn(starved));
    const std::string printed = capture.messages();
    gl::setBufferDataFaultHook(previous);
    EXPECT_EQ(group->pendingReleases(), c.releaseWaits ? 1u : 0u);
    surface->context().setSurface(surface.get());

    EXPECT_EQ(faults, 1);
    EXPECT_EQ(printed,
              "Could not allocate GL buffer for 240 bytes in server mode; using client mode "
              "instead.\n");
    EXPECT_EQ(starved.vertexBuffer().mode(), gl::ClientMode);
    EXPECT_EQ(arrayBinding, 0);
    EXPECT_EQ(first, 256u);
    EXPECT_EQ(second, 256u);
  }
}

TEST_F(PrimitiveBufferTest, OutlineEdgesFollowTheEdgeFlags) {
  struct Case {
    bool useServer;
    bool lastEdge;
    std::vector<std::uint16_t> indices;
  };
  for (const Case& c : {Case{false, true, {0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3}},
                        Case{true, true, {0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3}},
                        Case{false, false, {0, 1, 1, 2, 2, 0, 3, 4, 4, 5}}}) {
    TwoTriangles scene(true, c.lastEdge);
    PrimitiveBuffer buffer(TriangleType, c.useServer);
    ASSERT_TRUE(buffer.add(&scene.drawable, &scene.piece));
    ASSERT_TRUE(buffer.usesEdges());
    buffer.upload(prepare);
    IndexBuffer* indices = buffer.indexBuffer();
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices->mode(), c.useServer ? gl::ServerMode : gl::ClientMode);
    ASSERT_EQ(indices->count(), c.indices.size());
    indices->bind();
    const auto* read =
        static_cast<const std::uint16_t*>(indices->mapRange(0, c.indices.size(), gl::kMapReadBit));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::vector<std::uint16_t>(read, read + c.indices.size()), c.indices);
    indices->unmap();
    indices->unbind();
  }
  // Without the outline flag there is no index list.
  TwoTriangles plain;
  PrimitiveBuffer buffer(TriangleType, true);
  buffer.add(&plain.drawable, &plain.piece);
  buffer.upload(prepare);
  EXPECT_EQ(buffer.indexBuffer(), nullptr);
}

TEST_F(PrimitiveBufferTest, VertexLimitAndRemoval) {
  TriangleSource source;
  DrawablePrim a{&source, {}}, b{&source, {}}, c{&source, {}};
  PrimitiveBufferPiece most{nullptr, 0, 32766}, two{nullptr, 0, 2}, one{nullptr, 0, 1};
  PrimitiveBuffer buffer(LineType, true);
  EXPECT_EQ(PrimitiveBuffer::maxPrimitives(LineType), 16384u);
  EXPECT_EQ(PrimitiveBuffer::maxPrimitives(TriangleType), 10922u);
  EXPECT_EQ(PrimitiveBuffer::maxPrimitives(QuadType, 100), 25u);
  ASSERT_TRUE(buffer.add(&a, &most));
  ASSERT_TRUE(buffer.add(&b, &two));
  EXPECT_EQ(buffer.vertexTotal(), 32768u);
  EXPECT_FALSE(buffer.add(&c, &one));
  EXPECT_EQ(buffer.vertexTotal(), 32768u);
  EXPECT_EQ(buffer.primitiveCount(), 16384u);

  ASSERT_TRUE(buffer.remove(&a));
  ASSERT_TRUE(buffer.remove(&b));
  buffer.upload(prepare);
  EXPECT_FALSE(buffer.isDirty());
  EXPECT_FALSE(buffer.remove(&c));
  EXPECT_FALSE(buffer.isDirty());
  // Empty: invisible everywhere.
  EXPECT_FALSE(buffer.visibleIn(0));
}

TEST_F(PrimitiveBufferTest, DrawnOnlyInRegionsItMayBeVisibleIn) {
  TwoTriangles scene;
  PrimitiveBuffer buffer(TriangleType, true);
  ASSERT_TRUE(buffer.add(&scene.drawable, &scene.piece));
  // Region 1 is x <= -10, far left of the square; region 2 cuts through it.
  auto left = std::make_shared<Region>();
  left->planes.push_back({1, 0, 0, 10});
  auto cut = std::make_shared<Region>();
  cut->planes.push_back({1, 0, 0, 0});
  prepare.cullRegions->push_back(left);
  prepare.cullRegions->push_back(cut);
  const std::vector<std::uint32_t> shown = drawn(buffer);
  EXPECT_TRUE(buffer.visibleIn(0));
  EXPECT_FALSE(buffer.visibleIn(1));
  EXPECT_TRUE(buffer.visibleIn(2));
  EXPECT_FALSE(buffer.visibleIn(3));  // beyond the regions of the upload

  info.regionIndex = 1;
  const std::vector<std::uint32_t> hidden = drawn(buffer);
  EXPECT_EQ(hidden, std::vector<std::uint32_t>(hidden.size(), hidden[0]));
  EXPECT_NE(hidden, shown);

  const auto& box = buffer.bounds();
  EXPECT_EQ(box, themath::BoundingBox3<float>(-0.5f, -0.5f, 0, 0.5f, 0.5f, 0));
  themath::BoundingBox3<float> grown(0, 0, -1, 2, 0, 0);
  buffer.expandBounds(grown);
  EXPECT_EQ(grown, themath::BoundingBox3<float>(-0.5f, -0.5f, -1, 2, 0.5f, 0));
}

// A piece that claims more primitives than its drawable lists is neither
// read past nor uploaded: the batch draws what exists, one by one.
TEST_F(PrimitiveBufferTest, PieceLongerThanItsDrawableFallsBackToImmediate) {
  TwoTriangles scene;
  scene.drawable.primitives = {1};
  PrimitiveBuffer buffer(TriangleType, true);
  ASSERT_TRUE(buffer.add(&scene.drawable, &scene.piece));
  drawn(buffer);
  EXPECT_TRUE(buffer.isImmediate());
  EXPECT_EQ(buffer.bounds(), themath::BoundingBox3<float>(-0.5f, -0.5f, 0, 0.5f, 0.5f, 0));
}

// Counts the vertices read: an upload reads every vertex of the batch.
class CountingSource final : public IPrimitiveSource {
 public:
  explicit CountingSource(const TriangleSource& inner) : inner_(inner) {}
  std::shared_ptr<IPrimitiveSource> clone() const override {
    return std::make_shared<CountingSource>(inner_);
  }
  void transform(const Transform4f&) override {}
  uint64_t primitiveCount() const override { return inner_.primitiveCount(); }
  PrimType primType(uint64_t i) const override { return inner_.primType(i); }
  PrimAttrSetRef attrSet(uint64_t i) const override { return inner_.attrSet(i); }
  void setAttrSet(uint64_t, const PrimAttrSetRef&) override {}
  const Vertex& vertexRef(uint64_t i, uint64_t j, Vertex& scratch) const override {
    ++reads;
    return inner_.vertexRef(i, j, scratch);
  }

  mutable int reads = 0;

 private:
  const TriangleSource& inner_;
};

// A batch drawn through two context groups that share nothing, in turn, the
// second group's frames drawn on the test's thread or on a thread of its own:
// each group draws the square every time from buffers of its own, and reads
// the vertices once, at its first upload; a change is read once more in each.
// The buffers were moved from group to group, read again at every turn, and
// a move on another thread than the old group's left the buffer without
// storage: the other group drew nothing.
TEST_F(PrimitiveBufferTest, BatchDrawnInTwoGroupsInTurnIsUploadedOncePerGroupAndChange) {
  for (bool otherThread : {false, true}) {
    SCOPED_TRACE(otherThread ? "the second group on a thread of its own"
                             : "both groups on the test's thread");
    TwoTriangles scene;
    CountingSource counted(scene.source);
    scene.drawable.source = &counted;
    auto batch = std::make_unique<PrimitiveBuffer>(TriangleType, true);
    ASSERT_TRUE(batch->add(&scene.drawable, &scene.piece));
    const std::vector<std::uint32_t> expected = drawn(*batch);
    ASSERT_EQ(covered(expected), 256u);

    std::unique_ptr<TestSurface> other = TestSurface::pbuffer(32, 32);
    render::PrepareInfo otherPrepare;
    otherPrepare.surface = other.get();
    otherPrepare.cullRegions->push_back(std::make_shared<Region>());
    render::irenderable::RInfo otherInfo;
    otherInfo.surface = other.get();
    // Uploads and draws the batch through the other group; answers every
    // pixel.
    auto drawnThere = [&] {
      std::vector<std::uint32_t> pixels(32 * 32);
      auto work = [&] {
        if (!other->glExtensions()) other->loadExtensions();
        if (!other->makeCurrent()) return;
        glViewport(0, 0, 32, 32);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        batch->upload(otherPrepare);
        batch->draw(otherInfo, TrianglesMode, PrimitiveBuffer::Colors);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      };
      if (otherThread) {
        std::thread(work).join();
      } else {
        work();
      }
      return pixels;
    };

    const int firstUpload = counted.reads;
    EXPECT_EQ(drawnThere(), expected) << "the other group's first frame";
    EXPECT_EQ(counted.reads, 2 * firstUpload) << "read for the other group's upload";
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      EXPECT_EQ(drawn(*batch), expected);
      EXPECT_EQ(drawnThere(), expected);
    }
    EXPECT_EQ(counted.reads, 2 * firstUpload) << "nothing read again";
    EXPECT_EQ(batch->groupCount(), 2u);

    batch->modified(0);
    EXPECT_EQ(drawn(*batch), expected);
    EXPECT_EQ(drawnThere(), expected);
    EXPECT_EQ(drawn(*batch), expected);
    EXPECT_EQ(counted.reads, 4 * firstUpload) << "the change read once in each group";

    // The buffers of the other group are released there: on its thread at
    // its next make-current when the batch goes on this one.
    batch.reset();
    if (otherThread) {
      std::thread([&] { EXPECT_TRUE(other->sharedContext()->makeCurrent()); }).join();
    }
    EXPECT_EQ(other->sharedContext()->pendingReleases(), 0u);
    EXPECT_TRUE(other->sharedContext()->empty());
    EXPECT_TRUE(surface->sharedContext()->empty());
    ASSERT_TRUE(surface->makeCurrent());
  }
}

// A batch last drawn in a group that has gone (its only surface destroyed)
// changes its buffer kind without touching that surface, and the next group
// takes the gone group's place: the batch draws there from client memory.
// The change released the buffers through the surface they last knew, read
// after it was freed.
TEST_F(PrimitiveBufferTest, ABatchWhoseGroupWentChangesItsBufferKindAndDrawsInAnother) {
  TwoTriangles scene;
  const std::vector<std::uint32_t> expected = [&] {
    PrimitiveBuffer reference(TriangleType, true);
    EXPECT_TRUE(reference.add(&scene.drawable, &scene.piece));
    return drawn(reference);
  }();
  PrimitiveBuffer batch(TriangleType, true);
  ASSERT_TRUE(batch.add(&scene.drawable, &scene.piece));
  {
    std::unique_ptr<TestSurface> gone = TestSurface::pbuffer(32, 32);
    gone->loadExtensions();
    ASSERT_TRUE(gone->makeCurrent());
    render::PrepareInfo there;
    there.surface = gone.get();
    there.cullRegions->push_back(std::make_shared<Region>());
    batch.upload(there);
    EXPECT_EQ(batch.vertexBuffer().mode(), gl::ServerMode);
  }
  batch.setUseServerBuffers(false);
  EXPECT_EQ(batch.vertexBuffer().preferredMode(), gl::ClientMode);
  EXPECT_EQ(drawn(batch), expected);
  EXPECT_EQ(batch.vertexBuffer().mode(), gl::ClientMode);
  EXPECT_EQ(batch.groupCount(), 1u);
}

TEST(ClipRegionClassifyBox, InsideOutsideAndPartly) {
  const themath::BoundingBox3<double> box(0, 0, 0, 1, 1, 1);
  struct Case {
    std::vector<themath::HullPlane<double>> planes;
    int expected;
  };
  for (const Case& c : {
           Case{{}, 0},
           Case{{{0, 0, -1, 1.7976931348623157e308}}, 1},
           Case{{{1, 0, 0, -2}}, 0},
           Case{{{1, 0, 0, 2}}, 1},
           Case{{{1, 0, 0, -0.5}}, 2},
           Case{{{1, 0, 0, -2}, {0, 1, 0, 3}}, 1},
       }) {
    Region region;
    region.planes = c.planes;
    EXPECT_EQ(clipRegionClassifyBox(region, box), c.expected) << c.planes.size();
  }
}

}  // namespace primitivebuffertest
