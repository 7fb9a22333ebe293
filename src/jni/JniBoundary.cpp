/*
 * Turns C++ errors into pending Java exceptions and drops global references from whatever thread
 * asks. The catch clauses of jniBoundary call raise for a std::exception, whose dynamic type picks
 * the Java class, and raiseUnknown for anything else. Every function is noexcept, since nothing
 * may unwind into the VM.
 */
#include "jni/JniBoundary.h"

#include <cstdio>
#include <filesystem>
#include <ios>
#include <new>
#include <stdexcept>

#include "bridge/BridgeError.h"
#include "bridge/JniUtil.h"
#include "core/os/FileError.h"
#include "gl/RenderContext.h"

namespace jniboundary {

const char* javaClassFor(const std::exception& error) noexcept {
  // The first match wins, and dynamic_cast also accepts subclasses, so a type derived from a
  // listed one gets the same Java class.
  if (dynamic_cast<const handles::StaleHandle*>(&error) != nullptr ||
      dynamic_cast<const gl::WrongThreadError*>(&error) != nullptr ||
      dynamic_cast<const PendingCommandError*>(&error) != nullptr) {
    return "java/lang/IllegalStateException";
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "java/lang/OutOfMemoryError";
  if (dynamic_cast<const std::out_of_range*>(&error) != nullptr) {
    return "java/lang/IndexOutOfBoundsException";
  }
  if (dynamic_cast<const std::invalid_argument*>(&error) != nullptr) {
    return "java/lang/IllegalArgumentException";
  }
  if (dynamic_cast<const FileError*>(&error) != nullptr ||
      dynamic_cast<const std::ios_base::failure*>(&error) != nullptr ||
      dynamic_cast<const std::filesystem::filesystem_error*>(&error) != nullptr) {
    return "java/io/IOException";
  }
  return "java/lang/Exception";
}

void raise(JNIEnv* env, const std::exception& error) noexcept {
  if (env != nullptr) jniutil::throwJavaException(env, error.what(), javaClassFor(error));
}

void raise(JNIEnv* env, const char* text) noexcept {
  if (env != nullptr) jniutil::throwJavaException(env, text);
}

void raiseUnknown(JNIEnv* env, const char* exportName) noexcept {
  // Built without allocating: the error may be the lack of memory.
  char text[512];
  // A long name is cut: at most 511 characters and the terminating NUL are written.
  std::snprintf(text, sizeof text, "Unknown error in %s", exportName);
  raise(env, text);
}

void deleteGlobalRef(JavaVM* vm, jobject ref) noexcept {
  if (vm == nullptr || ref == nullptr) return;
  void* env = nullptr;
  const jint status = vm->GetEnv(&env, JNI_VERSION_1_8);
  bool attached = false;
  if (status == JNI_EDETACHED) {
    // Attached as a daemon, the thread does not hold up the VM's shutdown.
    if (vm->AttachCurrentThreadAsDaemon(&env, nullptr) != JNI_OK) return;
    attached = true;
  } else if (status != JNI_OK) {
    return;
  }
  static_cast<JNIEnv*>(env)->DeleteGlobalRef(ref);
  // A thread that was attached before the call stays attached, as its callers may still use its
  // JNIEnv.
  if (attached) vm->DetachCurrentThread();
}

}  // namespace jniboundary
