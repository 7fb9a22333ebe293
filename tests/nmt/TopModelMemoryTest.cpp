#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "core/os/ObjectHeap.h"
#include "core/os/Sanitizers.h"
#include "nmt/Topology.h"
#include "support/OperatorMeshBuild.h"
#include "support/TopologyChecker.h"
#include "support/TopologyReference.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace topmodelmemory_cases {

nmt::TopModel* builtSphere() {
  const topotest::SphereMesh sphere = topotest::latitudeSphere(16, 32);
  nmt::TopRegion* region = nullptr;
  nmt::TopModel* model = topotest::createdModel(region);
  topotest::OperatorMeshBuild build(*model, region, sphere.points.size(), sphere.triangles);
  for (size_t i = 0; i < sphere.triangles.size(); ++i) build.add(i, sphere.triangles[i]);
  return model;
}

// A model built on one thread is edited and deleted on another (the Java
// application's threads take turns with a document): its records come from
// the building thread's heap and go back from the deleting one. The records
// are the object heap's; under the address sanitizer, its leak check finds
// any record deleteAll leaves behind.
TEST(TopModelMemory, AModelBuiltOnOneThreadIsDeletedOnAnother) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    nmt::TopModel* model = nullptr;
    std::thread builder([&] { model = builtSphere(); });
    builder.join();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(topotest::topologyHolds(*model));
    for (nmt::TopFace* face : model->faces) {
      ASSERT_EQ(ObjectHeap::holds(face), !ObjectHeap::fromGlobalHeap());
      ASSERT_EQ(reinterpret_cast<uintptr_t>(face) % ObjectHeap::kAlignment, 0u);
    }
    // An edit on this thread: the face comes off, its edges stay.
    nmt::TopFace* first = *model->faces.begin();
    EXPECT_EQ(model->k_f(first, 1), 0);
    EXPECT_TRUE(topotest::topologyHolds(*model));
    nmt::TopModel::deleteAll(model);
  }
}

// A program that builds one model after another frees each keeping the
// room and pages it used: every record still goes (the address sanitizer's
// leak check finds any left), and the next model is built in what was kept.
TEST(TopModelMemory, AModelFreedKeepingItsRoomLeavesRoomForTheNext) {
  EXPECT_EQ(nmt::TopModel::deleteKeepingRoom(nullptr), 1);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    nmt::TopModel* model = builtSphere();
    EXPECT_TRUE(topotest::topologyHolds(*model));
    EXPECT_EQ(model->faces.count(), 2 * 16 * 32 - 2 * 32);
    EXPECT_EQ(nmt::TopModel::deleteKeepingRoom(model), 0);
  }
  EXPECT_EQ(nmt::TopModel::deleteAll(builtSphere()), 0);
}

// Records keep their lifetimes visible to the address sanitizer: reading a
// vertex after deleteAll freed it is reported, not served from a cache.
TEST(TopModelMemoryDeathTest, AFreedRecordReadAgainIsReportedUnderTheAddressSanitizer) {
  if (!kBuiltWithAddressSanitizer) GTEST_SKIP() << "needs the address sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        nmt::TopModel* model = builtSphere();
        nmt::TopVertex* volatile vertex = *model->vertices.begin();
        nmt::TopModel::deleteAll(model);
        volatile int32_t id = vertex->id;
        (void)id;
      },
      "heap-use-after-free");
}

}  // namespace topmodelmemory_cases
