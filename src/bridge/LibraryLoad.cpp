#include <jni.h>

#include <mutex>

#include "bridge/StartupRegistrations.h"
#include "geom/TrimmedCurve.h"

// Runs once when the Java VM loads the library, before any native is called.
// The classes' own creators come first; the legacy trimmed-curve names follow
// them, since old files name curves that now read as segments.
// Nothing may unwind into the VM: a failure refuses the load.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* /*vm*/, void* /*reserved*/) {
  try {
    static std::once_flag once;
    std::call_once(once, [] {
      registerPersistentClasses();
      registerTrimmedCurveCreators();
    });
    return JNI_VERSION_1_8;
  } catch (...) {
    return JNI_ERR;
  }
}
