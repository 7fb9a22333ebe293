#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "bridge/NativeRefMgr.h"

class NativeStream;

// Descriptor of one native class that Java drives through the command protocol, registered under
// the dotted name of its Java class.
class INativeHeader {
 public:
  // The method index of a class's native initialisation.
  static constexpr uint32_t kInitMethod = 0xFFFFFFFFu;

  virtual ~INativeHeader() = default;
  virtual const char* javaClassName() const = 0;
  // The Java names of the class's methods (or of its static methods), in the order of their
  // indices; names live as long as the header.
  virtual std::vector<std::string_view> methodNames(bool statics) const = 0;
  // The wire signatures of the same methods (TypedDispatch.h), null for a method whose handler
  // reads the stream itself.
  virtual std::vector<const char*> methodWires(bool statics) const = 0;
  // The wire signature of the init handler; null when it has none or reads the stream itself.
  virtual const char* initWire() const = 0;
  // Makes the object for a Java object key and registers it.
  virtual void create(uint32_t key) = 0;
  // The object's address is taken as the address of this class's native type: callers pass the
  // header of the object's own run-time class.
  virtual void put(uint32_t key, const std::shared_ptr<void>& object) = 0;
  virtual void remove(uint32_t key) = 0;
  virtual uint32_t keyOf(const std::shared_ptr<void>& object) const = 0;
  // Runs a method, declared by the Java class of `declaring`, on the object of `key`. Fails when
  // the key holds no object or `declaring` is not on the object's Java base chain: the call's
  // arguments are then unread and the rest of the batch cannot be parsed.
  virtual void invoke(INativeHeader* declaring, uint32_t key, uint32_t methodIndex,
                      NativeStream& args) = 0;
  virtual void callStatic(uint32_t methodIndex, NativeStream& args) = 0;
  virtual INativeRefMgr* refMgr() const = 0;

  INativeRefMgr* rootRefMgr() const {
    INativeRefMgr* mgr = refMgr();
    while (mgr->parent() != nullptr) mgr = mgr->parent();
    return mgr;
  }
};
