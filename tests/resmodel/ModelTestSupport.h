#pragma once

// Helpers of the reservoir model's tests: every creator a stored model needs,
// a model's boxes, and the release of what a model holds.

#include <memory>
#include <vector>

#include "geom/GeomCreators.h"
#include "nmt/NmtCreators.h"
#include "nmt/PolyhedronBuild.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "resmodel/ResModel.h"
#include "themath/ThemathCreators.h"

namespace modeltest {

inline void registerAll() {
  registerObjdbCreators();
  registerAttributeCreators();
  registerThemathCreators();
  registerGeomCreators();
  nmt::registerPersistentClasses();
  registerResModelCreator();
}

// A ResModel with its topology made, and what it was given.
struct BuiltModel {
  ResModel* model = nullptr;
  // The regions closed off by the boxes, in order.
  std::vector<nmt::TopRegion*> regions;
};

// Adds the closed box [lo, hi] to the model's outer region; answers the
// region it closes off.
inline nmt::TopRegion* addBox(ResModel& model, const Point3d& lo, const Point3d& hi) {
  nmt::TopModel& top = *model.topModel();
  const querytest::BuiltPolyhedron built =
      querytest::buildPolyhedron(top, top.outerRegion, querytest::box(lo, hi));
  model.rebuildIndexes();
  return built.closed.empty() ? nullptr : built.closed.front();
}

// Frees what a document hands its caller: the model, its global set and its
// region sets (removeLegacyCxxData), then the model itself.
struct ModelRelease {
  void operator()(ResModel* model) const {
    if (model == nullptr) return;
    if (nmt::TopModel* top = model->topModel()) {
      for (auto regions = nmt::overRegions(*top); regions.more(); regions.next()) {
        nmt::TopRegion* region = regions.item();
        delete dynamic_cast<AttributeSet*>(region->parameters);
        region->parameters = nullptr;
      }
    }
    delete model->getAttributes();
    delete model;
  }
};
using ModelPtr = std::unique_ptr<ResModel, ModelRelease>;

}  // namespace modeltest
