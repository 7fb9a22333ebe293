/*
 * Fills default attribute sets and keeps attributes that depend on each other in step: a material
 * with its allocators, a primitive type with its surface flag. Updates build the new attributes
 * first and then put them into the handle within one edit. The allocators come from a process-wide
 * lookup function, read whenever a material is assigned or a set is constructed. Typed getters
 * fall back to a default when an attribute is absent.
 */
#include "primdata/PrimAttrSetBuf.h"

#include "core/util/Runtime.h"

#include "render/Material.h"

#include <atomic>

namespace primdata {

namespace {

// Read by every thread that gives a set a material.
std::atomic<MaterialAllocatorLookup> gAllocatorLookup{nullptr};

}  // namespace

// Affects later calls only: sets that already hold allocators keep them, so install the lookup
// before the first set is built.
void setMaterialAllocatorLookup(MaterialAllocatorLookup lookup) {
  gAllocatorLookup.store(lookup);
}

MatPgmAllocatorPair allocatorsForMaterial(const std::shared_ptr<render::Material>& material) {
  // Loading once into a local makes the null test and the call use the same pointer even if
  // another thread stores a new one in between.
  const MaterialAllocatorLookup lookup = gAllocatorLookup.load();
  return lookup != nullptr ? lookup(material) : MatPgmAllocatorPair{};
}

PrimAttrSetBuf::PrimAttrSetBuf() {
  set(makeAttr(ParamsKey, PrimAttrParams{}));
  set(makeAttr(OpaqueKey, true));
  set(makeAttr(SurfaceKey, true));
  set(makeAttr(AllocatorsKey, allocatorsForMaterial(defaultMaterial())));
  set(makeAttr(MaterialKey, defaultMaterial()));
  set(makeAttr(TypeKey, PointType));
  set(makeAttr(HighlightKey, false));
  set(makeAttr(ShownKey, true));
}

// The default sets, the tables and the default material are services of the
// runtime (core/util/Runtime.h), never destroyed without one: handles held by
// other process-wide objects may be released during exit, after
// function-local objects would have been destroyed.
PrimAttrSetBuf* PrimAttrSetBuf::defaultSet() {
  static constinit runtime::Service<PrimAttrSetBuf> set(runtime::Stage::Caches);
  PrimAttrSetBuf* held = &set.get([] { return new PrimAttrSetBuf(); });
  // Adds a reference for the caller on each call, so releasing the returned pointer does not use
  // up the one the service relies on.
  retain(held);
  return held;
}

const std::shared_ptr<render::Material>& PrimAttrSetBuf::defaultMaterial() {
  return render::defaultMaterial();
}

AttrInternTable& PrimAttrSetBuf::internTableOfClass() {
  static constinit runtime::Service<AttrInternTable> table(runtime::Stage::Caches);
  return table.get();
}

void PrimAttrSetBuf::setMaterialRef(PrimAttrSetRef& handle,
                                    const std::shared_ptr<render::Material>& material) {
  // A null material selects the default one, so the attribute never stores null on that account.
  const std::shared_ptr<render::Material>& m = material ? material : defaultMaterial();
  AttrPtr materialAttr = makeAttr(MaterialKey, m);
  AttrPtr allocatorsAttr = makeAttr(AllocatorsKey, allocatorsForMaterial(m));
  handle.beginEdit();
  handle.set(std::move(materialAttr));
  handle.set(std::move(allocatorsAttr));
  handle.endEdit();
}

void PrimAttrSetBuf::setPrimTypeRef(PrimAttrSetRef& handle, int type) {
  const bool surface = type != PointType && type != LineType;
  const auto primType = static_cast<PrimType>(static_cast<uint32_t>(type));
  // When the surface flag already agrees, as from triangles to quads, only the type changes. Going
  // from lines to triangles flips the flag and takes the paired edit below.
  if (handle->flag(SurfaceKey, true) == surface) {
    setPrimTypeAttr(handle, TypeKey, primType);
    return;
  }
  AttrPtr typeAttr = makeAttr(TypeKey, primType);
  AttrPtr surfaceAttr = makeAttr(SurfaceKey, surface);
  handle.beginEdit();
  handle.set(std::move(typeAttr));
  handle.set(std::move(surfaceAttr));
  handle.endEdit();
}

PrimAttrParams PrimAttrSetBuf::params() const {
  const PrimAttrParams* p = attrValue<PrimAttrParams>(peek(ParamsKey));
  return p != nullptr ? *p : PrimAttrParams{};
}

PrimType PrimAttrSetBuf::primType() const {
  const PrimType* t = attrValue<PrimType>(peek(TypeKey));
  return t != nullptr ? *t : PointType;
}

// The caller chooses the answer for a missing attribute; setPrimTypeRef passes true, treating such
// a set as a surface.
bool PrimAttrSetBuf::flag(Key key, bool absent) const {
  const bool* b = attrValue<bool>(peek(key));
  return b != nullptr ? *b : absent;
}

TextAttrSetBuf::TextAttrSetBuf() {
  set(makeAttr(FontKey, RenderFont{}));
  set(makeAttr(Flag1Key, false));
  set(makeAttr(Flag2Key, true));
}

TextAttrSetBuf* TextAttrSetBuf::defaultSet() {
  static constinit runtime::Service<TextAttrSetBuf> set(runtime::Stage::Caches);
  TextAttrSetBuf* held = &set.get([] { return new TextAttrSetBuf(); });
  retain(held);
  return held;
}

AttrInternTable& TextAttrSetBuf::internTableOfClass() {
  static constinit runtime::Service<AttrInternTable> table(runtime::Stage::Caches);
  return table.get();
}

}  // namespace primdata
