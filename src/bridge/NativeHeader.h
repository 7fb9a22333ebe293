#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "bridge/BridgeError.h"
#include "bridge/INativeHeader.h"
#include "bridge/NativeRefMgr.h"
#include "bridge/NativeRegistry.h"
#include "bridge/NativeStream.h"

template <class T>
class ITypedNativeHeader : public INativeHeader {
 public:
  // Empty when the key has no object or the object is not a T.
  virtual std::shared_ptr<T> get(uint32_t key) const = 0;
};

// Allocator of a concrete Java class: objects are default-constructed.
template <class T>
struct DefaultNativeAllocator {
  static constexpr bool kConcrete = true;
  static std::shared_ptr<T> make() { return std::make_shared<T>(); }
};

// Allocator of a concrete Java class whose objects reach outside services when they are made (a
// window surface opens the display and installs its error handler): the class's static type is
// registered without a probe object, so that loading the library makes none of them.
template <class T>
struct UnprobedNativeAllocator {
  static constexpr bool kConcrete = true;
  static std::shared_ptr<T> make() { return std::make_shared<T>(); }
  static const std::type_info& type() { return typeid(T); }
};

// Allocator of an abstract Java class, or of one whose objects always come from native code:
// `create` only reserves the key.
template <class T>
struct AbstractNativeAllocator {
  static constexpr bool kConcrete = false;
  static std::shared_ptr<T> make() { return nullptr; }
};

// One method of a class that Java calls through the command protocol: the Java method's name and
// its handler (empty when the method has none). A class declares its methods and its static
// methods once, each in a table of these: a method's index on the wire is its place in its table,
// and the Java side's index constants are written from the same tables at build time
// (bridge/DispatchIndices.h), so the two sides cannot drift apart.
//
// A typed entry (bridge/TypedDispatch.h) also carries the method's wire signature, from which the
// Java writer of the call is written; an entry written by hand, whose handler reads the stream
// itself, has none.
template <class Handler>
struct DispatchEntry {
  const char* name;
  Handler handler;
  const char* wire = nullptr;
};

// Passes a method call up to the Java base class: (declaring header, object, method index, args).
template <class T>
using NativeBaseForwarder = std::function<void(INativeHeader*, T&, uint32_t, NativeStream&)>;

template <class T, class Alloc = DefaultNativeAllocator<T>>
class NativeHeader : public ITypedNativeHeader<T> {
 public:
  using Object = T;
  using Method = std::function<void(T&, NativeStream&)>;
  using StaticMethod = std::function<void(NativeStream&)>;
  using BaseForwarder = NativeBaseForwarder<T>;
  using MethodEntry = DispatchEntry<Method>;
  using StaticEntry = DispatchEntry<StaticMethod>;

  // The tables are static arrays of the binding code; the header keeps views of them, with their
  // lengths so that an index from the wire is checked before it is used.
  NativeHeader(BaseForwarder baseForwarder, std::shared_ptr<ITypedNativeRefMgr<T>> refMgr,
               const char* javaClassName, std::span<const MethodEntry> methods = {},
               std::span<const StaticEntry> statics = {}, Method initHandler = {})
      : baseForwarder_(std::move(baseForwarder)),
        refMgr_(std::move(refMgr)),
        initHandler_(std::move(initHandler)),
        methods_(methods),
        statics_(statics),
        javaClassName_(javaClassName) {
    registerSelf();
  }

  // The same with a typed init entry (TypedDispatch.h's MethodsOf::init).
  NativeHeader(BaseForwarder baseForwarder, std::shared_ptr<ITypedNativeRefMgr<T>> refMgr,
               const char* javaClassName, std::span<const MethodEntry> methods,
               std::span<const StaticEntry> statics, const MethodEntry& init)
      : NativeHeader(std::move(baseForwarder), std::move(refMgr), javaClassName, methods, statics,
                     init.handler) {
    initWire_ = init.wire;
  }

  const char* javaClassName() const override { return javaClassName_.c_str(); }

  std::vector<std::string_view> methodNames(bool statics) const override {
    std::vector<std::string_view> names;
    if (statics) {
      for (const StaticEntry& entry : statics_) names.emplace_back(entry.name);
    } else {
      for (const MethodEntry& entry : methods_) names.emplace_back(entry.name);
    }
    return names;
  }

  std::vector<const char*> methodWires(bool statics) const override {
    std::vector<const char*> wires;
    if (statics) {
      for (const StaticEntry& entry : statics_) wires.push_back(entry.wire);
    } else {
      for (const MethodEntry& entry : methods_) wires.push_back(entry.wire);
    }
    return wires;
  }

  const char* initWire() const override { return initWire_; }

  void create(uint32_t key) override { refMgr_->put(key, Alloc::make()); }

  void put(uint32_t key, const std::shared_ptr<void>& object) override {
    refMgr_->put(key, std::static_pointer_cast<T>(object));
  }
  void remove(uint32_t key) override { refMgr_->remove(key); }
  uint32_t keyOf(const std::shared_ptr<void>& object) const override {
    return refMgr_->keyOf(std::static_pointer_cast<T>(object));
  }
  std::shared_ptr<T> get(uint32_t key) const override { return refMgr_->get(key); }
  INativeRefMgr* refMgr() const override { return refMgr_.get(); }
  const std::shared_ptr<ITypedNativeRefMgr<T>>& typedRefMgr() const { return refMgr_; }

  void invoke(INativeHeader* declaring, uint32_t key, uint32_t methodIndex,
              NativeStream& args) override {
    HandlerScope scope;
    T* object = refMgr_->find(key);
    if (object == nullptr) {
      throw staleObjectError(L"No native object of %s for object key %u", javaClassName(), key);
    }
    uint64_t reached = args.handlersReached();
    callMethod(declaring, *object, methodIndex, args);
    if (args.handlersReached() == reached) {
      throw bridgeError(L"%s does not derive from %s, which declares method %u", javaClassName(),
                        declaring->javaClassName(), methodIndex);
    }
  }

  // Runs the handler when this header declares the method, else passes the call to the Java base
  // class through the base forwarder. Without a forwarder the header is a root: the call is
  // dropped, which `invoke` reports.
  void callMethod(INativeHeader* declaring, T& object, uint32_t methodIndex, NativeStream& args) {
    if (declaring != this) {
      if (baseForwarder_) baseForwarder_(declaring, object, methodIndex, args);
      return;
    }
    args.noteHandlerReached();
    if (methodIndex == INativeHeader::kInitMethod) {
      if (!initHandler_) {
        throw bridgeError(L"No handler for the init method of %s", javaClassName());
      }
      initHandler_(object, args);
      return;
    }
    if (methodIndex >= methods_.size()) {
      throw bridgeError(L"Method index %u is outside the %zu methods of %s", methodIndex,
                        methods_.size(), javaClassName());
    }
    const Method& method = methods_[methodIndex].handler;
    if (!method) throw bridgeError(L"No handler for method %u of %s", methodIndex, javaClassName());
    method(object, args);
  }

  void callStatic(uint32_t methodIndex, NativeStream& args) override {
    if (methodIndex >= statics_.size()) {
      throw bridgeError(L"Static method index %u is outside the %zu static methods of %s",
                        methodIndex, statics_.size(), javaClassName());
    }
    const StaticMethod& method = statics_[methodIndex].handler;
    if (!method) {
      throw bridgeError(L"No handler for static method %u of %s", methodIndex, javaClassName());
    }
    method(args);
  }

 private:
  void registerSelf() {
    registerNativeHeader(this, javaClassName_);
    if constexpr (requires { Alloc::type(); }) {
      registerNativeType(this, Alloc::type());
    } else if constexpr (Alloc::kConcrete) {
      // A probe object tells the run-time type under which objects of this class are found when
      // native code hands them back to Java.
      std::shared_ptr<T> probe = Alloc::make();
      registerNativeType(this, typeid(*probe));
    }
  }

  BaseForwarder baseForwarder_;
  std::shared_ptr<ITypedNativeRefMgr<T>> refMgr_;
  Method initHandler_;
  std::span<const MethodEntry> methods_;
  std::span<const StaticEntry> statics_;
  std::string javaClassName_;
  const char* initWire_ = nullptr;
};

// Base forwarder of a class whose Java base class has the header that `baseHeader` returns: the
// object is converted to its base part (with the pointer adjustment of the native up-cast).
template <class T, class BaseHeader>
NativeBaseForwarder<T> forwardToBase(BaseHeader* (*baseHeader)()) {
  return
      [baseHeader](INativeHeader* declaring, T& object, uint32_t methodIndex, NativeStream& args) {
        baseHeader()->callMethod(declaring, static_cast<typename BaseHeader::Object&>(object),
                                 methodIndex, args);
      };
}

// Base forwarder of a hierarchy root: a call that reaches it was declared outside the object's
// base chain, which `invoke` reports.
template <class T>
NativeBaseForwarder<T> rootForwarder() {
  return [](INativeHeader*, T&, uint32_t, NativeStream&) {};
}
