// The plain exports every legacy native of the application's other libraries
// may call: getPeer, setPeer, createPeer and createPeer2. A JNI failure inside
// them returns null with the Java exception pending.
//
// The addresses these take come from the other libraries, which own what they
// name and decide when it goes; this library cannot tell which object of
// theirs an address lives in, so setPeer and createPeer bind a plain handle, a
// view of nothing. It goes stale only when a Java object of this library owns
// the address and deletes it; an object the caller frees otherwise must not be
// used through the Java object afterwards. Addresses of this library's own
// objects reach Java through its natives, as views of their owners. The
// exports do not know the kind of what an address holds: they take the live
// handle of an address Java holds already, and give any other address a
// handle of no kind, which the natives refuse (bridge/LegacyPeer.h); getPeer
// answers a handle of any kind.

#include <jni.h>

#include "bridge/LegacyPeer.h"
#include "jni/JniBoundary.h"
#include "jni/PeerKinds.h"

extern "C" JNIEXPORT void* JNICALL getPeer(JNIEnv* env, jobject object) {
  return jniBoundary(env, __func__, [&] { return legacypeer::getUntyped(env, object); });
}

extern "C" JNIEXPORT void JNICALL setPeer(JNIEnv* env, jobject object, void* address) {
  jniBoundary(env, __func__, [&] {
    if (object == nullptr) {
      legacypeer::throwJava(env, "java/lang/NullPointerException", "setPeer: the object is null");
    }
    legacypeer::setAs(env, object, address, legacypeer::kUntyped);
  });
}

extern "C" JNIEXPORT jobject JNICALL createPeer2(JNIEnv* env, void* address, jclass javaClass) {
  return jniBoundary(env, __func__, [&] {
    if (javaClass == nullptr) {
      legacypeer::throwJava(env, "java/lang/NullPointerException",
                            "createPeer2: the class is null");
    }
    return legacypeer::create2As(env, address, javaClass, legacypeer::kUntyped);
  });
}

extern "C" JNIEXPORT jobject JNICALL createPeer(JNIEnv* env, void* address, const char* className) {
  return jniBoundary(env, __func__, [&] {
    if (className == nullptr) {
      legacypeer::throwJava(env, "java/lang/NullPointerException",
                            "createPeer: the class name is null");
    }
    return legacypeer::createAs(env, address, className, legacypeer::kUntyped);
  });
}
