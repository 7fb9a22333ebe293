#pragma once

// Named, typed, reference-counted values: the entries of attribute sets.
//
// An attribute can be held by several attribute buffers at once (buffers are
// copied on write and share their attributes), so it is counted, and its count
// is stored in its body. Holders take an attribute with retain() and give it
// back with release(); the last release destroys it. An attribute never
// destroys the object its pointer value refers to.
//
// Attributes, sets and set buffers come from the object heap: a file read
// makes and frees tens of them per set, and the heap reuses the memory of a
// freed file for the next read.

#include <cstdint>
#include <string>
#include <utility>

#include "core/os/ObjectHeap.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_Creator.h"
#include "objdb/db_ObjectStream.h"
#include "objdb/db_Persistent.h"
#include "objdb/util_String.h"

// Raises the db_FileError of a damaged attribute body or set body.
[[noreturn]] inline void failAttributeRead(const db_ObjectStream& stream, const std::string& what) {
  stream.damaged(what);
}

// The smallest number of file bytes an int takes in either form (one digit
// and its line end in a text file), for checking counts before reading.
inline constexpr size_t kMinIntBytes = 2;

class Attribute : public db_Persistent, public PoolAllocated {
 public:
  ~Attribute() override = default;

  void afterRead(int) override {}

  util_String& name() { return name_; }
  const util_String& name() const { return name_; }

  // A new attribute of the same type with count 1, a shared copy of the name
  // and a copy of the value (deep for the value kinds that say so).
  virtual Attribute* clone() const = 0;
  // Name hash XOR the value's hash; equal attributes hash alike.
  virtual uint64_t hash() const = 0;
  // Same value type, equal names and equal values.
  virtual bool equals(const Attribute* other) const = 0;

  void retain() { ++count_; }
  void release() {
    if (--count_ == 0) delete this;
  }
  int32_t refCount() const { return count_; }

  bool isShared() const override { return true; }
  int64_t shareCount() const override { return count_; }
  void setShareCount(int64_t count) override { count_ = static_cast<int32_t>(count); }
  int64_t addShares(int64_t delta) override { return count_ += static_cast<int32_t>(delta); }
  void releaseShare() override { release(); }

 protected:
  Attribute() = default;
  explicit Attribute(const util_String& name) : name_(name) {}

  // The common head of every attribute body: form marker, count, name.
  void writeHead(db_ObjectStream& stream);
  void readHead(db_ObjectStream& stream);

 private:
  int32_t count_ = 1;
  util_String name_;
};

// What Attr<T> needs of its value type T: the argument spelling inside the
// class key, the body, the hash, equality, the copy made by clone and whether
// the body refers to no plain object (kLeaf, see db_Persistent::isLeaf).
template <class T>
struct AttrValue;

template <>
struct AttrValue<int> {
  static constexpr bool kLeaf = true;
  static constexpr const char* keyArgument = "int";
  static void write(db_ObjectStream& stream, int& value);
  static void read(db_ObjectStream& stream, int& value);
  static uint64_t hash(int value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }
  static bool equal(int a, int b) { return a == b; }
  static int copy(int value) { return value; }
};

template <>
struct AttrValue<double> {
  static constexpr bool kLeaf = true;
  static constexpr const char* keyArgument = "double";
  static void write(db_ObjectStream& stream, double& value);
  static void read(db_ObjectStream& stream, double& value);
  static uint64_t hash(double value);
  // Numeric equality: a NaN equals nothing, so sets holding one never share.
  static bool equal(double a, double b) { return a == b; }
  static double copy(double value) { return value; }
};

template <>
struct AttrValue<util_String> {
  static constexpr bool kLeaf = true;
  static constexpr const char* keyArgument = "class util_String";
  static void write(db_ObjectStream& stream, util_String& value);
  static void read(db_ObjectStream& stream, util_String& value);
  static uint64_t hash(const util_String& value);
  static bool equal(const util_String& a, const util_String& b) { return a == b; }
  static util_String copy(const util_String& value) { return value; }
};

// The pointer target P of an Attr<P*>: its class key (P::kClassKey, "class
// Value" for Value) and what clone does with the pointer. By default clone
// shares the pointer; a target whose attributes copy it on clone specialises
// this template next to its own declaration.
template <class P>
struct AttrTarget {
  static const char* classKey() { return P::kClassKey; }
  static P* copy(P* object) { return object; }
};

// A pointer value is a deferred reference; on reading, the object must be of
// class P (a file can name any class at any index).
template <class P>
struct AttrValue<P*> {
  static constexpr bool kLeaf = false;
  static void write(db_ObjectStream& stream, P*& value) { stream.writeRef(value); }
  static void read(db_ObjectStream& stream, P*& value) { stream.readRefAs(value); }
  static uint64_t hash(P* value) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
  }
  static bool equal(P* a, P* b) { return a == b; }
  static P* copy(P* value) { return value == nullptr ? nullptr : AttrTarget<P>::copy(value); }
};

template <class T>
class Attr final : public Attribute {
 public:
  // What the creator makes before read fills it: count 1, the empty name and
  // a zero (or empty, or null) value.
  Attr() : value_() {}
  Attr(const util_String& name, T value) : Attribute(name), value_(std::move(value)) {}

  // The registry key, "class Attr<double>", "class Attr<class Value *>", ...
  static const char* key();

  const T& value() const { return value_; }

  const char* className() const override { return key(); }
  bool isLeaf() const override { return AttrValue<T>::kLeaf; }
  void write(db_ObjectStream& stream) override {
    writeHead(stream);
    AttrValue<T>::write(stream, value_);
  }
  void read(db_ObjectStream& stream) override {
    readHead(stream);
    AttrValue<T>::read(stream, value_);
  }
  Attribute* clone() const override { return new Attr<T>(name(), AttrValue<T>::copy(value_)); }
  uint64_t hash() const override { return name().hash() ^ AttrValue<T>::hash(value_); }
  bool equals(const Attribute* other) const override {
    auto* same = dynamic_cast<const Attr<T>*>(other);
    return same != nullptr && same->name() == name() && AttrValue<T>::equal(value_, same->value_);
  }

 private:
  T value_;
};

namespace attr_detail {
template <class T>
struct KeyArgument {
  static std::string text() { return AttrValue<T>::keyArgument; }
};
template <class P>
struct KeyArgument<P*> {
  static std::string text() { return std::string(AttrTarget<P>::classKey()) + " *"; }
};
}  // namespace attr_detail

template <class T>
const char* Attr<T>::key() {
  // Made once per value type and kept for the life of the process, not the
  // runtime: objects answer className() with it and may outlive a runtime.
  static const std::string* const text =
      new std::string("class Attr<" + attr_detail::KeyArgument<T>::text() + ">");
  return text->c_str();
}

// The creator registered under the key of Attr<T>.
template <class T>
class AttrCreator final : public db_CreatorBase {
 public:
  db_Persistent* create() override { return new Attr<T>(); }
};

// Registers the creator of Attr<T> under Attr<T>::key(). The creator object
// lives for the rest of the process, as creatorOf's (CreatorRegistry.h).
template <class T>
void registerAttrCreator() {
  static AttrCreator<T>* const creator = new AttrCreator<T>();
  CreatorRegistry::add(util_String(Attr<T>::key()), creator);
}
