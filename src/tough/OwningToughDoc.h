#pragma once

// A TOUGH document that owns the models and fluid-property modules it holds,
// as the Java object of a TOUGH document does: a load frees the module it
// replaced by OwningDoc's rule for replaced models (at once, or with the
// grid the load kept), the document's delete the rest.

#include "doc/OwningDoc.h"
#include "modules/IEOS.h"
#include "tough/ToughDoc.h"

class OwningToughDoc : public OwningDoc<ToughDoc> {
 public:
  // How a module the document let go of is freed: a document whose modules
  // others may have read (Java) makes what they read stale first.
  using FreeModule = void (*)(IEOS* module);

  explicit OwningToughDoc(FreeModule freeModule = &deleteModule) : freeModule_(freeModule) {}
  ~OwningToughDoc() override {
    // Nothing of the document reads its module while it is taken apart.
    IEOS* held = module();
    setModule(nullptr);
    delete held;
  }
  int loadFromPath(const char* path) override {
    IEOS* before = module();
    const grid_GridRect* grid = this->grid();
    const int result = OwningDoc<ToughDoc>::loadFromPath(path);
    // An ECO2 module read is replaced (and freed) by the document itself.
    if (before != nullptr && before != module())
      dropReplaced(grid, [free = freeModule_, before] { free(before); });
    return result;
  }

 private:
  static void deleteModule(IEOS* module) { delete module; }

  FreeModule freeModule_;
};
