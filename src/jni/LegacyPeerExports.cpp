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
// objects reach Java through its natives, as views of their owners.

#include <jni.h>

#include "bridge/LegacyPeer.h"
#include "jni/JniBoundary.h"

extern "C" JNIEXPORT void* JNICALL getPeer(JNIEnv* env, jobject object) {
  return jniBoundary(env, __func__, [&] { return legacypeer::get(env, object); });
}

extern "C" JNIEXPORT void JNICALL setPeer(JNIEnv* env, jobject object, void* address) {
  jniBoundary(env, __func__, [&] {
    if (object == nullptr) {
      legacypeer::throwJava(env, "java/lang/NullPointerException", "setPeer: the object is null");
    }
    legacypeer::set(env, object, address);
  });
}

extern "C" JNIEXPORT jobject JNICALL createPeer2(JNIEnv* env, void* address, jclass javaClass) {
  return jniBoundary(env, __func__, [&] {
    if (javaClass == nullptr) {
      legacypeer::throwJava(env, "java/lang/NullPointerException",
                            "createPeer2: the class is null");
    }
    return legacypeer::create2(env, address, javaClass);
  });
}

extern "C" JNIEXPORT jobject JNICALL createPeer(JNIEnv* env, void* address, const char* className) {
  return jniBoundary(env, __func__, [&] {
    if (className == nullptr) {
      legacypeer::throwJava(env, "java/lang/NullPointerException",
                            "createPeer: the class name is null");
    }
    return legacypeer::create(env, address, className);
  });
}
