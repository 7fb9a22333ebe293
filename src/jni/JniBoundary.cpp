#include "jni/JniBoundary.h"

#include <cstdio>

#include "bridge/JniUtil.h"

namespace jniboundary {

void raise(JNIEnv* env, const char* text) noexcept {
  if (env != nullptr) jniutil::throwJavaException(env, text);
}

void raiseUnknown(JNIEnv* env, const char* exportName) noexcept {
  // Built without allocating: the error may be the lack of memory.
  char text[512];
  std::snprintf(text, sizeof text, "Unknown error in %s", exportName);
  raise(env, text);
}

}  // namespace jniboundary
