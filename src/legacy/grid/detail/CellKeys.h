#pragma once

// The parameter keys the grid classes read and write in cell attribute sets,
// and typed access to the two material layers.

#include <string>

#include "objdb/AttributeSet.h"
#include "objdb/db_FileError.h"
#include "objdb/db_ObjectStream.h"

namespace grid_detail {

inline constexpr char kToughMaterial[] = "TOUGH_Material";
inline constexpr char kTetradMaterial[] = "TETRAD_Material";
inline constexpr char kVolFactor[] = "TOUGH_VolFactor";

// The set held under `key` in the set or its parent chain, or null.
inline AttributeSet* materialOf(const AttributeSet* set, const char* key) {
  auto* held = dynamic_cast<Attr<AttributeSet*>*>(set->getAttribute(key));
  return held != nullptr ? held->value() : nullptr;
}

// Adds or replaces the set's own entry `key`; the attribute does not own
// the material.
inline void setMaterial(AttributeSet* set, const char* key, AttributeSet* material) {
  auto* attribute = new Attr<AttributeSet*>(util_String(key), material);
  set->addAttribute(attribute);
  attribute->release();
}

// Ends the read of a damaged grid or cell body with an error naming the file.
[[noreturn]] inline void damaged(const db_ObjectStream& stream, const std::string& what) {
  throw db_FileError("\"" + stream.path() + "\": " + what);
}

}  // namespace grid_detail
