#include <jni.h>

#include <atomic>
#include <utility>

#include "core/text/Log.h"
#include "core/util/Runtime.h"
#include "jni/DelaunayMesherJNI.h"
#include "jni/JniBoundary.h"
#include "jni/LibraryNatives.h"
#include "jni/StartupRegistrations.h"

namespace library_load_file {
namespace {

// The runtime of the library while the Java VM holds it: made by the load routine and ended
// when the VM unloads the library (its class loader collected), so that a class loader loading
// it again starts with fresh services and the old ones leave nothing behind.
constinit runtime::Runtime* loadedRuntime = nullptr;

// What vandrile.core.NativeLibrary reports of this copy of the library: how often the VM loaded
// and unloaded it, and how many services it held when it was last loaded, before its runtime
// began (none after a clean unload).
constinit std::atomic<jint> loads{0};
constinit std::atomic<jint> unloads{0};
constinit std::atomic<jlong> servicesAtLoad{0};

jint loadCount(JNIEnv*, jclass) {
  return loads.load();
}

jint unloadCount(JNIEnv*, jclass) {
  return unloads.load();
}

jlong servicesWhenLoaded(JNIEnv*, jclass) {
  return servicesAtLoad.load();
}

jlong serviceCount(JNIEnv*, jclass) {
  return static_cast<jlong>(runtime::Runtime::serviceCount());
}

// Sets the process log's threshold to the severity named ("trace", "debug", "info", "warning",
// "error" or "fatal", any case); false, and the threshold unchanged, for another name or null.
jboolean setLogLevel(JNIEnv* env, jclass, jstring name) {
  if (name == nullptr) return JNI_FALSE;
  const char* chars = env->GetStringUTFChars(name, nullptr);
  if (chars == nullptr) return JNI_FALSE;  // OutOfMemoryError pending
  LogSeverity severity = LogSeverity::warning;
  const bool known = parseLogSeverity(chars, severity);
  env->ReleaseStringUTFChars(name, chars);
  if (known) setLogThreshold(severity);
  return known ? JNI_TRUE : JNI_FALSE;
}

using N = jnitable::NativesOf<"vandrile/core/NativeLibrary">;

}  // namespace
}  // namespace library_load_file

jnitable::JavaClassNatives nativeLibraryNatives() {
  using namespace library_load_file;
  static const jnitable::Native natives[] = {
      N::native<"loadCount", "()I", &loadCount>(),
      N::native<"unloadCount", "()I", &unloadCount>(),
      N::native<"servicesAtLoad", "()J", &servicesWhenLoaded>(),
      N::native<"serviceCount", "()J", &serviceCount>(),
      N::native<"setLogLevel", "(Ljava/lang/String;)Z", &setLogLevel>(),
  };
  // The application's own classes need not have this one.
  return N::optionalTable(natives);
}

// Runs when a class loader of the Java VM loads the library, before any native is called: the
// library's runtime begins (core/util/Runtime.h), and then everything the library registers
// without the VM, once per runtime (registerLibraryServices: the creators of the persistent
// classes and of the legacy trimmed-curve names, the process-wide defaults, the material
// programs, the scene classes' descriptors). Contour layers made from then on get the bridge to
// the Java mesher (whose absence does not stop the load). Then the natives of every Java class of
// the library are registered from their tables, in the class loader of the class that loads the
// library; a class only this library's Java classes have, and the natives they add to the
// application's classes, are registered where the classes declare them (NativeTable.h).
// A failure refuses the load; a Java class of the application that is missing or lacks one of
// its natives leaves an UnsatisfiedLinkError that names it.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  return jniBoundary(
      nullptr, __func__,
      [vm] {
        using namespace library_load_file;
        ++loads;
        servicesAtLoad = static_cast<jlong>(runtime::Runtime::serviceCount());
        if (loadedRuntime == nullptr) loadedRuntime = new runtime::Runtime;
        registerLibraryServices();
        installDelaunayMesher(vm);
        jnitable::registerNatives(vm, libraryNatives());
        return JNI_VERSION_1_8;
      },
      JNI_ERR);
}

// Runs when the Java VM unloads the library, once the class loader that loaded it is collected:
// no Java code can call a native of it any more. The runtime ends, destroying the library's
// services stage by stage.
extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* /*vm*/, void* /*reserved*/) {
  jniBoundary(nullptr, __func__, [] {
    using namespace library_load_file;
    delete std::exchange(loadedRuntime, nullptr);
    ++unloads;
  });
}
