// The descriptors of the scene roots (IObject, Object3D, IRenderable): every method and static
// index from the wire is checked against its class's table, also for a class that has none.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/NativeManager.h"
#include "scenebind/SceneClasses.h"

namespace base_descriptors_test {

using namespace scenebind;

// Class keys as Java would hand them out.
constexpr uint32_t kIObject = 9101;
constexpr uint32_t kObject3D = 9102;
constexpr uint32_t kIRenderable = 9103;
constexpr uint32_t kGenericActor = 9104;

void registerBaseKeys() {
  registerNativeClasses();
  NativeManager::registerClassKey(kIObject, "quenvale.scene3d.nativebuffered.IObject");
  NativeManager::registerClassKey(kObject3D, "quenvale.scene3d.nativebuffered.Object3D");
  NativeManager::registerClassKey(kIRenderable, "quenvale.scene3d.nativebuffered.IRenderable");
  NativeManager::registerClassKey(kGenericActor, "quenvale.scene3d.nativebuffered.GenericActor");
}

class Commands {
 public:
  Commands& create(uint32_t classKey, uint32_t key) {
    return byte(0).u32(classKey).u32(key).counted();
  }
  Commands& call(uint32_t classKey, uint32_t key, uint32_t method) {
    return byte(3).u32(classKey).u32(key).u32(method).counted();
  }
  Commands& callStatic(uint32_t classKey, uint32_t method) {
    return byte(4).u32(classKey).u32(method).counted();
  }
  Commands& byte(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  Commands& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
  }
  std::vector<unsigned char> run() {
    std::vector<unsigned char> reply(64);
    NativeManager::dispatch(nullptr, bytes_.data(), bytes_.size(), reply.data(), reply.size(),
                            count_, false, 0, 0);
    return reply;
  }

 private:
  Commands& counted() {
    ++count_;
    return *this;
  }
  std::vector<unsigned char> bytes_;
  uint32_t count_ = 0;
};

// Object3D's methods: 1 setVisible(Z), 2 isVisible()Z.
constexpr uint32_t kSetVisible = 1;
constexpr uint32_t kIsVisible = 2;

// A call with an index its class's table does not hold fails with an error that names the index
// and the class, and the batch stops there: the call before it ran, the call after it did not.
// Before the tables carried their lengths, an index into a class without a table or past the end
// of one called through whatever lay beyond.
TEST(BaseDescriptors, AnIndexOutsideTheTableFailsTheCall) {
  registerBaseKeys();
  struct Case {
    const char* what;
    bool isStatic;
    uint32_t classKey;
    uint32_t index;
    const char* expected;  // part of the error's text
  };
  const Case cases[] = {
      {"IObject has no methods", false, kIObject, 0, "outside the 0 methods of"},
      {"IObject, the largest index", false, kIObject, 0xFFFFFFFEu, "outside the 0 methods"},
      {"Object3D past its three", false, kObject3D, 3, "outside the 3 methods"},
      {"IRenderable has no methods", false, kIRenderable, 0, "IRenderable"},
      {"GenericActor past its table", false, kGenericActor, 19, "outside the 19 methods"},
      {"IObject's init, which it has none of", false, kIObject, 0xFFFFFFFFu, "init method"},
      {"IObject has no static methods", true, kIObject, 0, "outside the 0 static methods"},
      {"Object3D has no static methods", true, kObject3D, 0, "Object3D"},
      {"IRenderable has no static methods", true, kIRenderable, 7, "IRenderable"},
  };
  uint32_t actor = 65000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++actor;
    Commands make;
    make.create(kGenericActor, actor);
    make.run();
    Commands batch;
    batch.call(kObject3D, actor, kSetVisible).byte(0);
    if (c.isStatic) {
      batch.callStatic(c.classKey, c.index);
    } else {
      batch.call(c.classKey, actor, c.index);
    }
    // Were the bad call's bytes taken for another command, this one would not follow it.
    batch.call(kObject3D, actor, kSetVisible).byte(1);
    try {
      batch.run();
      ADD_FAILURE() << "the call ran";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
    Commands ask;
    ask.call(kObject3D, actor, kIsVisible);
    EXPECT_EQ(ask.run()[0], 0) << "the call after the bad one ran";
  }
}

// The methods a table does hold are reached through the base chain: IObject's and Object3D's
// descriptors serve a generic actor, and an abstract class's create only reserves its key.
TEST(BaseDescriptors, TheChainServesTheTablesItHolds) {
  registerBaseKeys();
  const uint32_t actor = 66001, reserved = 66002;
  Commands make;
  make.create(kGenericActor, actor).create(kIObject, reserved);
  make.call(kObject3D, actor, kSetVisible).byte(0);
  make.call(kObject3D, actor, kIsVisible);
  EXPECT_EQ(make.run()[0], 0);
  EXPECT_EQ(IObjectNatives::header()->get(reserved), nullptr);
  EXPECT_NE(Object3DNatives::header()->get(actor), nullptr);
  EXPECT_NE(IRenderableNatives::header()->get(actor), nullptr);

  Commands onReserved;
  onReserved.call(kObject3D, reserved, kIsVisible);
  EXPECT_THROW(onReserved.run(), handles::StaleHandle);
}

}  // namespace base_descriptors_test
