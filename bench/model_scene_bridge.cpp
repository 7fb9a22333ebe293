// A model scene built from a geometry stream and drawn once, the way Java drives it through the
// command bridge, against the same through the C++ API without the bridge: a geometry display
// whose stream holds 10^5 or 10^6 triangles (one record each, as a display sends them), put in a
// model scene (transformed, multi-clip and model scene) seen through an orthographic camera fitted
// to it, drawn by a scene renderer in a panel into a 1920 x 1080 render buffer whose pixels are
// read back into memory. Both sides use one 1920 x 1080 pbuffer as the buffer's share surface,
// the same stream bytes and the same native classes; the bridge side sends one batch for the
// building (the stream is the display's init payload) and one for the frame. The time is from
// the first command to the pixels in memory; dropping the scene afterwards is not timed. Writing
// the batch (Java's part) is not measured. Needs an X server (llvmpipe under Xvfb):
//   tests/gl/run-with-xvfb.sh taskset -c 2-5 build/bench/bench/bench_model_scene_bridge

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchMain.h"
#include "bridge/NativeManager.h"
#include "camera/OrthoCamera.h"
#include "gl/platform/Glx.h"
#include "io/ByteArrayReadStream.h"
#include "io/DataReadStream.h"
#include "panel/OverlayLayout.h"
#include "panel/RenderPanel.h"
#include "panel/VirtualRenderSurface.h"
#include "primdata/GeomReader.h"
#include "primdata/GeomStreamWriter.h"
#include "primdata/PrimAttrSetBuf.h"
#include "scene/Backgrounds.h"
#include "scene/GeomDisplay.h"
#include "scene/SceneRenderer.h"
#include "scenebind/BridgeBatch.h"
#include "scenebind/GeomDisplayClasses.h"
#include "scenebind/ModelSceneClasses.h"
#include "scenebind/SceneClasses.h"
#include "shading/MatPgmAllocators.h"
#include "shading/PPLMatPgm.h"
#include "surface/PbufferTestSurface.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kGrid = 1000;

using Clock = std::chrono::steady_clock;

geomstream::V3 at(uint64_t k) {
  return {float(k % kGrid), float(k / kGrid), 0.0f};
}

// One stream is kept at a time (10^6 triangles take 89 MB).
const std::vector<uint8_t>& streamOf(uint64_t triangles) {
  static std::vector<uint8_t> bytes;
  static uint64_t made = 0;
  if (made == triangles) return bytes;
  geomstream::Writer w(6);
  geomstream::Face face;
  face.attr.color = {1, 0, 0, 1};
  w.header(0, uint32_t(triangles));
  for (uint64_t k = 0; k < triangles; ++k) w.triangle(face, at(k), at(k + 1), at(k + kGrid));
  w.end();
  bytes = std::move(w.bytes);
  made = triangles;
  return bytes;
}

std::array<double, 6> boxOf(uint64_t triangles) {
  const double rows = double((triangles + kGrid - 1) / kGrid);
  const double columns = double(std::min<uint64_t>(triangles, kGrid));
  return {0, 0, 0, columns, rows, 0};
}

// The share surface of both sides, made once.
const std::shared_ptr<PbufferTestSurface>& pbuffer() {
  static auto surface = [] {
    // What the library's load routine installs before Java draws anything.
    shading::installMaterialPrograms();
    shading::installPerPixelPrograms();
    panel::installRootPanelFactory();
    primdata::setMaterialAllocatorLookup(&shading::allocatorsForMaterial);
    auto made = std::make_shared<PbufferTestSurface>(kWidth, kHeight, true);
    made->setSwapAfterRender(false);
    return made;
  }();
  return surface;
}

std::vector<uint8_t>& pixels() {
  static std::vector<uint8_t> memory(std::size_t{kWidth} * kHeight * 3, 1);
  return memory;
}

// The share of the picture's pixels that came out red: shows that the triangles were drawn.
double redShare() {
  const std::vector<uint8_t>& p = pixels();
  std::size_t red = 0;
  for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
    if (p[i] > 100 && p[i + 1] < 60 && p[i + 2] < 60) ++red;
  }
  return double(red) / double(p.size() / 3);
}

// The object's memory, ready before timing (both sides).
void useMemory(panel::RenderBuffer& buffer) {
  std::vector<uint8_t>& memory = pixels();
  buffer.setBuffer(memory.data(), memory.size(), kWidth * 3, 1, imaging::pixellayout::kRGB);
}

// No material, image or texture keys: the triangles carry their colour.
class NoObjects final : public primdata::GeomReader::IObjInput {
 public:
  std::shared_ptr<render::Material> material(IDataInput& in) override {
    in.readUInt();
    return nullptr;
  }
  std::shared_ptr<render::ITexture> texture(IDataInput& in) override {
    in.readUInt();
    return nullptr;
  }
  std::shared_ptr<render::IPicture> image(IDataInput& in) override {
    in.readUInt();
    return nullptr;
  }
};

void BM_CppApi(benchmark::State& state) {
  const auto triangles = uint64_t(state.range(0));
  const std::vector<uint8_t>& bytes = streamOf(triangles);
  const std::array<double, 6> b = boxOf(triangles);
  const std::shared_ptr<PbufferTestSurface>& parent = pbuffer();
  bool drawn = true;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    auto display = std::make_shared<scene::GeomDisplay>();
    {
      primdata::PrimAttrSetRef base = primdata::PrimAttrSetBuf::defaultRef();
      base.beginEdit();
      base.set(primdata::makeAttr(scene::GeomDisplay::kVisibleAttr, display->isVisibleFlag()));
      base.set(primdata::makeAttr(scene::GeomDisplay::kShadedAttr, display->isShaded()));
      base.endEdit();
      auto stream = std::make_shared<ByteArrayReadStream>(const_cast<uint8_t*>(bytes.data()),
                                                          bytes.size(), false);
      DataReadStream in(stream, nativeByteOrder());
      NoObjects objects;
      display->setPrimitiveSource(primdata::GeomReader::read(objects, in, bytes.size(), base, 6));
    }
    auto scene = std::make_shared<scenebind::CompoundModelScene>();
    scene->model().addObjects({display});
    auto camera = std::make_shared<camera::OrthoCamera>();
    const camera::Camera::Box box(b[0], b[1], b[2], b[3], b[4], b[5]);
    camera->resetView(box, {0, 0}, false);
    camera->fitClipRange(box, 0.1);
    scene->setSceneCamera(camera);
    auto renderer = std::make_shared<scene::SceneRenderer>();
    renderer->add(scene);
    renderer->setCamera(camera);
    auto background = std::make_shared<scene::ClearableBackground>();
    background->setColor({0, 0, 1, 1});
    background->setClearColor(true);
    auto layout = std::make_shared<panel::OverlayLayout>();
    layout->add(background, 0, 1, 1);
    layout->add(renderer, 0, 1, 1);
    auto panel = std::make_shared<panel::RenderPanel>();
    panel->setLayout(layout);
    auto buffer = std::make_shared<panel::RenderBuffer>(nullptr);
    buffer->setParent(parent);
    buffer->setSize(0, {kWidth, kHeight});
    buffer->setPanel(panel);
    useMemory(*buffer);
    drawn = buffer->render({0, 0, kWidth, kHeight}) && drawn;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (!drawn) state.SkipWithError("render failed");
  state.counters["red_share"] = redShare();
  state.SetItemsProcessed(int64_t(state.iterations() * triangles));
  gl::glx::restoreBinding({});
}

// Class keys as Java would register them.
enum ClassKey : uint32_t {
  kDisplayClass = 8101,
  kModelSceneClass,
  kSceneClass,
  kOrthoClass,
  kCameraClass,
  kRendererClass,
  kLayoutClass,
  kBackgroundClass,
  kPanelClass,
  kBufferClass,
  kVirtualClass,
  kSurfaceClass,
};

void registerKeys() {
  static bool done = [] {
    scenebind::registerNativeClasses();
    const std::pair<ClassKey, const char*> keys[] = {
        {kDisplayClass, "GeomDisplay"},
        {kModelSceneClass, "ModelScene"},
        {kSceneClass, "Scene"},
        {kOrthoClass, "OrthoCamera"},
        {kCameraClass, "Camera"},
        {kRendererClass, "SceneRenderer"},
        {kLayoutClass, "OverlayLayout"},
        {kBackgroundClass, "ClearableBackground"},
        {kPanelClass, "RenderPanel"},
        {kBufferClass, "RenderBuffer"},
        {kVirtualClass, "VirtualRenderSurface"},
        {kSurfaceClass, "ARenderSurface"},
    };
    for (const auto& [key, name] : keys) {
      NativeManager::registerClassKey(
          key, (std::string("quenvale.scene3d.nativebuffered.") + name).c_str());
    }
    return true;
  }();
  benchmark::DoNotOptimize(done);
}

using bridgebatch::Batch;

void BM_Bridge(benchmark::State& state) {
  registerKeys();
  const auto triangles = uint64_t(state.range(0));
  const std::array<double, 6> b = boxOf(triangles);
  // The keys Java's objects would have; the share surface is the pbuffer, entered as the window
  // natives enter a window.
  enum : uint32_t {
    kDisplay = 1,
    kScene,
    kCamera,
    kRenderer,
    kBackground,
    kLayout,
    kPanel,
    kBuffer,
    kShare
  };
  scenebind::ConcreteRenderSurfaceNatives::header()->put(
      kShare, std::shared_ptr<surface::ConcreteRenderSurface>(pbuffer()));

  Batch build;
  build.create(kDisplayClass, kDisplay).init(kDisplay).append(streamOf(triangles));
  build.create(kModelSceneClass, kScene);
  build.call(kModelSceneClass, kScene, 2).u32(1).u32(kDisplay);  // addSceneObjects
  build.create(kOrthoClass, kCamera);
  build.call(kCameraClass, kCamera, 15).put(b);           // fitToBox
  build.call(kCameraClass, kCamera, 24).put(b).put(0.1);  // fitClipRangeToBox
  build.call(kSceneClass, kScene, 0).u32(kCamera);        // setCamera
  build.create(kRendererClass, kRenderer);
  build.call(kRendererClass, kRenderer, 0).u32(kScene);   // addObject
  build.call(kRendererClass, kRenderer, 4).u32(kCamera);  // setCamera
  build.create(kBackgroundClass, kBackground);
  build.call(kBackgroundClass, kBackground, 3).put(std::array<float, 4>{0, 0, 1, 1});  // setColor
  build.call(kBackgroundClass, kBackground, 0).byte(1);  // setClearColor
  build.create(kLayoutClass, kLayout);
  build.call(kLayoutClass, kLayout, 0).u32(kBackground).u32(0).put(1.0f).put(1.0f);  // add
  build.call(kLayoutClass, kLayout, 0).u32(kRenderer).u32(0).put(1.0f).put(1.0f);
  build.create(kPanelClass, kPanel);
  build.call(kPanelClass, kPanel, 0).u32(kLayout);  // setLayout
  build.create(kBufferClass, kBuffer);
  build.call(kVirtualClass, kBuffer, 2).u32(kShare);  // setShareSurface
  build.call(kSurfaceClass, kBuffer, 3).put(std::array<int32_t, 2>{kWidth, kHeight});  // setSize
  build.call(kSurfaceClass, kBuffer, 1).u32(kPanel);                                   // setRoot
  Batch frame;
  frame.call(kBufferClass, kBuffer, 0).put(std::array<int32_t, 4>{0, 0, kWidth, kHeight});
  Batch drop;
  for (uint32_t key :
       {kBuffer, kPanel, kLayout, kBackground, kRenderer, kCamera, kScene, kDisplay}) {
    drop.remove(key);
  }

  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    build.run();
    // Java hands the buffer its memory through RenderBuffer.setBuffer, a native of its own.
    useMemory(*scenebind::RenderBufferNatives::header()->get(kBuffer));
    frame.run();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    drop.run();
  }
  state.counters["red_share"] = redShare();
  state.SetItemsProcessed(int64_t(state.iterations() * triangles));
  scenebind::ConcreteRenderSurfaceNatives::header()->remove(kShare);
  gl::glx::restoreBinding({});
}

BENCHMARK(BM_CppApi)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2)
    ->Repetitions(3);
BENCHMARK(BM_Bridge)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
