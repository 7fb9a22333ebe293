#pragma once

// The parameters the grid classes read and write in cell attribute sets: the
// TOUGH and TETRAD material layers and the volume of an extra cell.

#include "params/ParamStore.h"
#include "params/TetradConstants.h"
#include "params/ToughConstants.h"

namespace grid_detail {

inline constexpr const char* kToughMaterial = ToughConstants::KEY_Material;
inline constexpr const char* kTetradMaterial = TetradConstants::KEY_Material;

// The set held under `key` in the set or its parent chain, or null.
inline AttributeSet* materialOf(AttributeSet* set, const char* key) {
  return paramstore::get<paramstore::Kind::Set>(set, key);
}

// Adds or replaces the set's own entry `key`; the attribute does not own the
// material.
inline void setMaterial(AttributeSet* set, const char* key, AttributeSet* material) {
  paramstore::set<paramstore::Kind::Set>(set, key, material);
}

}  // namespace grid_detail
