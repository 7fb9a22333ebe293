#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

// Reference managers keep the bridge's one strong reference to every object that Java knows by
// key. One root manager per native class hierarchy owns the maps; the managers of derived classes
// convert to and from their base class and pass every operation down the chain to the root, so a
// whole hierarchy shares one key space.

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
  virtual void put(uint32_t key, const std::shared_ptr<T>& object) = 0;
  // 0 when the object has no key.
  virtual uint32_t keyOf(const std::shared_ptr<T>& object) const = 0;
  virtual void remove(uint32_t key) = 0;
};

template <class T>
class RootNativeRefMgr : public ITypedNativeRefMgr<T> {
 public:
  // The single manager of the hierarchy rooted at T. Never destroyed, like its maps, so objects
  // still registered at process exit are not torn down behind the Java VM's back.
  static const std::shared_ptr<RootNativeRefMgr>& instance() {
    static auto* shared = new std::shared_ptr<RootNativeRefMgr>(new RootNativeRefMgr);
    return *shared;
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
    }
    if (object != nullptr) m.keysByObject.try_emplace(object.get(), key);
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
    // Erasing drops the registry's reference; the object dies here unless others still own it.
    m.objectsByKey.erase(it);
  }

 private:
  RootNativeRefMgr() = default;

  struct Maps {
    std::unordered_map<uint32_t, std::shared_ptr<T>> objectsByKey;
    std::unordered_map<const T*, uint32_t> keysByObject;
  };
  static Maps& maps() {
    static auto* m = new Maps;
    return *m;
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
    return std::dynamic_pointer_cast<T>(base_->get(key));
  }
  void put(uint32_t key, const std::shared_ptr<T>& object) override {
    base_->put(key, std::shared_ptr<Base>(object));
  }
  uint32_t keyOf(const std::shared_ptr<T>& object) const override {
    return base_->keyOf(std::shared_ptr<Base>(object));
  }
  void remove(uint32_t key) override { base_->remove(key); }

 private:
  std::shared_ptr<ITypedNativeRefMgr<Base>> base_;
};
