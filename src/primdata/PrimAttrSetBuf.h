#pragma once

// The attribute sets of primitives (eight keys) and of drawable strings
// (three keys), with their process-wide default sets. An edit always starts
// from a copy, so the default sets are never changed; they are not interned,
// so an edited set that equals a default set is still another object.

#include "primdata/AttrSetBuf.h"

#include <memory>

namespace primdata {

// The material-program allocators of a material. The shading layer installs
// the lookup; until it does (and in tests without one) every material gets
// the empty pair.
using MaterialAllocatorLookup = MatPgmAllocatorPair (*)(const std::shared_ptr<render::Material>&);
void setMaterialAllocatorLookup(MaterialAllocatorLookup lookup);
MatPgmAllocatorPair allocatorsForMaterial(const std::shared_ptr<render::Material>& material);

class PrimAttrSetBuf final : public SlotAttrSetBuf<PrimAttrSetBuf, 8> {
 public:
  enum Key : uint32_t {
    ParamsKey = 0,      // PrimAttrParams
    OpaqueKey = 1,      // bool, false for translucent primitives
    SurfaceKey = 2,     // bool, true for triangles and quads (kept in step with TypeKey)
    AllocatorsKey = 3,  // MatPgmAllocatorPair (kept in step with MaterialKey)
    MaterialKey = 4,    // std::shared_ptr<Material>
    TypeKey = 5,        // PrimType
    HighlightKey = 6,   // bool
    ShownKey = 7,       // bool
  };

  // The default set with one more reference, which the caller owns.
  static PrimAttrSetBuf* defaultSet();
  static AttrSetRef<PrimAttrSetBuf> defaultRef() {
    return AttrSetRef<PrimAttrSetBuf>::adopt(defaultSet());
  }
  static const std::shared_ptr<render::Material>& defaultMaterial();
  static AttrInternTable& internTableOfClass();

  // Stores the material (the default material for an empty pointer) and its
  // program allocators in one edit.
  static void setMaterialRef(AttrSetRef<PrimAttrSetBuf>& handle,
                             const std::shared_ptr<render::Material>& material);
  // Stores the type and keeps the surface key in step: surface unless the
  // type is a point (0) or a line (1).
  static void setPrimTypeRef(AttrSetRef<PrimAttrSetBuf>& handle, int type);

  // Readers with the defaults for absent keys.
  PrimAttrParams params() const;
  PrimType primType() const;
  bool flag(Key key, bool absent) const;

  PrimAttrSetBuf(const PrimAttrSetBuf&) = default;

 private:
  PrimAttrSetBuf();
};

using PrimAttrSetRef = AttrSetRef<PrimAttrSetBuf>;

class TextAttrSetBuf final : public SlotAttrSetBuf<TextAttrSetBuf, 3> {
 public:
  enum Key : uint32_t {
    FontKey = 0,  // RenderFont
    Flag1Key = 1,
    Flag2Key = 2,
  };

  static TextAttrSetBuf* defaultSet();
  static AttrSetRef<TextAttrSetBuf> defaultRef() {
    return AttrSetRef<TextAttrSetBuf>::adopt(defaultSet());
  }
  static AttrInternTable& internTableOfClass();

  TextAttrSetBuf(const TextAttrSetBuf&) = default;

 private:
  TextAttrSetBuf();
};

using TextAttrSetRef = AttrSetRef<TextAttrSetBuf>;

}  // namespace primdata
