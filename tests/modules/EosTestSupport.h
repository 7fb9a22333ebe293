#pragma once

// What the module tests share: the creators a stored module needs, sets that
// free the values their logical variables point to, and evaluation.

#include <cmath>
#include <memory>
#include <unordered_set>
#include <vector>

#include "modules/Hydrate.h"
#include "modules/T2voc.h"
#include "modules/Tmvoc.h"
#include "modules/WaterModules.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "react/T2React.h"
#include "valuebase/PolyFunc.h"
#include "valuebase/Value.h"
#include "values/ValueKinds.h"

namespace eostest {

inline void registerAll() {
  registerObjdbCreators();
  registerAttributeCreators();
  registerValueCreators();
  registerT2ReactCreator();
  registerWaterModuleCreators();
  registerPolyFuncCreators();
  registerHydrateCreator();
  registerTmvocCreator();
}

// Sets made for a test. The values and polynomials a module made for a set
// are the set's own; the sets free, when they go, every other value and
// polynomial their own attributes point to.
class Sets {
 public:
  Sets() = default;
  Sets(const Sets&) = delete;
  Sets& operator=(const Sets&) = delete;
  ~Sets() {
    collect();
    for (Value* value : values_) delete value;
    for (PolyFunc* poly : polynomials_) delete poly;
  }

  // Notes what the sets hold now, so that values and polynomials a later
  // call replaces are freed as well.
  void collect() {
    for (auto& set : sets_) {
      set->buffer().forEach([&](const util_String&, Attribute* attribute) {
        if (auto* held = dynamic_cast<Attr<Value*>*>(attribute); held && !held->owns())
          values_.insert(held->value());
        if (auto* held = dynamic_cast<Attr<PolyFunc*>*>(attribute); held && !held->owns())
          polynomials_.insert(held->value());
      });
    }
  }

  AttributeSet* make(AttributeSet* parent = nullptr) {
    sets_.push_back(std::make_unique<AttributeSet>(parent));
    return sets_.back().get();
  }

 private:
  std::vector<std::unique_ptr<AttributeSet>> sets_;
  std::unordered_set<Value*> values_;
  std::unordered_set<PolyFunc*> polynomials_;
};

// The value at the origin; NaN where it is undefined or absent.
inline double at(const Value* value, double x = 0.0, double y = 0.0, double z = 0.0) {
  double out = 0.0;
  if (value == nullptr || value->getValue(x, y, z, out) != 0) return std::nan("");
  return out;
}

}  // namespace eostest
