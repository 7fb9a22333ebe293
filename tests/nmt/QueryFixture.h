#pragma once

// A model made by create and freed by deleteAll, for the query tests.

#include <memory>

#include "nmt/Topology.h"
#include "support/OperatorMeshBuild.h"

namespace querytest {

struct DeleteAll {
  void operator()(nmt::TopModel* model) const { nmt::TopModel::deleteAll(model); }
};

struct TopFixture {
  nmt::TopRegion* outer = nullptr;
  std::unique_ptr<nmt::TopModel, DeleteAll> model{topotest::createdModel(outer)};
};

}  // namespace querytest
