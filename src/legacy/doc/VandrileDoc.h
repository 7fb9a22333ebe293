#pragma once

// The reservoir document as the records of the simulator input file see it.
// The writers of the fluid-property modules take the document and read the
// global parameter set of its reservoir model; the full document (materials,
// grid, model, stored form) derives from this base and supplies that set.

class AttributeSet;

class VandrileDoc {
 public:
  VandrileDoc(const VandrileDoc&) = delete;
  VandrileDoc& operator=(const VandrileDoc&) = delete;
  virtual ~VandrileDoc() = default;

  // The global parameter set of the document's reservoir model; null while
  // the model holds none.
  virtual AttributeSet* getModelAttributes() const = 0;

 protected:
  VandrileDoc() = default;
};
