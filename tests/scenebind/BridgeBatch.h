#pragma once

// A command batch written as Java writes it, for the binding tests: class
// keys are handed out on first use of a Java class name, as Java registers
// its classes.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bridge/NativeManager.h"

namespace bridgebatch {

// The class key under which Java knows the class: handed out on first use, and registered at
// every use, since each test has a runtime of its own (registering a key again does nothing).
inline uint32_t classKey(const std::string& javaName) {
  static std::map<std::string, uint32_t> keys;
  auto [it, added] = keys.try_emplace(javaName, 5000 + static_cast<uint32_t>(keys.size()));
  NativeManager::registerClassKey(it->second, javaName.c_str());
  return it->second;
}

inline std::string nativebuffered(const char* simpleName) {
  return std::string("quenvale.scene3d.nativebuffered.") + simpleName;
}

class Batch {
 public:
  Batch& create(const std::string& javaName, uint32_t key) {
    return create(classKey(javaName), key);
  }
  // By a class key the test registered itself.
  Batch& create(uint32_t cls, uint32_t key) { return byte(0).u32(cls).u32(key).counted(); }
  Batch& remove(uint32_t key) { return byte(1).u32(key).counted(); }
  Batch& init(uint32_t key) { return byte(2).u32(key).counted(); }
  Batch& call(const std::string& declaring, uint32_t key, uint32_t method) {
    return call(classKey(declaring), key, method);
  }
  Batch& call(uint32_t cls, uint32_t key, uint32_t method) {
    return byte(3).u32(cls).u32(key).u32(method).counted();
  }
  Batch& connect(uint32_t cls, uint32_t key, uint64_t address) {
    return byte(5).u32(cls).u32(key).put(address).counted();
  }
  template <class T>
  Batch& put(const T& value) {
    auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof value);
    return *this;
  }
  Batch& append(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Batch& byte(uint8_t v) { return put(v); }
  Batch& u32(uint32_t v) { return put(v); }
  Batch& i32(int32_t v) { return put(v); }
  // A Java string: its count of UTF-16 units, then the units.
  Batch& text(const std::u16string& units) {
    u32(static_cast<uint32_t>(units.size()));
    for (char16_t unit : units) put(unit);
    return *this;
  }
  // Runs the batch; a failing command throws, as dispatch raises it. The reply holds fill beyond
  // what the batch wrote.
  std::vector<unsigned char> run(size_t replyCapacity = 512, unsigned char fill = 0) {
    std::vector<unsigned char> reply(replyCapacity, fill);
    NativeManager::dispatch(nullptr, bytes_.data(), bytes_.size(), reply.data(), reply.size(),
                            count_, false, 0, 0);
    return reply;
  }

 private:
  Batch& counted() {
    ++count_;
    return *this;
  }
  std::vector<unsigned char> bytes_;
  uint32_t count_ = 0;
};

template <class T>
T replyAt(const std::vector<unsigned char>& reply, size_t offset) {
  T value;
  std::memcpy(&value, reply.data() + offset, sizeof value);
  return value;
}

}  // namespace bridgebatch
