#pragma once

// Named, typed, reference-counted values: the entries of attribute sets.
//
// An attribute can be held by several attribute buffers at once (buffers are
// copied on write and share their attributes), so it is counted, and its count
// is stored in its body. The count is atomic: buffers that sets of documents
// on two threads share through the shared table (objdb/AttributeSet.h) hold
// the same attributes. Holders take an attribute with retain() and give it
// back with release(); the last release destroys it.
//
// An attribute of a pointer (Attr<P*>) names an object that it holds without
// owning it, unless it owns it: an owning attribute is made for an object the
// library made for a set (Attr<P*>::owning, and the copies clone makes) and
// frees it with its last release. A holdable target (objdb/Holds.h) is held
// through its token: once the target is freed by whoever owns it, the
// attribute is cut, and a set reads it as absent.
//
// Attributes, sets and set buffers come from the object heap: a file read
// makes and frees tens of them per set, and the heap reuses the memory of a
// freed file for the next read.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "core/os/ObjectHeap.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/Holds.h"
#include "objdb/db_Creator.h"
#include "objdb/db_ObjectStream.h"
#include "objdb/db_Persistent.h"
#include "objdb/util_String.h"

#include <type_traits>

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
  // A new attribute with count 1 of the same value under another name. One
  // that owns its target hands the ownership to the new one, which its caller
  // puts in this one's place, when its caller's buffer alone holds it; the
  // new one owns a copy otherwise (this one is left unchanged).
  virtual Attribute* renamed(const util_String& newName) = 0;
  // Name hash XOR the value's hash; equal attributes hash alike.
  virtual uint64_t hash() const = 0;
  // Same value type, equal names and equal values.
  virtual bool equals(const Attribute* other) const = 0;

  // True when the attribute names a holdable object that is gone: it then
  // reads as absent. One load for the attributes of numbers and texts.
  bool cut() const { return target_ != nullptr && !target_->alive(); }

  void retain() { count_.fetch_add(1, std::memory_order_relaxed); }
  // A count of one is the caller's own hold: no other holder is left to step
  // it, so the last holder frees the attribute without a locked step.
  void release() {
    if (count_.load(std::memory_order_acquire) == 1 ||
        count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }
  // release() by the holder of an entry whose key is going with it: when
  // that holder is the last and the key shares the attribute's name, the
  // name's buffer steps once for both.
  void releaseWithKey(util_String& key) {
    if (count_.load(std::memory_order_acquire) == 1 && key.buffer() == name_.buffer()) {
      util_String::releaseTogether(key, name_);
      delete this;
      return;
    }
    release();
  }
  int32_t refCount() const { return count_.load(std::memory_order_relaxed); }

  bool isShared() const override { return true; }
  int64_t shareCount() const override { return refCount(); }
  void setShareCount(int64_t count) override {
    count_.store(static_cast<int32_t>(count), std::memory_order_relaxed);
  }
  int64_t addShares(int64_t delta) override {
    const auto step = static_cast<int32_t>(delta);
    return count_.fetch_add(step, std::memory_order_acq_rel) + step;
  }
  int64_t addSharesAlone(int64_t delta) override {
    const auto count = count_.load(std::memory_order_relaxed) + static_cast<int32_t>(delta);
    count_.store(count, std::memory_order_relaxed);
    return count;
  }
  void releaseShare() override { release(); }

 protected:
  Attribute() = default;
  explicit Attribute(const util_String& name) : name_(name) {}
  // Made by a reader: the name stands on the reader's stand-in until read.
  explicit Attribute(db_ObjectStream& reader) : name_(reader) {}

  // The common head of every attribute body: form marker, count, name.
  void writeHead(db_ObjectStream& stream);
  void readHead(db_ObjectStream& stream);

  // The token of the held target (Attr<P*> of a holdable P), counted for this
  // attribute; null for every other attribute.
  objdb::HoldToken* target_ = nullptr;

 private:
  std::atomic<int32_t> count_{1};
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
// Value" for Value) and how an owned target is copied (AttrOwnedCopy's
// default). By default the pointer is shared; a target that can be copied
// specialises this template next to its own declaration.
template <class P>
struct AttrTarget {
  static const char* classKey() { return P::kClassKey; }
  static P* copy(P* object) { return object; }
};

template <class T>
class Attr final : public Attribute {
 public:
  // What the creator makes before read fills it: count 1, the empty name and
  // a zero (or empty, or null) value.
  Attr() : value_() {}
  Attr(const util_String& name, T value) : Attribute(name), value_(std::move(value)) {}
  // The same made by a reader: a text stands on the reader's stand-in too.
  explicit Attr(db_ObjectStream& reader) : Attribute(reader), value_(unreadValue(reader)) {}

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
  Attribute* renamed(const util_String& newName) override { return new Attr<T>(newName, value_); }
  uint64_t hash() const override { return name().hash() ^ AttrValue<T>::hash(value_); }
  bool equals(const Attribute* other) const override {
    auto* same = dynamic_cast<const Attr<T>*>(other);
    return same != nullptr && same->name() == name() && AttrValue<T>::equal(value_, same->value_);
  }

 private:
  static T unreadValue(db_ObjectStream& reader) {
    if constexpr (std::is_same_v<T, util_String>) {
      return util_String(reader);
    } else {
      return T();
    }
  }

  T value_;
};

// The copy a clone of an owning attribute makes: a kind shared on clone is
// copied here when it can be (a specialisation next to the kind), so that
// the clone owns a target of its own; otherwise the clone holds the target.
template <class P>
struct AttrOwnedCopy {
  static P* copy(P* object) { return AttrTarget<P>::copy(object); }
};

// An attribute of a pointer. It holds its target (through the target's token
// when P is holdable), or owns it: an owning attribute frees the target with
// its last release. Its body is a deferred reference, the same for both: a
// file does not say who owns what (a read attribute owns nothing). On reading,
// the object must be of class P (a file can name any class at any index).
template <class P>
class Attr<P*> final : public Attribute {
 public:
  static constexpr bool kHoldable = std::is_base_of_v<objdb::Holdable, P>;

  Attr() = default;
  explicit Attr(db_ObjectStream& reader) : Attribute(reader) {}
  // Holds the object, never frees it.
  Attr(const util_String& name, P* value) : Attribute(name) { take(value); }
  Attr(const Attr&) = delete;
  Attr& operator=(const Attr&) = delete;
  // An owning attribute of the object, which the caller no longer frees.
  static Attr* owning(const util_String& name, P* value) {
    auto* made = new Attr(name, value);
    made->owns_ = value != nullptr;
    return made;
  }
  ~Attr() override {
    P* held = value();
    if (owns_ && held != nullptr) {
      // A holdable target, held by this attribute, tells the notice as it goes.
      if constexpr (!kHoldable) objdb::noticeFreed(held);
      delete held;
    }
    if (target_ != nullptr) target_->release();
  }

  static const char* key();

  // The target; null when none is named or a holdable one is gone.
  P* value() const {
    if constexpr (kHoldable) {
      return target_ == nullptr ? nullptr : static_cast<P*>(target_->object());
    } else {
      return value_;
    }
  }
  bool owns() const { return owns_; }

  const char* className() const override { return key(); }
  bool isLeaf() const override { return false; }
  void write(db_ObjectStream& stream) override {
    writeHead(stream);
    P* held = value();
    stream.writeRef(held);
  }
  void read(db_ObjectStream& stream) override {
    readHead(stream);
    P* read = nullptr;
    stream.readRefAs(read);
    take(read);
  }
  // A hold is cloned as a hold of the same target. An owned target whose
  // kind copies (AttrOwnedCopy<P>) is copied, and the copy is the clone's
  // own; one that cannot be copied is held. Holds are never followed, so a
  // set that holds itself, or a ring of sets, clones as it is.
  Attribute* clone() const override {
    P* held = value();
    if (held == nullptr || !owns_) return new Attr(name(), held);
    P* copy = AttrOwnedCopy<P>::copy(held);
    return copy == held ? new Attr(name(), held) : owning(name(), copy);
  }
  // The same target under another name, held the same way. An owning
  // attribute that its caller's buffer alone holds hands its ownership to
  // the new one, which the caller puts in its place (this one then only
  // holds the target). One that other buffers hold as well is left as it
  // is, since they read it on their own threads: the new one owns a copy
  // of the target (or holds it, for a kind that is not copied), as a clone.
  Attribute* renamed(const util_String& newName) override {
    P* held = value();
    if (!owns_ || held == nullptr) return new Attr(newName, held);
    if (refCount() == 1) {
      owns_ = false;
      return owning(newName, held);
    }
    P* copy = AttrOwnedCopy<P>::copy(held);
    return copy == held ? new Attr(newName, held) : owning(newName, copy);
  }
  uint64_t hash() const override {
    return name().hash() ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value_));
  }
  // Equal names, the same target (the same token for a holdable one, so a
  // new object at a freed address is another target) and the same hold.
  bool equals(const Attribute* other) const override {
    auto* same = dynamic_cast<const Attr*>(other);
    return same != nullptr && same->name() == name() && same->value_ == value_ &&
           same->target_ == target_ && same->owns_ == owns_;
  }

 private:
  void take(P* value) {
    if (target_ != nullptr) target_->release();
    target_ = nullptr;
    value_ = value;
    if constexpr (kHoldable) {
      if (value != nullptr) target_ = value->hold();
    }
  }

  P* value_ = nullptr;
  bool owns_ = false;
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

template <class P>
const char* Attr<P*>::key() {
  static const std::string* const text =
      new std::string("class Attr<" + attr_detail::KeyArgument<P*>::text() + ">");
  return text->c_str();
}

// The creator registered under the key of Attr<T>.
template <class T>
class AttrCreator final : public db_CreatorBase {
 public:
  db_Persistent* create() override { return new Attr<T>(); }
  db_Persistent* createFor(db_ObjectStream& reader) override { return new Attr<T>(reader); }
};

// Registers the creator of Attr<T> under Attr<T>::key(). The creator object
// lives for the rest of the process, as creatorOf's (CreatorRegistry.h).
template <class T>
void registerAttrCreator() {
  static AttrCreator<T>* const creator = new AttrCreator<T>();
  CreatorRegistry::add(util_String(Attr<T>::key()), creator);
}
