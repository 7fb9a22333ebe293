#pragma once

// Builders of command batches and a stand-in for the Java side, for the bridge's C++ tests.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestClasses.h"
#include "bridge/INativeImpl.h"
#include "bridge/NativeManager.h"

namespace bridgetest {

// Class keys of the test classes, registered once by `registerTestClassKeys`.
inline constexpr uint32_t kShapeKey = 101;
inline constexpr uint32_t kCounterKey = 102;
inline constexpr uint32_t kGaugeKey = 103;
inline constexpr uint32_t kWidgetKey = 104;

void registerTestClassKeys();

// A fresh object key for each object a test makes, on any thread.
uint32_t newObjectKey();

// The Java side as the bridge sees it: hands out class keys on request.
class FakeJava : public INativeImpl {
 public:
  std::function<int32_t(INativeHeader*)> answer = [](INativeHeader*) { return -1; };
  int asked = 0;
  int32_t classKeyOf(INativeHeader* header) override {
    ++asked;
    return answer(header);
  }
};

class Commands {
 public:
  Commands& create(uint32_t classKey, uint32_t objectKey) {
    return byte(0).u32(classKey).u32(objectKey).counted();
  }
  Commands& remove(uint32_t objectKey) { return byte(1).u32(objectKey).counted(); }
  Commands& init(uint32_t objectKey) { return byte(2).u32(objectKey).counted(); }
  Commands& call(uint32_t classKey, uint32_t objectKey, uint32_t method) {
    return byte(3).u32(classKey).u32(objectKey).u32(method).counted();
  }
  Commands& callStatic(uint32_t classKey, uint32_t method) {
    return byte(4).u32(classKey).u32(method).counted();
  }
  Commands& connectPeers(uint32_t classKey, uint32_t objectKey, uint64_t address) {
    return byte(5).u32(classKey).u32(objectKey).u64(address).counted();
  }
  Commands& command(uint8_t type) { return byte(type).counted(); }

  Commands& byte(uint8_t value) { return raw(&value, 1); }
  Commands& u32(uint32_t value) { return raw(&value, 4); }
  Commands& i32(int32_t value) { return raw(&value, 4); }
  Commands& u64(uint64_t value) { return raw(&value, 8); }
  Commands& f64(double value) { return raw(&value, 8); }
  Commands& text(const std::u16string& value) {
    u32(static_cast<uint32_t>(value.size()));
    return raw(value.data(), value.size() * 2);
  }
  Commands& raw(const void* data, size_t size) {
    auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return *this;
  }

  std::vector<unsigned char> bytes;
  uint32_t count = 0;

 private:
  Commands& counted() {
    ++count;
    return *this;
  }
};

// Runs a whole batch with a reply buffer of `replyCapacity` bytes.
struct Replies {
  std::vector<unsigned char> bytes;
  int32_t i32(size_t at) const {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  uint64_t u64(size_t at) const {
    uint64_t v;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
  }
};

Replies run(const Commands& commands, size_t replyCapacity = 64,
            std::shared_ptr<INativeImpl> java = std::make_shared<FakeJava>());

}  // namespace bridgetest
