#pragma once

// Helpers of the document tests: every creator a document file needs, a
// model of two boxes whose regions carry parameter sets, and a document
// that owns the models it is given (as the Java side does).

#include <memory>
#include <vector>

#include "geom/GeomCreators.h"
#include "legacy/doc/ResModel.h"
#include "legacy/doc/VandrileDoc.h"
#include "legacy/grid/GridCreators.h"
#include "nmt/NmtCreators.h"
#include "nmt/PolyhedronBuild.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "params/ToughConstants.h"
#include "themath/ThemathCreators.h"

namespace doctest {

inline void registerAll() {
  registerObjdbCreators();
  registerAttributeCreators();
  registerThemathCreators();
  registerGeomCreators();
  nmt::registerPersistentClasses();
  registerGridCreators();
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

// A plain document that makes its materials as the simulator documents do
// and frees the model it holds at the end.
class TestDoc : public VandrileDoc {
 public:
  // As the application ends with a document: its sets go with
  // removeLegacyCxxData, then the model it held.
  ~TestDoc() override {
    removeLegacyCxxData();
    delete model();
  }
  AttributeSet* createMaterial() override {
    auto* material = new AttributeSet();
    appendMaterial(material);
    setMaterialCounter(materialCounter() + 1);
    return material;
  }
  // Takes the model the document holds into the caller's hands.
  ModelPtr takeModel() {
    ModelPtr taken(model());
    setModel(nullptr);
    return taken;
  }
};

}  // namespace doctest
