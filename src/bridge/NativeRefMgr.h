#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <unordered_map>

#include "bridge/NativeRegistry.h"
#include "core/util/Runtime.h"

// Reference managers keep the bridge's one strong reference to every object that Java knows by
// key. One root manager per native class hierarchy owns the maps; the managers of derived classes
// convert to and from their base class and pass every operation down the chain to the root, so a
// whole hierarchy shares one key space. They are used under the interpreter lock
// (NativeManager::interpreterLock).
//
// The root managers and their maps are services of the runtime (core/util/Runtime.h): the maps
// go first when it ends (stage Handles), so the objects Java still holds die while every service
// their destructors use is there, and a runtime begun later starts with no object.

class INativeRefMgr {
 public:
  virtual ~INativeRefMgr() = default;
  // The manager of the Java base class; null for a root.
  virtual INativeRefMgr* parent() const = 0;
};

template <class T>
class ITypedNativeRefMgr : public INativeRefMgr {
 public:
  // Empty when the key is not registered (or only reserved).
  virtual std::shared_ptr<T> get(uint32_t key) const = 0;
  // The same without taking a reference: valid while the registry holds the object (see
  // HandlerScope), for the method calls of a batch.
  virtual T* find(uint32_t key) const = 0;
  virtual void put(uint32_t key, const std::shared_ptr<T>& object) = 0;
  // 0 when the object has no key.
  virtual uint32_t keyOf(const std::shared_ptr<T>& object) const = 0;
  virtual void remove(uint32_t key) = 0;
};

template <class T>
class RootNativeRefMgr : public ITypedNativeRefMgr<T> {
 public:
  // The single manager of the hierarchy rooted at T in the runtime.
  static const std::shared_ptr<RootNativeRefMgr>& instance() {
    static constinit runtime::Service<std::shared_ptr<RootNativeRefMgr>> shared(
        runtime::Stage::Bridge);
    return shared.get([] { return new std::shared_ptr<RootNativeRefMgr>(new RootNativeRefMgr); });
  }

  INativeRefMgr* parent() const override { return nullptr; }

  std::shared_ptr<T> get(uint32_t key) const override {
    auto& objects = maps().objectsByKey;
    auto it = objects.find(key);
    return it == objects.end() ? nullptr : it->second;
  }

  // A key keeps its first object; only a key reserved with an empty entry (the create of an
  // abstract class) takes the object that is connected to it later. The address of an object the
  // registry does not hold is not entered: it could soon belong to another object.
  void put(uint32_t key, const std::shared_ptr<T>& object) override {
    auto& m = maps();
    auto [it, inserted] = m.objectsByKey.try_emplace(key, object);
    if (!inserted) {
      if (it->second != nullptr) return;
      it->second = object;
      m.forget(key);
    }
    if (object != nullptr) m.keysByObject.try_emplace(object.get(), key);
  }

  T* find(uint32_t key) const override {
    Maps& m = maps();
    if (m.lastFound != nullptr && m.lastKey == key) return m.lastFound;
    auto it = m.objectsByKey.find(key);
    if (it == m.objectsByKey.end()) return nullptr;
    m.lastKey = key;
    m.lastFound = it->second.get();
    return m.lastFound;
  }

  uint32_t keyOf(const std::shared_ptr<T>& object) const override {
    auto& keys = maps().keysByObject;
    auto it = keys.find(object.get());
    return it == keys.end() ? 0 : it->second;
  }

  void remove(uint32_t key) override {
    auto& m = maps();
    auto it = m.objectsByKey.find(key);
    if (it == m.objectsByKey.end()) return;
    auto address = m.keysByObject.find(it->second.get());
    if (address != m.keysByObject.end() && address->second == key) m.keysByObject.erase(address);
    std::shared_ptr<T> object = std::move(it->second);
    m.objectsByKey.erase(it);
    m.forget(key);
    // The registry's reference goes; the object dies unless others still own it.
    releaseAfterHandlers(std::move(object));
  }

 private:
  RootNativeRefMgr() = default;

  struct Maps {
    std::unordered_map<uint32_t, std::shared_ptr<T>> objectsByKey;
    std::unordered_map<const T*, uint32_t> keysByObject;
    // The object `find` met last: the calls of a batch mostly go to one object after another.
    uint32_t lastKey = 0;
    T* lastFound = nullptr;
    void forget(uint32_t key) {
      if (key == lastKey) lastFound = nullptr;
    }
  };
  static Maps& maps() {
    static constinit runtime::Service<Maps> m(runtime::Stage::Handles);
    return m.get();
  }
};

template <class T, class Base>
class InheritedNativeRefMgr : public ITypedNativeRefMgr<T> {
 public:
  explicit InheritedNativeRefMgr(std::shared_ptr<ITypedNativeRefMgr<Base>> base)
      : base_(std::move(base)) {}

  static std::shared_ptr<InheritedNativeRefMgr> make(
      std::shared_ptr<ITypedNativeRefMgr<Base>> base) {
    return std::make_shared<InheritedNativeRefMgr>(std::move(base));
  }

  INativeRefMgr* parent() const override { return base_.get(); }

  std::shared_ptr<T> get(uint32_t key) const override {
    std::shared_ptr<Base> object = base_->get(key);
    return std::shared_ptr<T>(object, downcast(object.get()));
  }
  T* find(uint32_t key) const override { return downcast(base_->find(key)); }
  void put(uint32_t key, const std::shared_ptr<T>& object) override {
    base_->put(key, std::shared_ptr<Base>(object));
  }
  uint32_t keyOf(const std::shared_ptr<T>& object) const override {
    return base_->keyOf(std::shared_ptr<Base>(object));
  }
  void remove(uint32_t key) override { base_->remove(key); }

 private:
  // A checked down-cast; an object of exactly the class T, the usual case, needs no search of its
  // class hierarchy.
  static T* downcast(Base* object) {
    if (object == nullptr) return nullptr;
    if constexpr (requires { static_cast<T*>(object); }) {
      if (typeid(*object) == typeid(T)) return static_cast<T*>(object);
    }
    return dynamic_cast<T*>(object);
  }

  std::shared_ptr<ITypedNativeRefMgr<Base>> base_;
};
