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
#include "TestClassesNatives.h"
#include "bridge/NativeManager.h"

using bridgetest::Counter;
namespace CounterNatives = bridgetest::CounterNatives;

namespace {

Counter& counterOf(jint key) {
  Counter* counter = CounterNatives::header()->typedRefMgr()->find(static_cast<uint32_t>(key));
  if (counter == nullptr) throw std::runtime_error("no Counter for that key");
  return *counter;
}

jint addDirect(JNIEnv*, jclass, jint key, jint value) {
  std::lock_guard lock(NativeManager::interpreterLock());
  unsigned char argument[sizeof value];
  std::memcpy(argument, &value, sizeof value);
  int32_t total = 0;
  NativeStream stream(argument, sizeof argument, reinterpret_cast<unsigned char*>(&total),
                      sizeof total);
  CounterNatives::add(counterOf(key), stream);
  return total;
}

jint addPlain(JNIEnv*, jclass, jint key, jint value) {
  std::lock_guard lock(NativeManager::interpreterLock());
  Counter& counter = counterOf(key);
  counter.total += value;
  return counter.total;
}

using N = jnitable::NativesOf<"quenvale/io/nativexfer/testclasses/Counter">;

}  // namespace

jnitable::JavaClassNatives counterNatives() {
  static const jnitable::Native natives[] = {
      N::native<"addDirect", "(II)I", &addDirect>(),
      N::native<"addPlain", "(II)I", &addPlain>(),
  };
  return N::table(natives);
}
