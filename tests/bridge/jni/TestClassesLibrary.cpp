// Entry of the test-classes library that the Java tests load after vandrile_jni.

#include <jni.h>

#include <cstring>
#include <memory>

#include "TestClasses.h"
#include "bridge/JniUtil.h"

using bridgetest::Counter;
namespace CounterNatives = bridgetest::CounterNatives;

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  try {
    bridgetest::registerTestClasses();
  } catch (...) {
    return JNI_ERR;
  }
  return JNI_VERSION_1_8;
}

// Counter.add as single JNI calls, for the comparison with batched calls: addDirect runs the same
// handler as a Call command through a stream over the argument; addPlain does its work inline.

extern "C" JNIEXPORT jint JNICALL Java_quenvale_io_nativexfer_testclasses_Counter_addDirect(
    JNIEnv* env, jclass, jint key, jint value) {
  try {
    std::shared_ptr<Counter> counter = CounterNatives::header()->get(static_cast<uint32_t>(key));
    if (counter == nullptr) throw std::runtime_error("no Counter for that key");
    unsigned char argument[sizeof value];
    std::memcpy(argument, &value, sizeof value);
    int32_t total = 0;
    NativeStream stream(argument, sizeof argument, reinterpret_cast<unsigned char*>(&total),
                        sizeof total);
    CounterNatives::add(*counter, stream);
    return total;
  } catch (const std::exception& error) {
    jniutil::throwJavaException(env, error.what());
  } catch (...) {
    jniutil::throwJavaException(env, "Counter.addDirect failed");
  }
  return 0;
}

extern "C" JNIEXPORT jint JNICALL Java_quenvale_io_nativexfer_testclasses_Counter_addPlain(
    JNIEnv* env, jclass, jint key, jint value) {
  std::shared_ptr<Counter> counter = CounterNatives::header()->get(static_cast<uint32_t>(key));
  if (counter == nullptr) {
    jniutil::throwJavaException(env, "no Counter for that key");
    return 0;
  }
  counter->total += value;
  return counter->total;
}
