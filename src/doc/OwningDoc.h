#pragma once

// A document that owns the models it holds, as the Java object of a
// document does while no native hands a model out: the model it holds now,
// freed with the document, and the model a load or init replaced, freed
// there with its parameter sets.
//
// A replaced model whose regions' sets the document's kept grid may still
// name (a record that holds no grid, read over a document with one) stays
// until that grid goes: the kept cells take their parameters from those
// regions. It is freed at the next load or init that finds that grid gone,
// or with the document. A derived document frees what else a load replaced
// by the same rule (dropReplaced).

#include <functional>
#include <new>
#include <vector>

#include "doc/VandrileDoc.h"
#include "resmodel/ResModel.h"

template <class Doc>
class OwningDoc : public Doc {
 public:
  OwningDoc() = default;
  ~OwningDoc() override {
    // The current model first: its document's grid and materials go with
    // it, before what was kept for that grid.
    ResModel* model = this->model();
    this->removeLegacyCxxData();
    this->setModel(nullptr);
    delete model;
    for (Kept& kept : keptWithGrid_) kept.free();
  }

  void init() override {
    ResModel* before = this->model();
    const grid_GridRect* grid = this->grid();
    Doc::init();
    dropReplacedModel(before, grid);
  }
  int loadFromPath(const char* path) override {
    ResModel* before = this->model();
    const grid_GridRect* grid = this->grid();
    const int result = Doc::loadFromPath(path);
    dropReplacedModel(before, grid);
    return result;
  }

 protected:
  // After a call that replaced something the document owned: frees it at
  // once, or keeps it until the grid goes when the call kept the grid the
  // document had before it (gridBefore), whose cells may still name it. What
  // was kept for a grid that has gone since is freed first.
  void dropReplaced(const grid_GridRect* gridBefore, std::function<void()> free) {
    std::erase_if(keptWithGrid_, [this](Kept& kept) {
      if (kept.grid == this->grid()) return false;
      kept.free();
      return true;
    });
    if (gridBefore == nullptr || gridBefore != this->grid()) {
      free();
      return;
    }
    try {
      keptWithGrid_.push_back({gridBefore, free});
    } catch (const std::bad_alloc&) {
      // Left to the process rather than freed under the kept cells.
    }
  }

 private:
  struct Kept {
    const grid_GridRect* grid;
    std::function<void()> free;
  };

  void dropReplacedModel(ResModel* before, const grid_GridRect* gridBefore) {
    if (before == nullptr || before == this->model()) {
      dropReplaced(nullptr, [] {});
      return;
    }
    dropReplaced(gridBefore, [before] { deleteModelWithSets(before); });
  }

  std::vector<Kept> keptWithGrid_;
};
