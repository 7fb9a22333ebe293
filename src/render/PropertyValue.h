#pragma once

// The values of property sets, compared and hashed by rules that agree with
// each other (floats compare as numbers, so
// 0.0 equals -0.0 and hashes alike; NaN equals nothing; shared pointers
// compare by identity).

#include "themath/Scalar.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace render {

namespace propvalue {

inline constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// 64-bit FNV-1a of a run of bytes.
inline uint64_t fnv1a(const void* data, std::size_t size, uint64_t hash = kFnvOffset) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

// -0.0 becomes 0.0, so that values equal as numbers hash alike.
inline float unsignedZero(float v) {
  return v == 0.0f ? 0.0f : v;
}

inline uint64_t hashFloat(float v) {
  const float f = unsignedZero(v);
  return fnv1a(&f, sizeof f);
}

// Equality and hash of one value type. Integers, enumerations, bool and
// pointers compare exactly and hash their bytes.
template <class T>
struct Traits {
  static_assert(std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>,
                "no comparison rule for this property value type");
  static bool equal(const T& a, const T& b) { return a == b; }
  static uint64_t hash(const T& v) { return fnv1a(&v, sizeof v); }
};

template <>
struct Traits<float> {
  static bool equal(float a, float b) { return a == b; }
  static uint64_t hash(float v) { return hashFloat(v); }
};

template <>
struct Traits<std::pair<float, float>> {
  static bool equal(const std::pair<float, float>& a, const std::pair<float, float>& b) {
    return a.first == b.first && a.second == b.second;
  }
  static uint64_t hash(const std::pair<float, float>& v) {
    return hashFloat(v.first) * kFnvPrime ^ hashFloat(v.second);
  }
};

template <>
struct Traits<themath::Scalar3<float>> {
  using V = themath::Scalar3<float>;
  static bool equal(const V& a, const V& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  // The three component hashes, each folded into the running value.
  static uint64_t hash(const V& v) {
    uint64_t h = hashFloat(v.x);
    h = (h ^ hashFloat(v.y)) * kFnvPrime;
    h = (h ^ hashFloat(v.z)) * kFnvPrime;
    return h;
  }
};

template <>
struct Traits<themath::Scalar4<float>> {
  using V = themath::Scalar4<float>;
  static bool equal(const V& a, const V& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  }
  // The XOR of the four bit patterns.
  static uint64_t hash(const V& v) {
    return std::bit_cast<uint32_t>(unsignedZero(v.x)) ^ std::bit_cast<uint32_t>(unsignedZero(v.y)) ^
           std::bit_cast<uint32_t>(unsignedZero(v.z)) ^ std::bit_cast<uint32_t>(unsignedZero(v.w));
  }
};

// Shared objects compare by identity and hash the address they hold.
template <class U>
struct Traits<std::shared_ptr<U>> {
  static bool equal(const std::shared_ptr<U>& a, const std::shared_ptr<U>& b) {
    return a.get() == b.get();
  }
  static uint64_t hash(const std::shared_ptr<U>& v) {
    const void* p = v.get();
    return fnv1a(&p, sizeof p);
  }
};

template <class T>
bool equal(const T& a, const T& b) {
  return Traits<T>::equal(a, b);
}

}  // namespace propvalue

// One property value as an object of its own, for code that compares or
// hashes values of any type through one interface.
class IPropertySetVal {
 public:
  virtual ~IPropertySetVal() = default;
  // The same object is equal to itself; a value of another type never is.
  virtual bool equals(const IPropertySetVal& other) const = 0;
  bool notEquals(const IPropertySetVal& other) const { return !equals(other); }
  virtual uint64_t hash() const = 0;
};

template <class T>
class PropertySetVal final : public IPropertySetVal {
 public:
  explicit PropertySetVal(const T& v) : value(v) {}

  bool equals(const IPropertySetVal& other) const override {
    if (&other == this) return true;
    if (typeid(other) != typeid(PropertySetVal)) return false;
    return propvalue::equal(value, static_cast<const PropertySetVal&>(other).value);
  }
  uint64_t hash() const override { return propvalue::Traits<T>::hash(value); }

  T value;
};

}  // namespace render
