// Scene geometry built on one thread while another draws, as the Java
// application builds display geometry on loader threads while its window
// thread paints. The loader builds primitive collections whose attribute
// sets it edits (a material of its own or the default one, the kind, a
// flag), makes materials and sets that join and leave a shared parent's
// listeners, and hands each finished collection to the render thread. The
// render thread owns a pbuffer's context group: it draws each collection in
// the colour of its sets' material, edits sets of its own that intern to the
// same buffers, tells the shared parent's listeners of a change, and drops
// what it drew; it also makes GL textures that the loader drops, whose names
// wait for the group's next make-current. Both threads copy and drop handles
// of the same interned buffers throughout. The thread sanitizer build runs
// it (scripts/tsan.sh); it also checks what each frame drew and that every
// count and name is given back at the end.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "SceneSurface.h"
#include "gl/SharedContext.h"
#include "primdata/PrimitiveCollection.h"
#include "primitives/ImmediateDraw.h"
#include "render/Material.h"

namespace {

// The test drives the primitives, the renderer base and the GL layer together.
using namespace primdata;
using namespace primitives;
using namespace render;
using namespace gl;

constexpr int kBatches = 120;
constexpr int kSize = 16;
constexpr std::uint32_t kYellow = 0xFFFF00FF;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

using Props = PropertySet<unsigned int>;

// A queue between the two threads; pop waits for an item or the end.
template <class T>
class Handoff {
 public:
  void push(T item) {
    {
      const std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }
  void close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  // Empty once closed and drained.
  std::optional<T> pop(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

// A texture name; its release off the group's thread waits for the group.
class TestTexture : public GLResource {
 public:
  TestTexture() : GLResource(true) {}
  ~TestTexture() override { releaseFrom(owner()); }

 protected:
  bool genName(SharedContext* /*group*/, std::uint32_t* name) override {
    GLuint made = 0;
    glGenTextures(1, &made);
    glBindTexture(GL_TEXTURE_2D, made);  // makes the object itself
    glBindTexture(GL_TEXTURE_2D, 0);
    *name = made;
    return made != 0;
  }
  bool deleteName(SharedContext* group, std::uint32_t name) override {
    return deleteTexture(group, name);
  }
  GLNameDeleter laterDeleter() const override { return &deleteTexture; }

 private:
  static bool deleteTexture(SharedContext* /*group*/, std::uint32_t name) {
    // Only names that still exist count: a name deleted twice would not.
    if (glIsTexture(name)) ++deletedNames;
    glDeleteTextures(1, &name);
    return true;
  }

 public:
  static inline std::atomic<int> deletedNames{0};
};

Vertex at(float x, float y) {
  Vertex v;
  v.position = {x, y, 0.0f};
  return v;
}

// Two triangles over the whole viewport (clip space), a line and a point;
// even batches in a yellow material of their own, odd ones in the default
// material (white).
std::shared_ptr<PrimitiveCollection> buildBatch(int i, const std::shared_ptr<Props>& shared) {
  std::shared_ptr<Material> material;
  if (i % 2 == 0) {
    material = std::make_shared<Material>();
    material->setColor(materialprops::Diffuse, {1, 1, 0, 1});
  }
  PrimAttrSetRef set = PrimAttrSetBuf::defaultRef();
  PrimAttrSetBuf::setMaterialRef(set, material);
  PrimAttrSetBuf::setPrimTypeRef(set, TriangleType);
  putBoolRef(set, PrimAttrSetBuf::HighlightKey, i % 3 == 0);
  // A set made here joins the shared parent's listeners and leaves them.
  const Props child(shared);

  auto batch = std::make_shared<PrimitiveCollection>();
  batch->addTriangle(set, at(-1, -1), at(1, -1), at(1, 1));
  batch->addTriangle(set, at(-1, -1), at(1, 1), at(-1, 1));
  batch->addLine(set, at(-1, 0), at(1, 0));
  batch->addPoint(set, at(0, 0));
  return batch;
}

const Material& materialOf(const PrimAttrSetBuf& set) {
  const auto* material =
      attrValue<std::shared_ptr<Material>>(set.peek(PrimAttrSetBuf::MaterialKey));
  return material && *material ? **material : *defaultMaterial();
}

// Draws every primitive in its material's diffuse colour; answers the
// colour at the centre.
std::uint32_t draw(PrimitiveCollection& batch) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  for (uint64_t i = 0; i < batch.primitiveCount(); ++i) {
    const PrimAttrSetRef set = batch.attrSet(i);
    const auto& color = materialOf(*set).getColor(materialprops::Diffuse, true);
    glColor4f(color.x, color.y, color.z, color.w);
    glBegin(drawModeToGL(batch.primType(i)));
    drawPrimitiveImmediate(batch, i, 0);
    glEnd();
  }
  glFinish();
  return scenePixel(kSize / 4, kSize / 4);
}

TEST(SceneThreads, GeometryBuiltOnOneThreadIsDrawnOnAnother) {
  const uint64_t tableBefore = PrimAttrSetBuf::internTableOfClass().size();
  const uint64_t defaultRefsBefore = PrimAttrSetRef(PrimAttrSetBuf::defaultRef())->refCount();
  const int deletedBefore = TestTexture::deletedNames;

  const std::unique_ptr<SceneSurface> surface = SceneSurface::make(kSize);
  SharedContext* group = surface->group();
  ASSERT_TRUE(group->makeCurrent());
  glViewport(0, 0, kSize, kSize);

  auto shared = std::make_shared<Props>();
  Handoff<std::shared_ptr<PrimitiveCollection>> batches;
  Handoff<std::unique_ptr<TestTexture>> toDrop;
  int dropped = 0;

  std::thread loader([&] {
    for (int i = 0; i < kBatches; ++i) {
      batches.push(buildBatch(i, shared));
      while (auto texture = toDrop.pop(false)) {
        texture->reset();
        ++dropped;
      }
    }
    batches.close();
    // The last textures come after the last batch.
    while (auto texture = toDrop.pop(true)) {
      texture->reset();
      ++dropped;
    }
  });

  std::vector<std::shared_ptr<PrimitiveCollection>> kept;
  PrimAttrSetRef own = PrimAttrSetBuf::defaultRef();
  int frames = 0;
  int wrong = 0;
  int made = 0;
  while (auto batch = batches.pop(true)) {
    ASSERT_TRUE(group->makeCurrent());
    const std::uint32_t expected = frames % 2 == 0 ? kYellow : kWhite;
    if (draw(**batch) != expected) ++wrong;
    ++frames;
    // Sets of this thread that intern to the loader's buffers.
    PrimAttrSetBuf::setPrimTypeRef(own, TriangleType);
    putBoolRef(own, PrimAttrSetBuf::HighlightKey, frames % 3 == 0);
    PrimAttrSetBuf::setMaterialRef(own, nullptr);
    shared->notifyListeners(7);
    kept.push_back(std::move(*batch));
    if (kept.size() > 3) kept.erase(kept.begin());
    if (frames % 4 == 0) {
      auto texture = std::make_unique<TestTexture>();
      ASSERT_TRUE(texture->ensureCreated(group, false));
      ++made;
      toDrop.push(std::move(texture));
    }
  }
  toDrop.close();
  loader.join();

  EXPECT_EQ(frames, kBatches);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(dropped, made);
  EXPECT_TRUE(shared->listeners().empty());
  // The names the loader dropped are deleted at the next make-current.
  ASSERT_TRUE(group->makeCurrent());
  EXPECT_EQ(group->pendingReleases(), 0u);
  EXPECT_EQ(TestTexture::deletedNames - deletedBefore, made);
  EXPECT_TRUE(group->empty());

  // Every reference both threads took is given back.
  kept.clear();
  own.reset();
  EXPECT_EQ(PrimAttrSetBuf::internTableOfClass().size(), tableBefore);
  EXPECT_EQ(PrimAttrSetRef(PrimAttrSetBuf::defaultRef())->refCount(), defaultRefsBefore);
  releaseCurrentContext();
}

}  // namespace
