#pragma once

#include <cstdint>

class INativeHeader;

// The services of the Java environment that called into the bridge.
class INativeImpl {
 public:
  virtual ~INativeImpl() = default;
  // The class key that Java assigns to the Java class of a header. Runs Java code: the bridge
  // calls it with none of its locks held.
  virtual int32_t classKeyOf(INativeHeader* header) = 0;
};
