#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "BridgeBatch.h"
#include "bridge/NativeManager.h"
#include "scenebind/SceneClasses.h"
#include "support/FailingAllocation.h"

namespace {

namespace picking = render::picking;

// Class keys as Java would hand them out.
constexpr uint32_t kActorKey = 901;
constexpr uint32_t kObject3DKey = 902;
constexpr uint32_t kBoundsKey = 903;

void registerKeys() {
  scenebind::registerNativeClasses();
  NativeManager::registerClassKey(kActorKey, "quenvale.scene3d.nativebuffered.GenericActor");
  NativeManager::registerClassKey(kObject3DKey, "quenvale.scene3d.nativebuffered.Object3D");
  NativeManager::registerClassKey(kBoundsKey, "quenvale.scene3d.nativebuffered.BoundsCalculator");
}

using bridgebatch::Batch;

using D3 = std::array<double, 3>;
using Colour = std::array<float, 4>;

// A triangle in the plane z = 1 and a translucent line, added through the bridge the way Java
// sends them; the actor's bounds reach Java through a bounds calculator, and a ray picks the
// triangle.
TEST(GenericActorBindingTest, FilledThroughTheBridgeItBoundsAndPicks) {
  registerKeys();
  const uint32_t actor = 70001, box = 70002;
  Batch fill;
  fill.create(kActorKey, actor).create(kBoundsKey, box);
  fill.call(kActorKey, actor, 0);  // beginUpdate
  fill.call(kActorKey, actor, 10).put(Colour{1, 0, 0, 1}).put(D3{9, 9, 9});
  fill.put(D3{0, 0, 1}).put(D3{4, 0, 1}).put(D3{0, 4, 1});  // addTriangle
  fill.call(kActorKey, actor, 8).put(Colour{0, 1, 0, 0.5f}).put(D3{0, 0, 0}).put(D3{-1, 2, 3});
  fill.call(kActorKey, actor, 2).call(kActorKey, actor, 11);  // no effect, read nothing
  fill.call(kActorKey, actor, 5).put(int32_t{2}).put(uint16_t{0xF0F0});
  fill.call(kActorKey, actor, 6).put(int32_t{3}).byte(1).byte(2).byte(3);
  fill.call(kActorKey, actor, 1);                          // endUpdate
  fill.call(kObject3DKey, actor, 0).u32(box);              // expandBounds
  fill.call(kBoundsKey, box, 0).call(kBoundsKey, box, 1);  // getMin, getMax
  fill.call(kObject3DKey, actor, 2);                       // isVisible
  std::vector<unsigned char> reply = fill.run();
  std::array<double, 6> bounds;
  std::memcpy(bounds.data(), reply.data(), sizeof bounds);
  EXPECT_EQ(bounds, (std::array<double, 6>{-1, 0, 0, 4, 4, 3}));
  EXPECT_EQ(reply[48], 1);

  std::shared_ptr<scene::GenericActor> object =
      scenebind::GenericActorNatives::header()->get(actor);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->stippleFactor(), 2);
  EXPECT_EQ(object->stipplePattern() & 0xFFFF, 0xF0F0);
  EXPECT_EQ(object->collection(0).primitiveCount(), 1u) << "the opaque face comes first";
  EXPECT_EQ(object->collection(2).primitiveCount(), 1u) << "the translucent line";

  picking::PickRequest request;
  request.mode = picking::PickRequest::RayPick;
  request.kindFilter = [](picking::GeomType) { return true; };
  request.objectFilter = [](const picking::ObjectPtr&) { return true; };
  request.objectKindFilter = [](const picking::ObjectPtr&, picking::GeomType) { return true; };
  request.ray = {{1, 1, 5}, {0, 0, -1}, 10};
  int faceHits = 0;
  themath::Scalar3<float> at{};
  request.hitCallback = [&](const picking::ObjectPtr& hit, const themath::Scalar3<float>& point,
                            const themath::Matrix4x4<float>*, picking::GeomType kind,
                            const themath::Scalar3<float>&) {
    EXPECT_EQ(hit.get(), static_cast<IObject*>(object.get()));
    if (kind == picking::Triangle) {
      ++faceHits;
      at = point;
    }
  };
  object->pick(request);
  EXPECT_EQ(faceHits, 1);
  EXPECT_FLOAT_EQ(at.z, 1.0f);

  Batch hide;
  hide.call(kObject3DKey, actor, 1).byte(0);
  hide.run();
  faceHits = 0;
  object->pick(request);
  EXPECT_EQ(faceHits, 0) << "a hidden actor is not picked";

  Batch remove;
  remove.remove(actor).remove(box);
  remove.run();
  EXPECT_EQ(scenebind::GenericActorNatives::header()->get(actor), nullptr);
  EXPECT_EQ(object.use_count(), 1) << "the bridge let its reference go";
}

// The ignored byte array's count comes from outside: a negative count, or
// one beyond the bytes the command holds, is refused before anything is
// allocated, and the actor keeps working.
TEST(GenericActorBindingTest, ByteArrayCountsAreBoundedByTheBytesPresent) {
  registerKeys();
  const uint32_t actor = 70011;
  Batch make;
  make.create(kActorKey, actor);
  make.run();
  for (int32_t count : {-1, INT32_MIN, 4, INT32_MAX}) {
    SCOPED_TRACE(count);
    Batch skip;
    skip.call(kActorKey, actor, 6).put(count).byte(1).byte(2).byte(3);
    EXPECT_ANY_THROW(skip.run());
  }
  Batch fill;
  fill.call(kActorKey, actor, 0);
  fill.call(kActorKey, actor, 7).put(Colour{1, 0, 0, 1}).put(D3{1, 2, 3});  // addPoint
  fill.call(kActorKey, actor, 1);
  fill.run();
  std::shared_ptr<scene::GenericActor> object =
      scenebind::GenericActorNatives::header()->get(actor);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->collection(1).primitiveCount(), 1u);
  Batch remove;
  remove.remove(actor);
  remove.run();
}

// The ignored bytes are stepped over, not copied: a megabyte of them needs no memory, and the
// command after them is read where they end.
TEST(GenericActorBindingTest, IgnoredBytesAreSkippedWithoutABuffer) {
  registerKeys();
  auto actor = std::make_shared<scene::GenericActor>();
  const int32_t count = 1 << 20;
  std::vector<unsigned char> command(sizeof count + static_cast<size_t>(count) + 1);
  std::memcpy(command.data(), &count, sizeof count);
  command.back() = 0x5A;
  NativeStream stream(command.data(), command.size(), nullptr, 0);
  auto* header = scenebind::GenericActorNatives::header();
  failalloc::failAll();
  bool threw = false;
  try {
    header->callMethod(header, *actor, 6, stream);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  failalloc::allowAll();
  EXPECT_FALSE(threw) << "a buffer was made for bytes that are thrown away";
  EXPECT_EQ(stream.readByte(), 0x5A);
}

// Every scene class's table is typed, so the build can write the Java writers of all of them.
TEST(GenericActorBindingTest, EverySceneTableIsTyped) {
  scenebind::registerNativeClasses();
  INativeHeader* headers[] = {scenebind::GenericActorNatives::header(),
                              scenebind::Object3DNatives::header(),
                              scenebind::BoundsCalculatorNatives::header()};
  for (INativeHeader* header : headers) {
    for (const char* wire : header->methodWires(false)) {
      EXPECT_NE(wire, nullptr) << header->javaClassName();
    }
  }
  EXPECT_STREQ(scenebind::GenericActorNatives::header()->methodWires(false)[10],
               "([4F[3D[3D[3D[3D)V");
}

}  // namespace
