#include <jni.h>

#include <mutex>

#include "geom/TrimmedCurve.h"
#include "jni/JniBoundary.h"
#include "jni/StartupRegistrations.h"

// Runs once when the Java VM loads the library, before any native is called.
// The classes' own creators come first; the legacy trimmed-curve names follow
// them, since old files name curves that now read as segments.
// A failure refuses the load.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* /*vm*/, void* /*reserved*/) {
  return jniBoundary(
      nullptr, __func__,
      [] {
        static std::once_flag once;
        std::call_once(once, [] {
          registerPersistentClasses();
          registerTrimmedCurveCreators();
        });
        return JNI_VERSION_1_8;
      },
      JNI_ERR);
}
