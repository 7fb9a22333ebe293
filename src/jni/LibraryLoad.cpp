#include <jni.h>

#include <mutex>

#include "geom/TrimmedCurve.h"
#include "jni/DelaunayMesherJNI.h"
#include "jni/JniBoundary.h"
#include "jni/LibraryNatives.h"
#include "jni/StartupRegistrations.h"
#include "scenebind/SceneClasses.h"

// Runs once when the Java VM loads the library, before any native is called.
// The classes' own creators come first; the legacy trimmed-curve names follow
// them, since old files name curves that now read as segments. The scene classes' descriptors
// are built next, so that Java can register their class keys. Contour layers
// made from then on get the bridge to the Java mesher (whose absence does not
// stop the load). Then the natives of every Java class of the library are
// registered from their tables.
// A failure refuses the load; a natives table that does not match its Java
// class leaves an UnsatisfiedLinkError that names the native.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  return jniBoundary(
      nullptr, __func__,
      [vm] {
        static std::once_flag once;
        std::call_once(once, [] {
          registerPersistentClasses();
          registerTrimmedCurveCreators();
          registerNativeClasses();
        });
        installDelaunayMesher(vm);
        jnitable::registerNatives(vm, libraryNatives());
        return JNI_VERSION_1_8;
      },
      JNI_ERR);
}
