#include <jni.h>

// Runs once when the Java VM loads the library.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* /*vm*/, void* /*reserved*/) {
  return JNI_VERSION_1_8;
}
