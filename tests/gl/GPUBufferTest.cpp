// Typed GPU buffers on real contexts: the mode choice, the binding record
// per context, the out-of-memory fallback (through the fault hook), range
// checks of client storage and indexed bindings.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSurface.h"
#include "gl/GPUBuffer.h"
#include "gl/MakeCurrentScope.h"
#include "support/LogCapture.h"

namespace gpubuffertest {

using namespace gl;

// glBindBufferARB through a counter, installed with the resolver before the
// surface loads its table.
PFNGLBINDBUFFERARBPROC realBindBuffer = nullptr;
int bindBufferCalls = 0;
void APIENTRY countingBindBuffer(GLenum target, GLuint buffer) {
  ++bindBufferCalls;
  realBindBuffer(target, buffer);
}
glx::Proc countingResolver(const char* name) {
  glx::Proc proc = glx::glxProcAddress(name);
  if (std::string(name) == "glBindBufferARB") {
    realBindBuffer = reinterpret_cast<PFNGLBINDBUFFERARBPROC>(proc);
    return reinterpret_cast<glx::Proc>(&countingBindBuffer);
  }
  return proc;
}

// Installs a fault hook for a test.
class ScopedFault {
 public:
  explicit ScopedFault(BufferDataFaultHook hook) : previous_(setBufferDataFaultHook(hook)) {}
  ~ScopedFault() { setBufferDataFaultHook(previous_); }

 private:
  BufferDataFaultHook previous_;
};

GLint arrayBinding() {
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  return bound;
}

class GPUBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = TestSurface::pbuffer();
    surface->loadExtensions();
    ASSERT_TRUE(surface->makeCurrent());
  }

  std::unique_ptr<TestSurface> surface;
};

TEST_F(GPUBufferTest, ServerBufferKeepsDataAndReportsSurvival) {
  GLBuffer<float> buffer(StaticDraw, ArrayTarget);
  EXPECT_EQ(buffer.mode(), ClientMode);  // before any group is known
  buffer.setSurface(surface.get());
  EXPECT_FALSE(buffer.bind());  // new storage: contents not valid
  EXPECT_EQ(buffer.mode(), ServerMode);
  const float data[] = {1, 2, 3, 4};
  ASSERT_TRUE(buffer.allocate(4, data));
  EXPECT_EQ(buffer.count(), 4u);
  EXPECT_EQ(buffer.storageUsage(), StaticDraw);
  ASSERT_TRUE(buffer.set(2, 7.0f));
  EXPECT_FALSE(buffer.write(data, 2, 3));  // past the end
  const auto* mapped = static_cast<const float*>(buffer.mapRange(0, 4, kMapReadBit));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::vector<float>(mapped, mapped + 4), (std::vector<float>{1, 2, 7, 4}));
  EXPECT_TRUE(buffer.unmap());
  buffer.unbind();
  EXPECT_TRUE(buffer.sync());  // contents survived
  // Same size and usage again: the storage is overwritten, not re-made.
  const GLuint name = buffer.glBuffer().name();
  ASSERT_TRUE(buffer.bind());
  ASSERT_TRUE(buffer.allocate(4, data));
  EXPECT_EQ(buffer.glBuffer().name(), name);
  EXPECT_EQ(buffer.elementAddress(8, 1), reinterpret_cast<const void*>(12));
  buffer.unbind();
  // Another preference drops the storage; the next bind re-makes it.
  buffer.setPreferredMode(ClientMode);
  EXPECT_FALSE(buffer.bind());
  EXPECT_EQ(buffer.mode(), ClientMode);
  EXPECT_EQ(buffer.count(), 0u);
}

// A group releases its buffers when the last context holding them leaves
// (a window's context made again): the same surface, in its new group, makes
// the storage again, and the first bind there tells that it holds nothing.
TEST_F(GPUBufferTest, StorageItsGroupReleasedIsMadeAgainEmptyForTheSameSurface) {
  GLBuffer<float> buffer(StaticDraw, ArrayTarget);
  buffer.setSurface(surface.get());
  buffer.bind();
  const float data[] = {1, 2, 3, 4};
  ASSERT_TRUE(buffer.allocate(4, data));
  buffer.unbind();
  ASSERT_TRUE(buffer.sync());

  surface->makePrivateGroup();
  EXPECT_EQ(buffer.owner(), nullptr);
  EXPECT_FALSE(buffer.glBuffer().hasName());

  buffer.setSurface(surface.get());
  EXPECT_EQ(buffer.owner(), surface->sharedContext());
  EXPECT_FALSE(buffer.sync());
  EXPECT_EQ(buffer.mode(), ServerMode);
  EXPECT_TRUE(buffer.glBuffer().isListedIn(surface->sharedContext()));
  buffer.bind();
  ASSERT_TRUE(buffer.allocate(4, data));
  const auto* mapped = static_cast<const float*>(buffer.mapRange(0, 4, kMapReadBit));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::vector<float>(mapped, mapped + 4), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_TRUE(buffer.unmap());
  buffer.unbind();
  EXPECT_TRUE(buffer.sync());
}

// A buffer filled in one group and then filled again through another group
// by that group's render thread, another thread than the first group's: its
// old name waits in the first group's pending releases, and the new name
// holds the data, stored anew. The buffer's record kept the size of the
// storage that went with the old name, so the data were written into storage
// the new name never had and read back as nothing.
TEST_F(GPUBufferTest, BufferFilledThroughAGroupOfAnotherThreadStoresItsDataThere) {
  GLBuffer<float> buffer(StaticDraw, ArrayTarget);
  buffer.setSurface(surface.get());
  buffer.bind();
  const float first[] = {1, 2, 3, 4};
  ASSERT_TRUE(buffer.allocate(4, first));
  buffer.unbind();

  std::unique_ptr<TestSurface> other = TestSurface::pbuffer();  // a group of its own
  std::vector<float> read;
  bool stored = false;
  std::thread([&] {
    other->loadExtensions();
    if (!other->makeCurrent()) return;
    buffer.setSurface(other.get());
    buffer.bind();
    const float second[] = {5, 6, 7, 8};
    stored = buffer.allocate(4, second);
    if (const auto* mapped = static_cast<const float*>(buffer.mapRange(0, 4, kMapReadBit))) {
      read.assign(mapped, mapped + 4);
      buffer.unmap();
    }
    buffer.unbind();
    EXPECT_EQ(buffer.glBuffer().owner(), other->sharedContext());
    buffer.release();
  }).join();
  EXPECT_TRUE(stored);
  EXPECT_EQ(read, (std::vector<float>{5, 6, 7, 8}));
  EXPECT_EQ(surface->sharedContext()->pendingReleases(), 1u);
  ASSERT_TRUE(surface->sharedContext()->makeCurrent());
  EXPECT_EQ(surface->sharedContext()->pendingReleases(), 0u);
}

TEST_F(GPUBufferTest, SecondBindOfTheSameBufferMakesNoGLCall) {
  ScopedResolver counting(&countingResolver);
  surface->loadExtensions();
  GLBuffer<float> first(StaticDraw, ArrayTarget);
  GLBuffer<float> second(StaticDraw, ArrayTarget);
  first.setSurface(surface.get());
  second.setSurface(surface.get());
  first.bind();
  bindBufferCalls = 0;
  first.bind();
  EXPECT_EQ(bindBufferCalls, 0);
  second.bind();  // evicts the first from the target
  EXPECT_EQ(bindBufferCalls, 1);
  first.bind();
  EXPECT_EQ(bindBufferCalls, 2);
  EXPECT_EQ(arrayBinding(), GLint(first.glBuffer().name()));
  first.unbind();
}

// Two contexts of one group share the buffer object but not its binding:
// binding in the second context must reach GL there, or the second
// context's draws would read whatever it had bound before.
TEST_F(GPUBufferTest, BindingIsRecordedPerContext) {
  auto other = TestSurface::pbuffer(64, 64, surface.get());
  other->loadExtensions();
  ASSERT_EQ(other->sharedContext(), surface->sharedContext());
  GLBuffer<float> buffer(StaticDraw, ArrayTarget);
  buffer.setSurface(surface.get());
  // Making the buffer object makes a context of the group current: which
  // one is the group's choice.
  buffer.bind();
  buffer.unbind();
  ASSERT_TRUE(surface->makeCurrent());
  buffer.bind();
  const GLint name = GLint(buffer.glBuffer().name());
  ASSERT_EQ(arrayBinding(), name);

  ASSERT_TRUE(other->makeCurrent());
  EXPECT_EQ(arrayBinding(), 0);
  buffer.bind();
  EXPECT_EQ(arrayBinding(), name);
  buffer.unbind();
  EXPECT_EQ(arrayBinding(), 0);
  ASSERT_TRUE(surface->makeCurrent());
  buffer.unbind();
  EXPECT_EQ(arrayBinding(), 0);
}

std::size_t faultBytes = 0;
int faultsLeft = 0;
std::uint32_t faultOnce(std::size_t bytes) {
  if (faultsLeft == 0 || bytes != faultBytes) return 0;
  --faultsLeft;
  return GL_OUT_OF_MEMORY;
}
std::uint32_t invalidValue(std::size_t) {
  return GL_INVALID_VALUE;
}

TEST_F(GPUBufferTest, OutOfMemoryFallsBackToClientMemoryWithOneMessage) {
  faultBytes = 3 * sizeof(float);
  faultsLeft = 1;
  ScopedFault fault(&faultOnce);
  GLBuffer<float> buffer(StaticDraw, ArrayTarget);
  buffer.setSurface(surface.get());
  buffer.bind();
  const float data[] = {5, 6, 7};
  LogCapture capture;
  ASSERT_TRUE(buffer.allocate(3, data));
  buffer.unbind();
  buffer.bind();
  ASSERT_TRUE(buffer.allocate(3, data));
  const std::string printed = capture.messages();
  EXPECT_EQ(printed,
            "Could not allocate GL buffer for 12 bytes in server mode; using client mode "
            "instead.\n");
  EXPECT_EQ(buffer.mode(), ClientMode);
  EXPECT_EQ(buffer.preferredMode(), ClientMode);
  ASSERT_EQ(buffer.clientSize(), 3u);
  EXPECT_EQ(std::vector<float>(buffer.clientData(), buffer.clientData() + 3),
            (std::vector<float>{5, 6, 7}));
  EXPECT_EQ(buffer.elementAddress(0, 1), buffer.clientData() + 1);
}

TEST_F(GPUBufferTest, OtherBufferDataErrorsAreFailuresWithoutFallback) {
  ScopedFault fault(&invalidValue);
  GLBuffer<float> buffer(StaticDraw, ArrayTarget);
  buffer.setSurface(surface.get());
  buffer.bind();
  const float data[] = {5, 6, 7};
  LogCapture capture;
  EXPECT_FALSE(buffer.allocate(3, data));
  const std::string printed = capture.messages();
  EXPECT_EQ(printed.find("client mode"), std::string::npos);
  EXPECT_EQ(buffer.preferredMode(), ServerMode);
  EXPECT_EQ(buffer.count(), 0u);
}

// Ranges given by callers are checked against the client vector: nothing
// is written or mapped outside it.
TEST_F(GPUBufferTest, ClientStorageRefusesRangesOutsideIt) {
  GLBuffer<std::uint16_t> buffer(StaticDraw, ElementArrayTarget);
  buffer.setPreferredMode(ClientMode);
  buffer.setSurface(surface.get());
  buffer.bind();
  EXPECT_EQ(buffer.mapBytes(0, 2, kMapWriteBit), nullptr);  // empty vector
  EXPECT_EQ(buffer.mapBytes(4, 2, kMapWriteBit), nullptr);
  ASSERT_TRUE(buffer.allocate(4, nullptr));
  const std::uint16_t values[] = {1, 2, 3, 4, 5};
  struct Case {
    std::size_t count, first;
    bool ok;
  };
  for (const Case c : {Case{4, 0, true}, Case{1, 3, true}, Case{0, 9, true}, Case{5, 0, false},
                       Case{2, 3, false}, Case{1, SIZE_MAX, false}}) {
    EXPECT_EQ(buffer.write(values, c.count, c.first), c.ok) << c.count << " at " << c.first;
  }
  const std::size_t good[] = {0, 3};
  const std::size_t bad[] = {1, 4};
  EXPECT_TRUE(buffer.fill(good, good + 2, 9));
  EXPECT_FALSE(buffer.fill(bad, bad + 2, 8));
  EXPECT_EQ(std::vector<std::uint16_t>(buffer.clientData(), buffer.clientData() + 4),
            (std::vector<std::uint16_t>{9, 2, 3, 9}));
  EXPECT_EQ(buffer.mapBytes(6, 4, kMapReadBit), nullptr);
  EXPECT_NE(buffer.mapBytes(6, 2, kMapReadBit), nullptr);

  GLBuffer<std::uint16_t> target(StaticDraw, ElementArrayTarget);
  target.setPreferredMode(ClientMode);
  target.setSurface(surface.get());
  target.bind();
  ASSERT_TRUE(target.allocate(2, nullptr));
  EXPECT_FALSE(target.copyFrom(buffer, 1, 0, 4));  // source too short
  EXPECT_FALSE(target.copyFrom(buffer, 0, 1, 2));  // target too short
  EXPECT_TRUE(target.copyFrom(buffer, 2, 0, 2));
  EXPECT_EQ(target.clientData()[0], 3);
  EXPECT_EQ(target.clientData()[1], 9);
}

TEST_F(GPUBufferTest, ServerCopyStaysOnTheGPU) {
  GLBuffer<float> source(StaticDraw, ArrayTarget);
  GLBuffer<float> target(StaticDraw, ArrayTarget);
  for (auto* b : {&source, &target}) {
    b->setSurface(surface.get());
    b->bind();
    const float data[] = {1, 2, 3, 4};
    ASSERT_TRUE(b->allocate(4, data));
    b->unbind();
  }
  source.bind();
  const float values[] = {8, 9};
  source.write(values, 2, 0);
  source.unbind();
  ASSERT_TRUE(target.copyFrom(source, 0, 2, 2));
  target.bind();
  const auto* mapped = static_cast<const float*>(target.mapRange(0, 4, kMapReadBit));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::vector<float>(mapped, mapped + 4), (std::vector<float>{1, 2, 8, 9}));
  target.unmap();
  target.unbind();
}

TEST_F(GPUBufferTest, IndexedBindingsOfWholeBufferAndRange) {
  const auto& ext = *surface->glExtensions();
  GLBuffer<float> buffer(DynamicDraw, UniformTarget);
  buffer.setSurface(surface.get());
  buffer.bind();
  ASSERT_EQ(buffer.mode(), ServerMode);
  std::vector<float> data(256, 1.0f);
  ASSERT_TRUE(buffer.allocate(data.size(), data.data()));
  buffer.unbind();
  GLint alignment = 0;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  ASSERT_GT(alignment, 0);
  const std::size_t first = std::size_t(alignment) / sizeof(float);

  ASSERT_TRUE(buffer.bindBase(UniformTarget, 2, 0, -1));
  GLint64 start = -1, size = -1;
  GLint general = -1;
  ext.glGetInteger64i_v(GL_UNIFORM_BUFFER_START, 2, &start);
  ext.glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 2, &size);
  glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &general);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(size, 0);  // a whole-buffer binding reports no size
  EXPECT_EQ(general, 0);

  ASSERT_TRUE(buffer.bindBase(UniformTarget, 3, first, 16));
  ext.glGetInteger64i_v(GL_UNIFORM_BUFFER_START, 3, &start);
  ext.glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 3, &size);
  EXPECT_EQ(start, alignment);
  EXPECT_EQ(size, GLint64(16 * sizeof(float)));
  EXPECT_FALSE(buffer.bindBase(UniformTarget, 3, data.size(), 1));  // past the end
}

// With the uniform-buffer extension switched off, a uniform buffer has no
// storage at all: it accepts every call and stores nothing.
// No context is made before the override is set: the driver reads it once.
TEST(GPUBufferOverride, UniformBufferWithoutItsExtensionHasNoStorage) {
  expectInFreshProcess({{"MESA_GL_VERSION_OVERRIDE", "2.1"},
                        {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_uniform_buffer_object"}},
                       []() -> std::string {
                         auto surface = TestSurface::pbuffer();
                         surface->loadExtensions();
                         if (!surface->makeCurrent()) return "no context";
                         if (surface->glExtensions()->ARB_uniform_buffer_object.available)
                           return "override ignored";
                         GLBuffer<float> buffer(DynamicDraw, UniformTarget);
                         std::string failures;
                         if (buffer.mode() != NoMode) failures += "mode at construction; ";
                         buffer.setSurface(surface.get());
                         if (buffer.bind()) failures += "first bind reported valid contents; ";
                         if (buffer.mode() != NoMode) failures += "mode after bind; ";
                         const float data[] = {1, 2};
                         if (!buffer.allocate(2, data)) failures += "allocate refused; ";
                         if (buffer.count() != 0) failures += "count; ";
                         if (buffer.map(MapReadOnly) || buffer.mapRange(0, 1, kMapReadBit) ||
                             buffer.mapBytes(0, 4, kMapWriteBit)) {
                           failures += "a map answered memory; ";
                         }
                         if (buffer.elementAddress(0, 0)) failures += "element address; ";
                         if (buffer.bindBase(UniformTarget, 0, 0, -1)) failures += "bindBase; ";
                         return failures;
                       });
}

}  // namespace gpubuffertest
