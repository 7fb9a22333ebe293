#pragma once

#include <jni.h>

#include <exception>
#include <type_traits>

#include "core/sync/HandleTable.h"

// The one boundary between the Java VM and the library. Every function the library exports to the
// VM (the Java_ natives and the load routine) consists of one call of jniBoundary:
//
//   extern "C" JNIEXPORT jint JNICALL Java_pkg_Class_method(JNIEnv* env, jclass, jint value) {
//     return jniBoundary(env, __func__, [&] { return work(value); });
//   }
//
// The check_jni_exports test refuses an export of any other form.

namespace jniboundary {

// The Java class (JNI name) that an error of the library reaches Java as: IllegalStateException
// for a stale handle (handles::StaleHandle), for a GL context made current off its context
// group's render thread (gl::WrongThreadError) and for a dispatch refused while its thread has a
// command pending (PendingCommandError), OutOfMemoryError for std::bad_alloc,
// IndexOutOfBoundsException for std::out_of_range, IllegalArgumentException for
// std::invalid_argument, IOException for the errors of files (object files, simulator input
// files, streams, the file system), and java.lang.Exception for every other kind.
const char* javaClassFor(const std::exception& error) noexcept;

// Makes an exception of the class javaClassFor names with the error's text pending, unless Java's
// own exception is pending already (it then reaches Java as it is). Does nothing without a JNIEnv
// (the load routine, which reports by its result).
void raise(JNIEnv* env, const std::exception& error) noexcept;
// A java.lang.Exception with the text.
void raise(JNIEnv* env, const char* text) noexcept;
// The same with the text "Unknown error in <exportName>", for errors that carry no text.
void raiseUnknown(JNIEnv* env, const char* exportName) noexcept;

// Drops a global reference on whatever thread the native memory holding it dies: a detached
// thread is attached for the call. A VM that refuses (it is shutting down) frees the object
// itself.
void deleteGlobalRef(JavaVM* vm, jobject ref) noexcept;

}  // namespace jniboundary

// Runs the body of the export `exportName` (its __func__) and returns the body's result. Nothing
// unwinds into the VM: a standard exception becomes a Java exception with its text, of the class
// javaClassFor names for its kind; anything else
// (the integer of a short read included) one with the text "Unknown error in <exportName>". After
// an error the export returns `failed`, when given, else a value-initialised result (0, null).
// The handles the body resolves stay pinned until the export returns (handles::CallScope).
template <class Body, class... Failed>
auto jniBoundary(JNIEnv* env, const char* exportName, Body&& body, Failed... failed) noexcept {
  using Result = std::invoke_result_t<Body&>;
  static_assert(sizeof...(Failed) <= 1, "one failure result at most");
  static_assert(!std::is_void_v<Result> || sizeof...(Failed) == 0,
                "an export that returns nothing has no failure result");
  handles::CallScope pins;
  try {
    return body();
  } catch (const std::exception& error) {
    jniboundary::raise(env, error);
  } catch (...) {
    jniboundary::raiseUnknown(env, exportName);
  }
  if constexpr (!std::is_void_v<Result>) {
    if constexpr (sizeof...(Failed) == 1) {
      return static_cast<Result>((failed, ...));
    } else {
      return Result{};
    }
  }
}
