// The natives of quenvale.io.nativexfer.testclasses.Counter: Counter.add as single JNI calls, for
// the comparison with batched calls. addDirect runs the same handler as a Call command through a
// stream over the argument; addPlain does its work inline. Both reach a registered object outside
// a batch, so they hold the interpreter lock.

#include <jni.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "TestClasses.h"
#include "bridge/NativeManager.h"
#include "jni/JniBoundary.h"

using bridgetest::Counter;
namespace CounterNatives = bridgetest::CounterNatives;

namespace {

Counter& counterOf(jint key) {
  Counter* counter = CounterNatives::header()->typedRefMgr()->find(static_cast<uint32_t>(key));
  if (counter == nullptr) throw std::runtime_error("no Counter for that key");
  return *counter;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_quenvale_io_nativexfer_testclasses_Counter_addDirect(
    JNIEnv* env, jclass, jint key, jint value) {
  return jniBoundary(env, __func__, [&] {
    std::lock_guard lock(NativeManager::interpreterLock());
    unsigned char argument[sizeof value];
    std::memcpy(argument, &value, sizeof value);
    int32_t total = 0;
    NativeStream stream(argument, sizeof argument, reinterpret_cast<unsigned char*>(&total),
                        sizeof total);
    CounterNatives::add(counterOf(key), stream);
    return total;
  });
}

extern "C" JNIEXPORT jint JNICALL Java_quenvale_io_nativexfer_testclasses_Counter_addPlain(
    JNIEnv* env, jclass, jint key, jint value) {
  return jniBoundary(env, __func__, [&] {
    std::lock_guard lock(NativeManager::interpreterLock());
    Counter& counter = counterOf(key);
    counter.total += value;
    return counter.total;
  });
}
