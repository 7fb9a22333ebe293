#pragma once

// Helpers of the document tests: every creator a document file needs, the
// reservoir model helpers of the model's own tests, and a document that owns
// the models it is given (as the Java side does).

#include <memory>
#include <vector>

#include "doc/VandrileDoc.h"
#include "grid/GridCreators.h"
#include "objdb/AttributeSet.h"
#include "params/ToughConstants.h"
#include "resmodel/ModelTestSupport.h"

namespace doctest {

inline void registerAll() {
  modeltest::registerAll();
  registerGridCreators();
}

using modeltest::addBox;
using modeltest::BuiltModel;
using modeltest::ModelPtr;
using modeltest::ModelRelease;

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
