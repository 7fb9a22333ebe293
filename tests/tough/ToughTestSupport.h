#pragma once

// What the TOUGH document tests share: the creators a document file needs, a
// document that frees what the application would (its model and sets, its
// module), the values the stored sets point to, and captured output.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "doc/DocTestSupport.h"
#include "grid/grid_ExtraCell.h"
#include "grid/grid_Grid.h"
#include "modules/Hydrate.h"
#include "modules/IEOS.h"
#include "modules/Tmvoc.h"
#include "modules/WaterModules.h"
#include "objdb/AttributeSet.h"
#include "react/T2React.h"
#include "support/LogCapture.h"
#include "tough/ToughDoc.h"
#include "valuebase/PolyFunc.h"
#include "values/ValueKinds.h"

namespace toughtest {

inline void registerAll() {
  doctest::registerAll();
  registerValueCreators();
  registerT2ReactCreator();
  registerWaterModuleCreators();
  registerPolyFuncCreators();
  registerHydrateCreator();
  registerTmvocCreator();
}

// The values a set's own attributes hold without owning them that the
// document does not free either: what a module made for the set is the
// set's own, what a read or the defaults gave the document the document's.
inline void valuesOf(const ToughDoc& doc, AttributeSet* set, std::unordered_set<Value*>& values) {
  if (set == nullptr) return;
  set->buffer().forEach([&](const util_String&, Attribute* attribute) {
    if (auto* held = dynamic_cast<Attr<Value*>*>(attribute); held && !held->owns())
      if (!doc.readValue(held->value()) && !doc.madeValue(held->value()))
        values.insert(held->value());
  });
}

// The values the cells' and materials' own sets point to that the test gave.
inline std::vector<Value*> cellValues(const ToughDoc& doc) {
  std::unordered_set<Value*> values;
  auto collect = [&](AttributeSet* set) { valuesOf(doc, set, values); };
  if (doc.grid() != nullptr)
    for (int id = 1; id <= doc.grid()->getNumCells(); ++id)
      collect(doc.grid()->getCellById(id)->getAttributes());
  for (int e = 0; e < doc.getExtraCellCount(); ++e) {
    const grid_ExtraCell* extra = doc.extraCellAt(e);
    collect(extra->getAttributes());
    // Ends outside the grid and the extra cells, which the document keeps.
    for (int k = 0; k < extra->getConnectionCount(); ++k)
      for (const grid_Cell* end :
           {extra->getConnection(k)->getFirst(), extra->getConnection(k)->getSecond()})
        if (end != nullptr) collect(end->getAttributes());
  }
  // The materials as well: converting old keys gives the root of a cell's
  // chain (its material) the module's defaults.
  for (uint64_t i = 0; i < doc.materials().count(); ++i) collect(doc.materials().at(i));
  values.erase(nullptr);
  return {values.begin(), values.end()};
}

// A TOUGH document as the application ends with it: its model with the
// model's sets, its module, and the values the test gave its cells' sets go
// with it (what a read gave the document is the document's); readFromFile
// also frees the values the test gave its global set.
struct Doc : ToughDoc {
  bool readFromFile = false;
  ~Doc() override {
    std::vector<Value*> values = cellValues(*this);
    if (readFromFile) {
      std::unordered_set<Value*> global;
      valuesOf(*this, getModelAttributes(), global);
      values.insert(values.end(), global.begin(), global.end());
    }
    IEOS* held = module();
    removeLegacyCxxData();
    delete model();
    delete held;
    for (Value* value : values) delete value;
  }
};

// The messages the log printed during a call, at every severity.
template <class F>
std::string printed(F&& call) {
  LogCapture capture;
  call();
  return capture.messages();
}

}  // namespace toughtest
