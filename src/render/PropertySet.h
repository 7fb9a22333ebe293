#pragma once

// A keyed, typed value store: a key is a static record with an id and the
// default of its type. A set stores only values that differ from the
// default, falls through to its parent for the ids it does not hold, and
// tells its listeners when the value seen through it changes.
//
// Threads: a set's values are read and changed by one thread at a time,
// and a set other threads read (a parent of their sets, the default
// material) is no longer changed. Its listener list is locked: sets made on
// other threads may join and leave a shared parent at any time. A walk
// telling the listeners holds the lock, so once removeListener has
// answered, the listener is not called again; listeners may add and remove
// listeners from within a call (the lock is recursive).
//
// Every value type in use is at most 16 bytes (shared pointers included), so
// a value is kept inside the map's node rather than in an object of its own:
// reading and overwriting a value then touch one node, as a plain map does.
// A copy of a set copies the values (a shared pointer value shares its
// object); a copy is read and changed independently of its source.

#include "render/PropertyValue.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace render {

namespace propvalue {

// One stored value of any type of at most 16 bytes, tagged by the operations
// that copy and destroy it (none for trivially copyable types). The caller
// knows the type from the key (one id stands for one type).
class Slot {
 public:
  template <class T>
  static constexpr bool kFits = sizeof(T) <= 16 &&
                                alignof(T) <= 8 && std::is_nothrow_copy_constructible_v<T>;

  template <class T>
  explicit Slot(const T& value) : ops_(opsOf<T>()) {
    static_assert(kFits<T>, "property values are at most 16 bytes");
    ::new (static_cast<void*>(bytes_)) T(value);
  }
  Slot(const Slot& other) : ops_(other.ops_) {
    if (ops_ == nullptr) {
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    } else {
      ops_->copy(bytes_, other.bytes_);
    }
  }
  Slot& operator=(const Slot&) = delete;
  ~Slot() {
    if (ops_ != nullptr) ops_->destroy(bytes_);
  }

  template <class T>
  const T& as() const {
    return *std::launder(reinterpret_cast<const T*>(bytes_));
  }
  template <class T>
  T& as() {
    return *std::launder(reinterpret_cast<T*>(bytes_));
  }

 private:
  struct Ops {
    void (*copy)(void* to, const void* from);
    void (*destroy)(void* value);
  };
  template <class T>
  static const Ops* opsOf() {
    if constexpr (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>) {
      return nullptr;
    } else {
      static constexpr Ops ops{
          [](void* to, const void* from) { ::new (to) T(*static_cast<const T*>(from)); },
          [](void* value) { static_cast<T*>(value)->~T(); }};
      return &ops;
    }
  }

  alignas(8) unsigned char bytes_[16];
  const Ops* ops_;
};

}  // namespace propvalue

template <class K>
class PropertySet;

template <class K>
class IPropertySetListener {
 public:
  virtual ~IPropertySetListener() = default;
  // A parent set was replaced; the argument is passed on unchanged.
  virtual void parentReplaced(const std::shared_ptr<PropertySet<K>>& /*parent*/) {}
  // The value seen through set under id may have changed.
  virtual void propertyChanged(PropertySet<K>& set, const K& id) = 0;
};

template <class K>
class PropertySet : public IPropertySetListener<K> {
 public:
  // A key: its id and the default of its type. One id stands for one type.
  template <class T>
  struct Prop {
    K id;
    T defaultValue;
  };

  PropertySet() : values_(8) { values_.max_load_factor(1.0f); }
  explicit PropertySet(std::shared_ptr<PropertySet> parent) : PropertySet() {
    parent_ = std::move(parent);
    if (parent_) parent_->addListener(this);
  }
  // The same parent (registered with it from now on), a copy of the
  // source's values, no listeners.
  PropertySet(const PropertySet& other) : parent_(other.parent_), values_(other.values_) {
    if (parent_) parent_->addListener(this);
  }
  PropertySet& operator=(const PropertySet&) = delete;
  // Leaves the parent's listeners first; the set's own listeners are not told.
  ~PropertySet() override {
    if (parent_) parent_->removeListener(this);
  }

  const std::shared_ptr<PropertySet>& parent() const { return parent_; }

  // The value under the key's id here, else in the nearest parent holding
  // it, else the key's default.
  template <class T>
  const T& get(const Prop<T>& key) const {
    for (const PropertySet* set = this; set != nullptr; set = set->parent_.get()) {
      if (set->values_.empty()) continue;
      auto it = set->values_.find(key.id);
      if (it != set->values_.end()) return it->second.template as<T>();
    }
    return key.defaultValue;
  }

  // Stores the value, or erases the id when the value equals the default
  // (the parent's value or the default shows again). The listeners are told
  // only when the value seen through this set changes.
  template <class T>
  void set(const Prop<T>& key, const T& value) {
    const bool notify = hasListeners() && !propvalue::equal(get(key), value);
    if (propvalue::equal(value, key.defaultValue)) {
      values_.erase(key.id);
    } else {
      auto it = values_.find(key.id);
      if (it == values_.end()) {
        values_.try_emplace(key.id, value);
      } else {
        it->second.template as<T>() = value;
      }
    }
    if (notify) notifyListeners(key.id);
  }

  // This set itself holds the id (parents are not asked).
  template <class T>
  bool containsKey(const Prop<T>& key) const {
    return containsId(key.id);
  }
  bool containsId(const K& id) const { return values_.find(id) != values_.end(); }

  // Calls propertyChanged(*this, id) on every listener. A listener may add
  // or remove listeners meanwhile: those removed are not called later in
  // this walk, those added are called from the next one on.
  void notifyListeners(const K& id) {
    forEachListener([&](IPropertySetListener<K>* l) { l->propertyChanged(*this, id); });
  }

  // Registers the listener once, at the end.
  void addListener(IPropertySetListener<K>* listener) {
    const std::lock_guard lock(listenersLock_);
    std::erase(listeners_, listener);
    listeners_.push_back(listener);
    hasListeners_.store(true, std::memory_order_relaxed);
  }
  void removeListener(IPropertySetListener<K>* listener) {
    const std::lock_guard lock(listenersLock_);
    if (std::erase(listeners_, listener) == 0) return;
    listenersChanged_ = true;
    if (listeners_.empty()) {
      std::vector<IPropertySetListener<K>*>().swap(listeners_);
      hasListeners_.store(false, std::memory_order_relaxed);
    } else {
      listeners_.shrink_to_fit();
    }
  }
  // The listeners as they are now.
  std::vector<IPropertySetListener<K>*> listeners() const {
    const std::lock_guard lock(listenersLock_);
    return listeners_;
  }

  void parentReplaced(const std::shared_ptr<PropertySet>& parent) override {
    forEachListener([&](IPropertySetListener<K>* l) { l->parentReplaced(parent); });
  }

  // A parent's change reaches this set's listeners as a change of this set,
  // unless this set holds the id itself (then the value seen here stayed).
  void propertyChanged(PropertySet& /*parent*/, const K& id) override {
    if (hasListeners() && !containsId(id)) notifyListeners(id);
  }

 protected:
  // Erases the id from this set; true when something was erased.
  bool eraseId(const K& id) { return values_.erase(id) != 0; }

 private:
  // A hint for the paths that skip the work of a notice when nobody
  // listens; notices themselves read the list under the lock.
  bool hasListeners() const { return hasListeners_.load(std::memory_order_relaxed); }

  template <class Call>
  void forEachListener(Call call) {
    if (!hasListeners()) return;
    const std::lock_guard lock(listenersLock_);
    if (listeners_.empty()) return;
    if (listeners_.size() == 1) {
      // The common case: nothing to walk around.
      listenersChanged_ = false;
      call(listeners_.front());
      return;
    }
    const std::vector<IPropertySetListener<K>*> copy(listeners_);
    listenersChanged_ = false;
    for (IPropertySetListener<K>* l : copy) {
      if (listenersChanged_ &&
          std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end())
        continue;
      call(l);
    }
  }

  std::shared_ptr<PropertySet> parent_;
  std::unordered_map<K, propvalue::Slot> values_;
  mutable std::recursive_mutex listenersLock_;
  std::vector<IPropertySetListener<K>*> listeners_;
  std::atomic<bool> hasListeners_{false};
  bool listenersChanged_ = false;
};

}  // namespace render
