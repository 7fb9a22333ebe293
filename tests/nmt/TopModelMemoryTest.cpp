#include <gtest/gtest.h>

#include <cstdint>

#include "core/os/BlockPool.h"
#include "nmt/Topology.h"
#include "support/OperatorMeshBuild.h"
#include "support/TopologyReference.h"

namespace {

int64_t chunksInUse() {
  return BlockPool::chunksHeld() - BlockPool::chunksRetained();
}

// A model's records come from the block pool; deleteAll empties every chunk
// they filled, and a second model of the same size is built in the chunks
// the first one left, without mapping more.
TEST(TopModelMemory, DeleteAllEmptiesTheModelsChunksForTheNextModel) {
  if (!PoolAllocated::kPooled) GTEST_SKIP() << "records bypass the pool in this build";
  BlockPool::flushThreadCache();
  BlockPool::trim();
  const int64_t before = BlockPool::chunksHeld();
  const topotest::SphereMesh sphere = topotest::latitudeSphere(16, 32);
  int64_t heldByFirst = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    nmt::TopModel* model = nullptr;
    nmt::TopRegion* region = nullptr;
    ASSERT_EQ(nmt::TopModel::create(model, region), 0);
    model->setOuterRegion(region);
    topotest::OperatorMeshBuild build(*model, region, sphere.points.size(), sphere.triangles);
    for (size_t i = 0; i < sphere.triangles.size(); ++i) build.add(i, sphere.triangles[i]);
    EXPECT_GT(chunksInUse(), before);
    if (round == 0) heldByFirst = BlockPool::chunksHeld();
    EXPECT_EQ(BlockPool::chunksHeld(), heldByFirst);
    nmt::TopModel::deleteAll(model);
    EXPECT_EQ(chunksInUse(), before);
  }
  BlockPool::trim();
  EXPECT_EQ(BlockPool::chunksHeld(), before);
}

}  // namespace
