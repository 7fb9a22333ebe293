// Natives of the Java test class vandrile.core.ParamTestSupport: what the Java
// tests of the parameter natives need that no native of the library offers.
// Declared in one table like the library's natives; the library's JNI_OnLoad
// registers it.

#include <jni.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "bridge/LegacyPeer.h"
#include "grid/grid_ExtraCell.h"
#include "jni/JniBoundary.h"
#include "jni/NativeTable.h"
#include "jni/PeerKinds.h"
#include "objdb/AttributeSet.h"
#include "values/ValueKinds.h"

// The library's plain exports, called as the natives of other libraries call them.
extern "C" void* getPeer(JNIEnv* env, jobject object);
extern "C" jobject createPeer(JNIEnv* env, void* address, const char* className);

namespace {

std::atomic<int> countedSetsFreed{0};

void freeCountedSet(void* set) {
  delete static_cast<AttributeSet*>(set);
  ++countedSetsFreed;
}

// Stores a new contour layer under the key and returns its address; the test
// frees it with freeValue once no set refers to it.
jlong putContour2D(JNIEnv* env, jclass, jobject set, jstring key) {
  auto* native = legacypeer::get<AttributeSet>(env, set);
  legacypeer::StringChars name(env, key);
  auto* layer = new ValueContour2D();
  auto* attribute = new Attr<Value*>(util_String(name.get()), layer);
  native->addAttribute(attribute);
  attribute->release();
  return static_cast<jlong>(reinterpret_cast<intptr_t>(layer));
}

// Stores a null reference to an extra cell under the key: an attribute kind
// that has no Java form.
void putExtraCellRef(JNIEnv* env, jclass, jobject set, jstring key) {
  auto* native = legacypeer::get<AttributeSet>(env, set);
  legacypeer::StringChars name(env, key);
  auto* attribute = new Attr<grid_ExtraCell*>(util_String(name.get()), nullptr);
  native->addAttribute(attribute);
  attribute->release();
}

void freeValue(JNIEnv*, jclass, jlong address) {
  delete reinterpret_cast<Value*>(static_cast<intptr_t>(address));
}

// Binds a new set to the object, which owns it; freeing it is counted.
void createCountedSet(JNIEnv* env, jclass, jobject owner) {
  auto* set = new AttributeSet();
  try {
    legacypeer::adoptAs(env, owner, set, &freeCountedSet, peerkinds::kAttributeSet);
  } catch (...) {
    delete set;
    throw;
  }
}

jint countSetsFreed(JNIEnv*, jclass) {
  return static_cast<jint>(countedSetsFreed.load());
}

jboolean owns(JNIEnv* env, jclass, jobject object) {
  return static_cast<jboolean>(legacypeer::owns(env, object) ? JNI_TRUE : JNI_FALSE);
}

jobject createPeerOf(JNIEnv* env, jclass, jstring className, jlong address) {
  legacypeer::StringChars name(env, className);
  return createPeer(env, reinterpret_cast<void*>(static_cast<intptr_t>(address)), name.get());
}

// Objects the application's own native code makes and hands to Java through
// createPeer: a set with X = 2.5 and a constant value 4.0. The caller frees
// each with freeNative once no Java call uses it.
jlong newNative(JNIEnv*, jclass, jint which) {
  if (which == 0) {
    auto* set = new AttributeSet();
    set->addDouble("X", 2.5);
    return static_cast<jlong>(reinterpret_cast<intptr_t>(set));
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(static_cast<Value*>(new ValueConst(4.0))));
}

void freeNative(JNIEnv*, jclass, jint which, jlong address) {
  void* native = reinterpret_cast<void*>(static_cast<intptr_t>(address));
  if (which == 0) {
    delete static_cast<AttributeSet*>(native);
  } else {
    delete static_cast<Value*>(native);
  }
}

jlong getPeerOf(JNIEnv* env, jclass, jobject object) {
  return static_cast<jlong>(reinterpret_cast<intptr_t>(getPeer(env, object)));
}

// Stores the bytes as they are (not necessarily modified UTF-8) as a string
// attribute under the key, as native code reading a file may.
void putRawString(JNIEnv* env, jclass, jobject set, jstring key, jbyteArray bytes) {
  auto* native = legacypeer::get<AttributeSet>(env, set);
  legacypeer::StringChars name(env, key);
  jsize length = env->GetArrayLength(bytes);
  std::string text(static_cast<size_t>(length), '\0');
  env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(text.data()));
  auto* attribute = new Attr<util_String>(util_String(name.get()), util_String(text.c_str()));
  native->addAttribute(attribute);
  attribute->release();
}

jobjectArray declaredNatives(JNIEnv* env, jclass);

std::span<const jnitable::JavaClassNatives> ownNatives() {
  using N = jnitable::NativesOf<"vandrile/core/ParamTestSupport">;
  static const jnitable::Native natives[] = {
      N::native<"putContour2D", "(Lvandrile/legacy/nmt/AttributeSet;Ljava/lang/String;)J",
                &putContour2D>(),
      N::native<"freeValue", "(J)V", &freeValue>(),
      N::native<"putExtraCellRef", "(Lvandrile/legacy/nmt/AttributeSet;Ljava/lang/String;)V",
                &putExtraCellRef>(),
      N::native<"createCountedSet", "(Lvandrile/legacy/nmt/AttributeSet;)V", &createCountedSet>(),
      N::native<"countedSetsFreed", "()I", &countSetsFreed>(),
      N::native<"owns", "(Ljava/lang/Object;)Z", &owns>(),
      N::native<"createPeerOf", "(Ljava/lang/String;J)Ljava/lang/Object;", &createPeerOf>(),
      N::native<"getPeerOf", "(Ljava/lang/Object;)J", &getPeerOf>(),
      N::native<"newNative", "(I)J", &newNative>(),
      N::native<"freeNative", "(IJ)V", &freeNative>(),
      N::native<"putRawString", "(Lvandrile/legacy/nmt/AttributeSet;Ljava/lang/String;[B)V",
                &putRawString>(),
      N::native<"declaredNatives", "()[Ljava/lang/String;", &declaredNatives>(),
  };
  static const jnitable::JavaClassNatives tables[] = {N::table(natives)};
  return tables;
}

// The natives this library declares, as NativeTablesTest compares them with the Java class.
jobjectArray declaredNatives(JNIEnv* env, jclass) {
  return jnitable::javaStrings(env, jnitable::describeNatives(ownNatives()));
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  return jniBoundary(
      nullptr, __func__,
      [vm] {
        jnitable::registerNatives(vm, ownNatives());
        return JNI_VERSION_1_8;
      },
      JNI_ERR);
}
