#pragma once

// Keyed attribute values of drawable primitives and strings. An attribute is
// immutable once made and shared between sets through shared pointers; sets
// compare and hash their attributes (AttrSetBuf.h), so every value type here
// has an equality and a hash that agree. Values that would not equal
// themselves (NaN sizes and widths) are replaced when an attribute is made:
// a set must always equal itself for interning to work.

#include "render/MaterialProgram.h"
#include "render/PropertyValue.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace render {
class Material;
}  // namespace render

namespace primdata {

// Kind of a primitive; also the value of the primitive-type attribute.
enum PrimType : uint32_t {
  PointType = 0,
  LineType = 1,
  TriangleType = 2,
  QuadType = 3,
};

namespace attrhash {

using render::propvalue::fnv1a;

// seed ^ (h + 0x9e3779b9 + (seed << 6) + (seed >> 2)).
inline uint64_t combine(uint64_t seed, uint64_t h) {
  return seed ^ (h + 0x9e3779b9ull + (seed << 6) + (seed >> 2));
}

inline uint64_t ofFloat(float v) {
  return render::propvalue::hashFloat(v);
}

template <class T>
uint64_t ofBytes(const T& v) {
  return fnv1a(&v, sizeof v);
}

// The key's part of an attribute's hash: FNV-1a of its four little-endian
// bytes.
inline uint64_t ofKey(uint32_t key) {
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(key), static_cast<unsigned char>(key >> 8),
      static_cast<unsigned char>(key >> 16), static_cast<unsigned char>(key >> 24)};
  return fnv1a(bytes, sizeof bytes);
}

}  // namespace attrhash

// Drawing parameters of a primitive (key 0 of a primitive set).
struct PrimAttrParams {
  enum Flags : uint8_t {
    CullBackFaces = 1,
    HiddenEdges = 2,    // some edge of the primitive is not a boundary edge
    ClockwiseFront = 4  // front faces wind clockwise
  };

  uint8_t flags = 0;
  // Added to the base line width minus 1.
  float lineWidth = 1.0f;
  uint16_t stippleFactor = 1;
  // 0xFFFF draws solid lines.
  uint16_t stipplePattern = 0xFFFF;
  // Added to the base point size minus 1.
  float pointSize = 1.0f;

  // The fields compare as numbers.
  bool operator==(const PrimAttrParams&) const = default;
};

// A font by its file, size and drawing kind (key 0 of a text set).
struct RenderFont {
  std::u16string name;
  float size = 12.0f;
  int32_t kind = 1;
  int32_t modelSpace = 0;

  bool operator==(const RenderFont&) const = default;
};

// The program allocators of a material (key 3 of a primitive set).
using render::MatPgmAllocator;
using render::MatPgmAllocatorPair;

// Equality, hash and the entry rule of one attribute value type.
template <class T>
struct AttrValue;

template <>
struct AttrValue<bool> {
  static bool equal(bool a, bool b) { return a == b; }
  static uint64_t hash(bool v) {
    const unsigned char byte = v ? 1 : 0;
    return attrhash::fnv1a(&byte, 1);
  }
  static bool normalised(bool v) { return v; }
};

template <>
struct AttrValue<PrimType> {
  static bool equal(PrimType a, PrimType b) { return a == b; }
  static uint64_t hash(PrimType v) {
    const uint32_t n = v;
    return attrhash::ofBytes(n);
  }
  static PrimType normalised(PrimType v) { return v; }
};

template <>
struct AttrValue<PrimAttrParams> {
  static bool equal(const PrimAttrParams& a, const PrimAttrParams& b) { return a == b; }
  static uint64_t hash(const PrimAttrParams& v) {
    uint64_t seed = 0x7A89F3;
    seed = attrhash::combine(seed, attrhash::ofFloat(v.lineWidth));
    seed = attrhash::combine(seed, attrhash::ofBytes(v.stippleFactor));
    seed = attrhash::combine(seed, attrhash::ofBytes(v.stipplePattern));
    seed = attrhash::combine(seed, attrhash::ofFloat(v.pointSize));
    return attrhash::combine(seed, attrhash::ofBytes(v.flags));
  }
  // A NaN width or size (Java may send one) is taken as the default 1, which
  // draws; anything else is kept as given.
  static PrimAttrParams normalised(PrimAttrParams v) {
    if (std::isnan(v.lineWidth)) v.lineWidth = 1.0f;
    if (std::isnan(v.pointSize)) v.pointSize = 1.0f;
    return v;
  }
};

template <>
struct AttrValue<RenderFont> {
  static bool equal(const RenderFont& a, const RenderFont& b) { return a == b; }
  static uint64_t hash(const RenderFont& v) {
    uint64_t seed = 0xA9F8;
    seed = attrhash::combine(seed, attrhash::ofFloat(v.size));
    seed = attrhash::combine(seed, attrhash::ofBytes(v.kind));
    seed = attrhash::combine(seed, attrhash::ofBytes(v.modelSpace));
    return attrhash::combine(seed,
                             attrhash::fnv1a(v.name.data(), v.name.size() * sizeof(char16_t)));
  }
  // A NaN size becomes the default 12.
  static RenderFont normalised(RenderFont v) {
    if (std::isnan(v.size)) v.size = 12.0f;
    return v;
  }
};

template <>
struct AttrValue<MatPgmAllocatorPair> {
  static bool equal(const MatPgmAllocatorPair& a, const MatPgmAllocatorPair& b) { return a == b; }
  static uint64_t hash(const MatPgmAllocatorPair& v) {
    const void* p = v.first.get();
    const void* q = v.second.get();
    return attrhash::ofBytes(p) + attrhash::ofBytes(q);
  }
  static MatPgmAllocatorPair normalised(MatPgmAllocatorPair v) { return v; }
};

template <>
struct AttrValue<std::shared_ptr<render::Material>> {
  static bool equal(const std::shared_ptr<render::Material>& a,
                    const std::shared_ptr<render::Material>& b) {
    return a == b;
  }
  static uint64_t hash(const std::shared_ptr<render::Material>& v) {
    const void* p = v.get();
    return attrhash::ofBytes(p);
  }
  static std::shared_ptr<render::Material> normalised(std::shared_ptr<render::Material> v) {
    return v;
  }
};

// A keyed value; never changed once made.
class Attribute {
 public:
  explicit Attribute(uint32_t key) : key_(key) {}
  virtual ~Attribute() = default;
  Attribute(const Attribute&) = default;
  Attribute& operator=(const Attribute&) = delete;

  uint32_t getKey() const { return key_; }
  virtual std::shared_ptr<Attribute> clone() const = 0;
  // Key part XOR value part.
  virtual uint64_t hash() const = 0;
  // Same concrete type, same key, equal value.
  virtual bool equals(const Attribute& other) const = 0;
  bool notEquals(const Attribute& other) const { return !equals(other); }

 private:
  uint32_t key_;
};

using AttrPtr = std::shared_ptr<const Attribute>;

template <class T>
class Attr final : public Attribute {
 public:
  Attr(uint32_t key, T value)
      : Attribute(key), value_(AttrValue<T>::normalised(std::move(value))) {}

  const T& value() const { return value_; }

  std::shared_ptr<Attribute> clone() const override { return std::make_shared<Attr>(*this); }
  uint64_t hash() const override { return attrhash::ofKey(getKey()) ^ AttrValue<T>::hash(value_); }
  bool equals(const Attribute& other) const override {
    if (typeid(other) != typeid(Attr)) return false;
    const auto& o = static_cast<const Attr&>(other);
    return o.getKey() == getKey() && AttrValue<T>::equal(o.value_, value_);
  }

 private:
  T value_;
};

template <class T>
AttrPtr makeAttr(uint32_t key, T value) {
  return std::make_shared<const Attr<T>>(key, std::move(value));
}

// The value of an attribute of type T, or null when the attribute is absent
// or of another type.
template <class T>
const T* attrValue(const Attribute* attr) {
  if (attr == nullptr || typeid(*attr) != typeid(Attr<T>)) return nullptr;
  return &static_cast<const Attr<T>*>(attr)->value();
}
template <class T>
const T* attrValue(const AttrPtr& attr) {
  return attrValue<T>(attr.get());
}

}  // namespace primdata
