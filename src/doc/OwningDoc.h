#pragma once

// A document that owns the models it holds, as the Java object of a
// document does while no native hands a model out: the model it holds now
// and every model that a load or init replaced, each with its parameter
// sets, all freed with the document.
//
// A replaced model lives until then because a document that reads the
// newest record keeps its grid, whose cells' sets still take their
// parameters from the replaced model's regions.

#include <vector>

#include "doc/VandrileDoc.h"
#include "resmodel/ResModel.h"

template <class Doc>
class OwningDoc : public Doc {
 public:
  OwningDoc() = default;
  ~OwningDoc() override {
    // The current model first: its document's grid and materials go with
    // it, before the replaced models their cells may refer to.
    release(this->model());
    for (ResModel* model : replaced_) release(model);
  }

  void init() override {
    ResModel* before = this->model();
    Doc::init();
    keepReplaced(before);
  }
  int loadFromPath(const char* path) override {
    ResModel* before = this->model();
    const int result = Doc::loadFromPath(path);
    keepReplaced(before);
    return result;
  }

 private:
  void keepReplaced(ResModel* before) {
    if (before != nullptr && before != this->model()) replaced_.push_back(before);
  }
  // The model's parameter sets with removeLegacyCxxData (which also clears
  // the document), then the model.
  void release(ResModel* model) {
    this->setModel(model);
    this->removeLegacyCxxData();
    this->setModel(nullptr);
    delete model;
  }

  std::vector<ResModel*> replaced_;
};
