// Natives of the Java test class vandrile.core.ParamTestSupport: what the Java
// tests of the parameter natives need that no native of the library offers.

#include <jni.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "bridge/LegacyPeer.h"
#include "jni/JniBoundary.h"
#include "legacy/value/ValueKinds.h"
#include "objdb/AttributeSet.h"

namespace {

std::atomic<int> countedSetsFreed{0};

void freeCountedSet(void* set) {
  delete static_cast<AttributeSet*>(set);
  ++countedSetsFreed;
}

}  // namespace

// Stores a new contour layer under the key and returns its address; the test
// frees it with freeValue once no set refers to it.
extern "C" JNIEXPORT jlong JNICALL Java_vandrile_core_ParamTestSupport_putContour2D(JNIEnv* env,
                                                                                    jclass,
                                                                                    jobject set,
                                                                                    jstring key) {
  return jniBoundary(env, __func__, [&] {
    auto* native = static_cast<AttributeSet*>(legacypeer::get(env, set));
    legacypeer::StringChars name(env, key);
    auto* layer = new ValueContour2D();
    auto* attribute = new Attr<Value*>(util_String(name.get()), layer);
    native->addAttribute(attribute);
    attribute->release();
    return static_cast<jlong>(reinterpret_cast<intptr_t>(layer));
  });
}

extern "C" JNIEXPORT void JNICALL Java_vandrile_core_ParamTestSupport_freeValue(JNIEnv* env, jclass,
                                                                                jlong address) {
  jniBoundary(env, __func__,
              [&] { delete reinterpret_cast<Value*>(static_cast<intptr_t>(address)); });
}

// Binds a new set to the object, which owns it; freeing it is counted.
extern "C" JNIEXPORT void JNICALL
Java_vandrile_core_ParamTestSupport_createCountedSet(JNIEnv* env, jclass, jobject owner) {
  jniBoundary(env, __func__, [&] {
    auto* set = new AttributeSet();
    try {
      legacypeer::adopt(env, owner, set, &freeCountedSet);
    } catch (...) {
      delete set;
      throw;
    }
  });
}

extern "C" JNIEXPORT jint JNICALL Java_vandrile_core_ParamTestSupport_countedSetsFreed(JNIEnv* env,
                                                                                       jclass) {
  return jniBoundary(env, __func__, [&] { return static_cast<jint>(countedSetsFreed.load()); });
}

extern "C" JNIEXPORT jboolean JNICALL Java_vandrile_core_ParamTestSupport_owns(JNIEnv* env, jclass,
                                                                               jobject object) {
  return jniBoundary(env, __func__, [&] {
    return static_cast<jboolean>(legacypeer::owns(env, object) ? JNI_TRUE : JNI_FALSE);
  });
}

// The library's plain exports, called as the natives of other libraries call them.
extern "C" void* getPeer(JNIEnv* env, jobject object);
extern "C" jobject createPeer(JNIEnv* env, void* address, const char* className);

extern "C" JNIEXPORT jobject JNICALL Java_vandrile_core_ParamTestSupport_createPeerOf(
    JNIEnv* env, jclass, jstring className, jlong address) {
  return jniBoundary(env, __func__, [&] {
    legacypeer::StringChars name(env, className);
    return createPeer(env, reinterpret_cast<void*>(static_cast<intptr_t>(address)), name.get());
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_vandrile_core_ParamTestSupport_getPeerOf(JNIEnv* env,
                                                                                 jclass,
                                                                                 jobject object) {
  return jniBoundary(env, __func__, [&] {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(getPeer(env, object)));
  });
}

// Stores the bytes as they are (not necessarily modified UTF-8) as a string
// attribute under the key, as native code reading a file may.
extern "C" JNIEXPORT void JNICALL Java_vandrile_core_ParamTestSupport_putRawString(
    JNIEnv* env, jclass, jobject set, jstring key, jbyteArray bytes) {
  jniBoundary(env, __func__, [&] {
    auto* native = static_cast<AttributeSet*>(legacypeer::get(env, set));
    legacypeer::StringChars name(env, key);
    jsize length = env->GetArrayLength(bytes);
    std::string text(static_cast<size_t>(length), '\0');
    env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(text.data()));
    auto* attribute = new Attr<util_String>(util_String(name.get()), util_String(text.c_str()));
    native->addAttribute(attribute);
    attribute->release();
  });
}
