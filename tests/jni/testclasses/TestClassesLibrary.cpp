// Entry of the test-classes library that the Java tests load after vandrile_jni: it registers the
// bridge's test classes in the registries of vandrile_jni.

#include <jni.h>

#include "TestClasses.h"
#include "jni/JniBoundary.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  return jniBoundary(
      nullptr, __func__,
      [] {
        bridgetest::registerTestClasses();
        return JNI_VERSION_1_8;
      },
      JNI_ERR);
}
