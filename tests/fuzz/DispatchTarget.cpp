// Drives the command interpreter's dispatch without a Java VM, over the
// bridge's test classes and the library's scene classes (keys 5 to 9), or,
// built with VANDRILE_FUZZ_SCENE (target scene_dispatch), over every scene
// class: class key i + 1 for the i-th of registeredSceneClassNames.
// The input is a series of dispatch calls, each: a flags byte (bit 0: the last
// command is partial; bit 1: the call continues no command, whatever the
// continuation length), the command count, the continuation length, the
// partial length, a 16-bit little-endian buffer length and the buffer's bytes. Every
// error a command raises reaches the caller (as the Java entry points would
// turn it into a Java exception); a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#ifndef VANDRILE_FUZZ_SCENE
#include "TestClasses.h"
#endif
#include "bridge/INativeImpl.h"
#include "bridge/NativeManager.h"
#include "scenebind/SceneClasses.h"

namespace {

class FakeJava : public INativeImpl {
 public:
  int32_t classKeyOf(INativeHeader*) override { return -1; }
};

#ifdef VANDRILE_FUZZ_SCENE
void prepare() {
  scenebind::registerNativeClasses();
  const auto names = scenebind::registeredSceneClassNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    NativeManager::registerClassKey(static_cast<uint32_t>(i + 1), names[i]);
  }
}
#else
void prepare() {
  bridgetest::registerTestClasses();
  NativeManager::registerClassKey(1, bridgetest::kShapeName);
  NativeManager::registerClassKey(2, bridgetest::kCounterName);
  NativeManager::registerClassKey(3, bridgetest::kGaugeName);
  NativeManager::registerClassKey(4, bridgetest::kWidgetName);
  scenebind::registerNativeClasses();
  NativeManager::registerClassKey(5, "quenvale.scene3d.nativebuffered.GenericActor");
  NativeManager::registerClassKey(6, "quenvale.scene3d.nativebuffered.Object3D");
  NativeManager::registerClassKey(7, "quenvale.scene3d.nativebuffered.BoundsCalculator");
  // Init commands that carry a geometry stream and a material record.
  NativeManager::registerClassKey(8, "quenvale.scene3d.nativebuffered.GeomDisplay");
  NativeManager::registerClassKey(9, "quenvale.scene3d.nativebuffered.NativeMaterial");
}
#endif

void runCall(const std::shared_ptr<INativeImpl>& java, const std::vector<unsigned char>& in,
             uint32_t count, bool partial, uint32_t continuation, uint32_t partialLength) {
  static std::vector<unsigned char> out(4096);
  try {
    NativeManager::dispatch(java, in.data(), in.size(), out.data(), out.size(), count, partial,
                            continuation, partialLength);
  } catch (...) {
    // Reported to Java by the entry point.
  }
}

// Objects are process-wide: every key the input could name is deleted again,
// so that runs do not pile objects up.
void deleteKeys(const std::shared_ptr<INativeImpl>& java, const std::uint8_t* data,
                std::size_t size) {
  std::vector<unsigned char> batch;
  uint32_t count = 0;
  for (std::size_t at = 0; at + 4 <= size; ++at) {
    batch.push_back(1);  // Delete
    batch.insert(batch.end(), data + at, data + at + 4);
    ++count;
  }
  if (count > 0) runCall(java, batch, count, false, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (prepare(), true);
  static_cast<void>(prepared);
  auto java = std::make_shared<FakeJava>();
  std::size_t at = 0;
  for (int calls = 0; at + 6 <= size && calls < 64; ++calls) {
    const bool partial = (data[at] & 1) != 0;
    const uint32_t count = data[at + 1];
    const uint32_t continuation =
        (data[at] & 2) != 0 ? NativeManager::kNoContinuation : data[at + 2];
    const uint32_t partialLength = data[at + 3];
    std::size_t length = data[at + 4] | (std::size_t{data[at + 5]} << 8);
    at += 6;
    if (length > size - at) length = size - at;
    std::vector<unsigned char> in(data + at, data + at + length);
    at += length;
    runCall(java, in, count, partial, continuation, partialLength);
  }
  // A command left pending is completed (or fails) here, so the next input
  // starts afresh.
  runCall(java, {}, 1, false, 0, 0);
  deleteKeys(java, data, size);
  return 0;
}
