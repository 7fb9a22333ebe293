#pragma once

// Typed access to simulator parameters kept as attributes of an AttributeSet.
// The TOUGH and TETRAD stores generate their get, init and set functions and
// their key constants from one parameter table each (ToughParams.inc,
// TetradParams.inc) with the templates here.
//
// A table row is PARAM(kind, indexing, name) or, for a name holding an
// underscore, PARAM_ESC(kind, indexing, name, escapedName): the escaped name is
// the name as a JNI export spells it, each "_" written "_1".
//   kind:     Int, Double, String, Value or Set
//   indexing: Plain, or Indexed for a key followed by a decimal index

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "objdb/AttributeSet.h"
#include "objdb/util_String.h"
#include "valuebase/Value.h"

namespace paramstore {

enum class Kind { Int, Double, String, Value, Set };

template <Kind K>
struct KindTraits;
template <>
struct KindTraits<Kind::Int> {
  using Type = int;
};
template <>
struct KindTraits<Kind::Double> {
  using Type = double;
};
template <>
struct KindTraits<Kind::String> {
  using Type = util_String;
};
template <>
struct KindTraits<Kind::Value> {
  using Type = Value*;
};
template <>
struct KindTraits<Kind::Set> {
  using Type = AttributeSet*;
};

template <Kind K>
using TypeOf = typename KindTraits<K>::Type;

// Keys are built in a fixed buffer of this size on the stack: the longest
// indexed key text (20 bytes), the longest int (11) and the terminating zero.
inline constexpr size_t kKeyCapacity = 32;
inline constexpr size_t kMaxIndexDigits = 11;  // "-2147483648"

// True when the key text with any int index still fits the key buffer; every
// indexed parameter's key constant is checked with it at compile time.
constexpr bool fitsIndexedKey(std::string_view keyText) {
  return keyText.size() + kMaxIndexDigits + 1 <= kKeyCapacity;
}

// The key of an indexed parameter: the key text directly followed by the
// index in decimal ("TOUGH_VOL0", "TETRAD_WellTimes-1").
class IndexedKey {
 public:
  // Raises std::length_error for a text too long for the buffer, which the
  // compile-time check of the tables rules out for the stores' own keys.
  IndexedKey(const char* keyText, int index);

  const char* c_str() const { return text_; }

 private:
  char text_[kKeyCapacity];
};

// The set must be a real set: callers with a possibly null set check first.
AttributeSet& requireSet(AttributeSet* set);

// The value stored under `key` in the set or, failing that, the nearest set up
// its parent chain. An absent key, or one holding another kind (only generic
// attribute code can store that), reads as 0, 0.0, the empty string or null.
template <Kind K>
TypeOf<K> get(AttributeSet* set, const char* key) {
  const Attribute* found = requireSet(set).getAttribute(key);
  if (auto* typed = dynamic_cast<const Attr<TypeOf<K>>*>(found)) return typed->value();
  return TypeOf<K>{};
}

// Stores a new attribute under `key` in the set's own contents, replacing one
// stored there before. Pointer values are held, never owned or copied: a
// value freed by its owner reads as absent (objdb/Holds.h).
template <Kind K>
void set(AttributeSet* set, const char* key, TypeOf<K> value) {
  AttributeSet& target = requireSet(set);
  if constexpr (std::is_pointer_v<TypeOf<K>>) {
    // The object the entry already owns stays the set's own.
    auto* held = dynamic_cast<const Attr<TypeOf<K>>*>(target.buffer().find(key));
    if (held != nullptr && held->owns() && held->value() == value) return;
  }
  auto* attribute = new Attr<TypeOf<K>>(util_String(key), std::move(value));
  // The set takes its own reference; ours goes back whatever happens.
  struct Release {
    Attribute* attribute;
    ~Release() { attribute->release(); }
  } release{attribute};
  target.addAttribute(attribute);
}

// As set, for an object the set owns from now on: it goes when the entry is
// replaced or removed, or with the set. A kind other than a pointer is stored
// as set stores it.
template <Kind K, class T>
void give(AttributeSet* set, const char* key, std::unique_ptr<T> value) {
  using Target = std::remove_pointer_t<TypeOf<K>>;
  static_assert(std::is_base_of_v<Target, T>, "give stores the objects of pointer kinds");
  AttributeSet& target = requireSet(set);
  auto* attribute = Attr<Target*>::owning(util_String(key), value.release());
  struct Release {
    Attribute* attribute;
    ~Release() { attribute->release(); }
  } release{attribute};
  target.addAttribute(attribute);
}

// As set, unless the set itself (not a parent) already holds the key; the
// given value is then dropped, a pointer neither stored nor deleted.
template <Kind K>
void init(AttributeSet* set, const char* key, TypeOf<K> value) {
  if (requireSet(set).isDefined(key)) return;
  paramstore::set<K>(set, key, std::move(value));
}

// Removes entry `index` of an indexed set parameter and moves the unbroken run
// of entries index + 1, index + 2, ... that follows it down by one. Only the
// set's own entries move, each held or owned as it was; only a set the removed
// entry owned is freed.
void removeIndexedSet(AttributeSet* set, const char* keyText, int index);

}  // namespace paramstore

// The declarations and definitions a store makes of each table row, inside the
// store's namespace. PARAMSTORE_DECLARE_<indexing>(kind, name) declares the
// three functions; PARAMSTORE_DEFINE_<indexing>(kind, name, key) defines them
// over the key constant `key`.
#define PARAMSTORE_DECLARE_Plain(kind, name)                                                \
  ::paramstore::TypeOf<::paramstore::Kind::kind> get##name(AttributeSet* set);              \
  void init##name(AttributeSet* set, ::paramstore::TypeOf<::paramstore::Kind::kind> value); \
  void set##name(AttributeSet* set, ::paramstore::TypeOf<::paramstore::Kind::kind> value);

#define PARAMSTORE_DECLARE_Indexed(kind, name)                                            \
  ::paramstore::TypeOf<::paramstore::Kind::kind> get##name(AttributeSet* set, int index); \
  void init##name(AttributeSet* set, int index,                                           \
                  ::paramstore::TypeOf<::paramstore::Kind::kind> value);                  \
  void set##name(AttributeSet* set, int index,                                            \
                 ::paramstore::TypeOf<::paramstore::Kind::kind> value);

#define PARAMSTORE_DEFINE_Plain(kind, name, key)                                             \
  ::paramstore::TypeOf<::paramstore::Kind::kind> get##name(AttributeSet* set) {              \
    return ::paramstore::get<::paramstore::Kind::kind>(set, key);                            \
  }                                                                                          \
  void init##name(AttributeSet* set, ::paramstore::TypeOf<::paramstore::Kind::kind> value) { \
    ::paramstore::init<::paramstore::Kind::kind>(set, key, std::move(value));                \
  }                                                                                          \
  void set##name(AttributeSet* set, ::paramstore::TypeOf<::paramstore::Kind::kind> value) {  \
    ::paramstore::set<::paramstore::Kind::kind>(set, key, std::move(value));                 \
  }

#define PARAMSTORE_DEFINE_Indexed(kind, name, key)                                                 \
  static_assert(::paramstore::fitsIndexedKey(key), "indexed key text too long");                   \
  ::paramstore::TypeOf<::paramstore::Kind::kind> get##name(AttributeSet* set, int index) {         \
    return ::paramstore::get<::paramstore::Kind::kind>(                                            \
        set, ::paramstore::IndexedKey(key, index).c_str());                                        \
  }                                                                                                \
  void init##name(AttributeSet* set, int index,                                                    \
                  ::paramstore::TypeOf<::paramstore::Kind::kind> value) {                          \
    ::paramstore::init<::paramstore::Kind::kind>(                                                  \
        set, ::paramstore::IndexedKey(key, index).c_str(), std::move(value));                      \
  }                                                                                                \
  void set##name(AttributeSet* set, int index,                                                     \
                 ::paramstore::TypeOf<::paramstore::Kind::kind> value) {                           \
    ::paramstore::set<::paramstore::Kind::kind>(set, ::paramstore::IndexedKey(key, index).c_str(), \
                                                std::move(value));                                 \
  }

// Checks at compile time that an escaped name is its name with each "_"
// written "_1", and that a row without one needs none.
namespace paramstore {
constexpr bool isJniEscape(std::string_view name, std::string_view escaped) {
  size_t j = 0;
  for (char c : name) {
    if (j >= escaped.size() || escaped[j] != c) return false;
    ++j;
    if (c == '_') {
      if (j >= escaped.size() || escaped[j] != '1') return false;
      ++j;
    }
  }
  return j == escaped.size();
}
}  // namespace paramstore
