#pragma once

// What the module tests share: the creators a stored module needs, sets that
// free the values their logical variables point to, and evaluation.

#include <cmath>
#include <memory>
#include <unordered_set>
#include <vector>

#include "modules/WaterModules.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "react/T2React.h"
#include "valuebase/Value.h"
#include "values/ValueKinds.h"

namespace eostest {

inline void registerAll() {
  registerObjdbCreators();
  registerAttributeCreators();
  registerValueCreators();
  registerT2ReactCreator();
  registerWaterModuleCreators();
}

// Sets made for a test. Attributes never own the values they point to, so
// the sets free, when they go, every value their own attributes point to.
class Sets {
 public:
  Sets() = default;
  Sets(const Sets&) = delete;
  Sets& operator=(const Sets&) = delete;
  ~Sets() {
    std::unordered_set<Value*> values;
    for (auto& set : sets_) {
      set->buffer().forEach([&](const util_String&, Attribute* attribute) {
        if (auto* held = dynamic_cast<Attr<Value*>*>(attribute)) values.insert(held->value());
      });
    }
    for (Value* value : values) delete value;
  }

  AttributeSet* make(AttributeSet* parent = nullptr) {
    sets_.push_back(std::make_unique<AttributeSet>(parent));
    return sets_.back().get();
  }

 private:
  std::vector<std::unique_ptr<AttributeSet>> sets_;
};

// The value at the origin; NaN where it is undefined or absent.
inline double at(const Value* value, double x = 0.0, double y = 0.0, double z = 0.0) {
  double out = 0.0;
  if (value == nullptr || value->getValue(x, y, z, out) != 0) return std::nan("");
  return out;
}

}  // namespace eostest
