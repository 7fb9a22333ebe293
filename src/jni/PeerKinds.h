#pragma once

// The kinds of native object that the handles of the natives' Java objects
// name (bridge/LegacyPeer.h): one per type the natives read a handle as. A
// native reads its object's handle, and an argument's, for its kind only: a
// handle of another kind raises IllegalStateException. The Java classes that
// read one type share its kind (ValueConst and ValueTable1D both hold a
// Value, GridRect and GridShiftZ a grid, the module classes a module); their
// own natives then ask the native object for the class they need (a
// dynamic_cast that raises IllegalStateException too).

#include <type_traits>

#include "bridge/LegacyPeer.h"
#include "jni/PeerKinds.h"

class AttrList;
class AttributeSet;
class IEOS;
class MaterialIterator;
class PolyFunc;
class ResModel;
class T2React;
class Value;
class VandrileDoc;
class grid_Cell;
class grid_ConnectionEx;
class grid_GridRect;
namespace nmt {
class Model;
}  // namespace nmt

namespace peerkinds {

enum : legacypeer::Kind {
  kValue = 1,
  kPolyFunc,
  kAttributeSet,
  kAttrList,
  kGrid,
  kCell,
  kConnection,
  kCellWalk,
  kDocument,
  kResModel,
  kModule,
  kT2React,
  kMaterialIterator,
  kNmtModel,
  // The topology iterators: kNmtIterator plus the class's place (7 classes).
  kNmtIterator,
  // A record of the topology walk: kNmtRecord plus its nmt::RecordKind.
  kNmtRecord = 32,
};

template <class T>
inline constexpr bool kAlwaysFalse = false;

// The kind of one of the types above itself (which a caller may know only by
// its name), else kUntyped.
template <class T>
constexpr legacypeer::Kind exactKind() {
  using std::is_same_v;
  if constexpr (is_same_v<T, Value>) return kValue;
  if constexpr (is_same_v<T, PolyFunc>) return kPolyFunc;
  if constexpr (is_same_v<T, AttributeSet>) return kAttributeSet;
  if constexpr (is_same_v<T, AttrList>) return kAttrList;
  if constexpr (is_same_v<T, grid_GridRect>) return kGrid;
  if constexpr (is_same_v<T, grid_Cell>) return kCell;
  if constexpr (is_same_v<T, grid_ConnectionEx>) return kConnection;
  if constexpr (is_same_v<T, VandrileDoc>) return kDocument;
  if constexpr (is_same_v<T, ResModel>) return kResModel;
  if constexpr (is_same_v<T, nmt::Model>) return kNmtModel;
  if constexpr (is_same_v<T, IEOS>) return kModule;
  if constexpr (is_same_v<T, T2React>) return kT2React;
  if constexpr (is_same_v<T, MaterialIterator>) return kMaterialIterator;
  return legacypeer::kUntyped;
}

// The kind of T, a type the natives hand to Java or one derived from it (a
// complete type then).
template <class T>
constexpr legacypeer::Kind kindFor() {
  if constexpr (exactKind<T>() != legacypeer::kUntyped) {
    return exactKind<T>();
  } else if constexpr (std::is_base_of_v<Value, T>) {
    return kValue;
  } else if constexpr (std::is_base_of_v<PolyFunc, T>) {
    return kPolyFunc;
  } else if constexpr (std::is_base_of_v<AttributeSet, T>) {
    return kAttributeSet;
  } else if constexpr (std::is_base_of_v<AttrList, T>) {
    return kAttrList;
  } else if constexpr (std::is_base_of_v<grid_GridRect, T>) {
    return kGrid;
  } else if constexpr (std::is_base_of_v<grid_Cell, T>) {
    return kCell;
  } else if constexpr (std::is_base_of_v<grid_ConnectionEx, T>) {
    return kConnection;
  } else if constexpr (std::is_base_of_v<VandrileDoc, T>) {
    return kDocument;
  } else if constexpr (std::is_base_of_v<ResModel, T>) {
    return kResModel;
  } else if constexpr (std::is_base_of_v<nmt::Model, T>) {
    return kNmtModel;
  } else if constexpr (std::is_base_of_v<IEOS, T>) {
    return kModule;
  } else if constexpr (std::is_base_of_v<T2React, T>) {
    return kT2React;
  } else if constexpr (std::is_base_of_v<MaterialIterator, T>) {
    return kMaterialIterator;
  } else {
    static_assert(kAlwaysFalse<T>, "a type the natives give Java needs a kind");
    return legacypeer::kUntyped;
  }
}

}  // namespace peerkinds

namespace legacypeer {

template <class T>
struct PeerKind {
  static constexpr Kind value = peerkinds::kindFor<std::remove_cv_t<T>>();
};

}  // namespace legacypeer
