#pragma once

// Until the library's single JNI boundary is available to this folder, the
// natives here go through this copy of its shape: the export's body is one
// call, nothing unwinds into the VM, and an error becomes a Java exception
// (left as it is when one is pending already).

#include <jni.h>

#include <exception>
#include <type_traits>

#include "bridge/JniUtil.h"

template <class Body, class... Failed>
auto jniBoundary(JNIEnv* env, const char*, Body&& body, Failed... failed) noexcept {
  using Result = std::invoke_result_t<Body&>;
  static_assert(sizeof...(Failed) <= 1, "one failure result at most");
  try {
    return body();
  } catch (const std::exception& error) {
    jniutil::throwJavaException(env, error.what());
  } catch (...) {
    jniutil::throwJavaException(env, "Unknown error in a native");
  }
  if constexpr (!std::is_void_v<Result>) {
    if constexpr (sizeof...(Failed) == 1) {
      return static_cast<Result>((failed, ...));
    } else {
      return Result{};
    }
  }
}
