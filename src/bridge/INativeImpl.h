#pragma once

#include <cstdint>
#include <exception>

class INativeHeader;

// The services of the Java environment that called into the bridge.
class INativeImpl {
 public:
  virtual ~INativeImpl() = default;
  // The class key that Java assigns to the Java class of a header.
  virtual int32_t classKeyOf(INativeHeader* header) = 0;
  // Makes a Java exception pending with the exception's text.
  virtual void raise(const std::exception& error) = 0;
};
