#include "scenebind/VtkDisplayClasses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bridge/NativeManager.h"
#include "scenebind/SceneClasses.h"

namespace vtk_display_classes_test {

// A create command of the wire: kind 0, class key, object key.
std::vector<unsigned char> createCommand(uint32_t classKey, uint32_t key) {
  std::vector<unsigned char> bytes(9, 0);
  std::memcpy(bytes.data() + 1, &classKey, 4);
  std::memcpy(bytes.data() + 5, &key, 4);
  return bytes;
}

// Java creates the display by its class name through the bridge; it is found as a vtkDisplay
// and, being an IRenderable, through its base classes' descriptors too.
TEST(VtkDisplayClassesTest, ACreatedDisplayIsFoundThroughItsClassAndItsBases) {
  scenebind::registerNativeClasses();
  constexpr uint32_t kClassKey = 951;
  NativeManager::registerClassKey(kClassKey, "vandrile.gui.modelview.displays.vtkDisplay");
  const uint32_t key = 74001;
  std::vector<unsigned char> batch = createCommand(kClassKey, key);
  std::vector<unsigned char> reply(64);
  NativeManager::dispatch(nullptr, batch.data(), batch.size(), reply.data(), reply.size(), 1, false,
                          0, 0);
  std::shared_ptr<vtkview::vtkDisplay> display = scenebind::vtkDisplayNatives::header()->get(key);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(scenebind::IRenderableNatives::header()->get(key), display);
  EXPECT_EQ(display->mapper(), nullptr);
  EXPECT_EQ(display->property(), nullptr);
}

}  // namespace vtk_display_classes_test
